// MIDI Remap: converts drum MIDI files between samplers' key maps and saves the result.
import './remap.css';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { isFileDrag } from '../../extract/drop';
import { articulationLabel } from '../../remap/articulations';
import { downloadPayload } from '../../remap/remapBatch';
import { findRemapMap, REMAP_MAPS, shortMapName, type RemapMapId } from '../../remap/remapMaps';
import { collectDroppedFiles, pickedFromInput } from './collectDroppedFiles';
import { DROP_TIP, KEEP_TIP, downloadLabel, filesLine, notesLine, saveStatusText, type SaveStatus } from './remapTexts';
import { saveDownload } from './saveDownload';
import { useRemapList } from './useRemapList';

const objectOf = (v: unknown): Record<string, unknown> => (typeof v === 'object' && v !== null ? (v as Record<string, unknown>) : {});

// The Extract workspace behind this screen takes dropped audio; nothing dropped here may reach it.
const swallow = (e: DragEvent) => {
  e.stopPropagation();
  if (isFileDrag(e.dataTransfer?.types)) e.preventDefault();
};

export function RemapScreen({ onBack }: { onBack(): void }) {
  const list = useRemapList();
  const { settings, setSettings, summary } = list;
  const [saved, setSaved] = useState<SaveStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const dragDepth = useRef(0);
  const filesInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    const onSaved = (e: Event) => {
      const d = objectOf((e as CustomEvent).detail);
      setSaved({
        ok: d.ok === true,
        filename: String(d.filename ?? ''),
        path: typeof d.path === 'string' ? d.path : undefined,
        reason: typeof d.reason === 'string' && d.reason !== '' ? d.reason : undefined,
      });
    };
    window.addEventListener('tg-saved', onSaved);
    return () => window.removeEventListener('tg-saved', onSaved);
  }, []);

  const target = findRemapMap(settings.target)!;

  const download = () => {
    if (busy || summary.readable === 0) return;
    setSaved(null);
    setBusy(true);
    // One frame first, so the button shows busy while a large archive is built.
    requestAnimationFrame(() => {
      let filename = '';
      try {
        const payload = downloadPayload(list.entries, list.results, settings);
        if (!payload) return;
        filename = payload.filename;
        if (saveDownload(payload.filename, payload.bytes) === 'too big') setSaved({ ok: false, filename, reason: 'over 64 MB' });
      } catch (e) {
        setSaved({ ok: false, filename: filename || 'the archive', reason: e instanceof Error && e.message ? e.message : undefined });
      } finally {
        setBusy(false);
      }
    });
  };

  return (
    <div className="tgf-remap" onDragEnter={swallow} onDragOver={swallow} onDragLeave={swallow} onDrop={swallow}>
      <div className="tgf-remap-head">
        <h2 className="tgf-remap-title">MIDI Remap</h2>
        <button type="button" className="tgf-hbtn" onClick={onBack}>
          ← Back to Thimble Groove
        </button>
      </div>
      <p className="tgf-remap-lede">
        Drum MIDI written for one sampler, played by another. Drop a loop, a few, or a whole pack folder; pick the drum sampler it should play;
        download it mapped. Timing, velocity and tempo are untouched — only the note numbers move.
      </p>

      <div
        className="tgf-remap-drop"
        data-testid="remap-drop"
        data-on={dragOver ? 'true' : 'false'}
        onDragEnter={(e) => {
          swallow(e);
          if (!isFileDrag(e.dataTransfer?.types)) return;
          dragDepth.current += 1;
          setDragOver(true);
        }}
        onDragLeave={(e) => {
          swallow(e);
          dragDepth.current = Math.max(0, dragDepth.current - 1);
          if (dragDepth.current === 0) setDragOver(false);
        }}
        onDrop={(e) => {
          swallow(e);
          dragDepth.current = 0;
          setDragOver(false);
          void collectDroppedFiles(e.dataTransfer).then((c) => list.addFiles(c.files, c.cut));
        }}
      >
        <strong className="tgf-remap-drop-t">Drop MIDI files or a folder here</strong>
        <span className="tgf-remap-drop-s">.mid / .midi · folders keep their structure in the zip</span>
        <div className="tgf-row">
          <button type="button" className="tgf-hbtn" onClick={() => filesInput.current?.click()}>
            Choose files
          </button>
          <button type="button" className="tgf-hbtn" onClick={() => folderInput.current?.click()}>
            Choose a folder
          </button>
        </div>
        <input
          ref={filesInput}
          type="file"
          multiple
          accept=".mid,.midi,audio/midi"
          hidden
          data-testid="remap-files"
          onChange={(e) => {
            const picked = pickedFromInput(e.target.files, false);
            e.target.value = '';
            void list.addFiles(picked);
          }}
        />
        <input
          ref={(el) => {
            folderInput.current = el;
            el?.setAttribute('webkitdirectory', '');
          }}
          type="file"
          multiple
          hidden
          data-testid="remap-folder"
          onChange={(e) => {
            const picked = pickedFromInput(e.target.files, true);
            e.target.value = '';
            void list.addFiles(picked);
          }}
        />
      </div>

      <div className="tgf-remap-options">
        <label className="tgf-remap-field">
          <span className="tgf-cap">From</span>
          <select aria-label="From" value={settings.source} onChange={(e) => setSettings({ ...settings, source: e.target.value as RemapMapId | 'auto' })}>
            <option value="auto">Detect from the notes</option>
            {REMAP_MAPS.map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </select>
        </label>
        <label className="tgf-remap-field">
          <span className="tgf-cap">To</span>
          <select aria-label="To" value={settings.target} onChange={(e) => setSettings({ ...settings, target: e.target.value as RemapMapId })}>
            {REMAP_MAPS.map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </select>
        </label>
        <div className="tgf-remap-field">
          <span className="tgf-cap">Unmapped notes</span>
          <div className="tgf-seg" role="group" aria-label="Unmapped notes">
            {(
              [
                ['keep', 'Keep', KEEP_TIP],
                ['drop', 'Drop', DROP_TIP],
              ] as const
            ).map(([value, label, tip]) => (
              <button key={value} type="button" title={tip} data-on={settings.unmapped === value ? 'true' : 'false'} onClick={() => setSettings({ ...settings, unmapped: value })}>
                {label}
              </button>
            ))}
          </div>
        </div>
      </div>

      {target.verified === 'gm-aligned' && (
        <p className="tgf-remap-note">{shortMapName(target)} follows General MIDI for the kit pieces — check an edge case in the instrument if a drum lands oddly.</p>
      )}

      {list.entries.length > 0 && (
        <div className="tgf-remap-summary">
          <div className="tgf-remap-counts">
            <span data-testid="remap-files-line">{filesLine(summary)}</span>
            <span data-testid="remap-notes-line">{notesLine(summary, settings.unmapped)}</span>
          </div>
          <button type="button" className="tgf-remap-download" disabled={summary.readable === 0 || busy} onClick={download}>
            {downloadLabel(summary.readable)}
          </button>
          <button type="button" className="tgf-mini" onClick={list.clear}>
            clear
          </button>
        </div>
      )}
      {saved && (
        <p className="tgf-remap-saved" data-ok={saved.ok ? 'true' : 'false'} data-testid="remap-saved">
          {saveStatusText(saved)}
        </p>
      )}
      {list.notice && <p className="tgf-remap-note">{list.notice}</p>}
      {summary.pieces.length > 0 && <p className="tgf-remap-pieces">pieces: {summary.pieces.map(articulationLabel).join(' · ')}</p>}

      {list.entries.length > 0 && (
        <table className="tgf-remap-table" data-testid="remap-table">
          <thead>
            <tr>
              <th>File</th>
              <th>Source</th>
              <th>Notes</th>
              <th>Mapped</th>
              <th>Unmapped</th>
            </tr>
          </thead>
          <tbody>
            {list.entries.map((e, i) => {
              const r = list.results[i];
              const failed = 'error' in r;
              return (
                <tr key={e.id}>
                  <td className="tgf-remap-path">{e.path}</td>
                  {failed ? <td className="tgf-remap-error">{r.error}</td> : <td>{shortMapName(findRemapMap(r.report.source)!)}</td>}
                  <td>{failed ? '—' : r.report.notesSeen}</td>
                  <td>{failed ? '—' : r.report.notesMapped}</td>
                  <td>{failed ? '' : r.report.unmappedNotes.join(' ')}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </div>
  );
}
