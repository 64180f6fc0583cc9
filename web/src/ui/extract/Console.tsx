// The Console row: the kit tiles, the audition mixer's place and the export controls.
import { memo, type ReactNode } from 'react';
import { EXPORT_MAPS } from '../../engine/exportMaps';
import { exportLabel, isWavChoice } from '../../extract/exportChoice';
import { noGrooveReason } from '../../extract/exportRender';
import { kitTiles } from '../../kit/kitView';
import { WAV_RENDER_OPTIONS } from '../../shell/endpoints';
import type { ExportModel } from './useExport';
import type { ExtractModel } from './useExtract';
import type { PlayPad } from './padPlayers';


const WAV_TITLE = 'Render audio: the loop, the MIDI through the current kit, or both';

/** `playPad` sounds a tile's pad; with Rec armed and an audition playing it also records. */
const KitTiles = memo(function KitTiles({ kit, playPad }: { kit: ExtractModel['kit']; playPad: PlayPad }) {
  return (
    <div className="tgf-console-kit">
      <div className="tgf-row">
        <span className="tgf-cap">MIDI kit</span>
        <span className="tgf-kitname" data-testid="console-kit-name">
          {kit.name}
        </span>
      </div>
      <div className="tgf-tiles">
        {kitTiles(kit.state.kitId, kit.state.pads, kit.catalogue).map((t) => (
          <div
            key={t.voice}
            className="tgf-well tgf-tile"
            role="button"
            tabIndex={0}
            title={'Change the ' + t.word}
            style={{ ['--tc' as string]: t.color }}
            onClick={() => kit.openEditor(t.voice)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                kit.openEditor(t.voice);
              }
            }}
          >
            <div className="tgf-tile-head">
              <span className="tgf-tile-name">{t.display.toUpperCase()}</span>
              <button
                type="button"
                className="tgf-tile-play"
                aria-label={'Play the ' + t.word}
                // Plays on the press, as a drum pad does, and carries the press's own time.
                onPointerDown={(e) => {
                  if (e.button === 0) playPad(t.voice, 100, e.timeStamp);
                }}
                onKeyDown={(e) => {
                  e.stopPropagation();
                  if (e.key !== 'Enter' && e.key !== ' ') return;
                  e.preventDefault();
                  playPad(t.voice, 100, e.timeStamp);
                }}
                // The click that ends the press opens no editor under it.
                onClick={(e) => e.stopPropagation()}
              >
                <svg width="8" height="9" viewBox="0 0 8 9" aria-hidden="true">
                  <path d="M1 .8v7.4L7.2 4.5z" fill="currentColor" />
                </svg>
              </button>
            </div>
            <span className="tgf-tile-title">{t.title}</span>
            <span className="tgf-tile-sub">{t.sub}</span>
            <span className="tgf-tile-bar" />
          </div>
        ))}
      </div>
    </div>
  );
});

const ExportMapSelect = memo(function ExportMapSelect({ choice, setChoice }: { choice: ExtractModel['exportChoice']; setChoice: ExtractModel['setExportChoice'] }) {
  return (
    <select aria-label="Export map" value={choice} onChange={(e) => setChoice(e.target.value)}>
      <optgroup label="MIDI / Groove">
        {EXPORT_MAPS.map((x) => (
          <option key={x.id} value={x.id}>
            {x.label}
          </option>
        ))}
      </optgroup>
      <optgroup label="Audio">
        {WAV_RENDER_OPTIONS.map((x) => (
          <option key={x.id} value={x.id}>
            {x.label}
          </option>
        ))}
      </optgroup>
    </select>
  );
});

function ExportBox({ m, exp }: { m: ExtractModel; exp: ExportModel }) {
  const choice = m.exportChoice;
  const { source } = m;
  // Without a groove there is no file: the box says why instead of naming one.
  const noGroove = m.derived.muted ? null : noGrooveReason(!!source.songMap && source.songMapShown && !source.busy);
  const button = exp.button(!noGroove, noGroove ?? undefined);
  return (
    <div className="tgf-console-export">
      <span className="tgf-cap">Export</span>
      <div className="tgf-well tgf-mapbox" title={isWavChoice(choice) ? WAV_TITLE : m.exportMap.hint}>
        <span className="tgf-tag">MAP</span>
        <span className="tgf-mapbox-l" data-testid="export-label">
          {exportLabel(choice)}
        </span>
        <svg className="tgf-mapbox-c" width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
          <path d="M2 3.5 5 6.5l3-3" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" />
        </svg>
        <ExportMapSelect choice={choice} setChoice={m.setExportChoice} />
      </div>
      <span className="tgf-filename" title={noGroove ?? exp.fileName} data-testid="export-name" data-empty={noGroove ? 'true' : undefined}>
        {noGroove ?? exp.fileName}
      </span>
      <span className="tgf-flex" />
      <button
        type="button"
        className="tgf-card-cta"
        data-tour="export"
        disabled={button.disabled}
        title={button.reason ?? undefined}
        onClick={exp.exportNow}
      >
        <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
          <path d="M7 1.5v8M3.5 6 7 9.5 10.5 6M2 12.5h10" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
        </svg>
        {button.text}
      </button>
    </div>
  );
}

export function Console({ m, exp, playPad, mixer }: { m: ExtractModel; exp: ExportModel; playPad: PlayPad; mixer: ReactNode }) {
  return (
    <div className="tgf-console" aria-label="Console">
      <div className="tgf-console-t">
        <span className="tgf-cap">Console</span>
        <span className="tgf-flex" />
        <span className="tgf-console-note">WAV exports print at the mixer's levels · .mid is unaffected</span>
      </div>
      <section className="tgf-card tgf-console-card">
        <KitTiles kit={m.kit} playPad={playPad} />
        <span className="tgf-vdivider" />
        <div className="tgf-mixer-slot" data-testid="mixer">
          {mixer}
        </div>
        <span className="tgf-vdivider" />
        <ExportBox m={m} exp={exp} />
      </section>
    </div>
  );
}
