// The KIT EDITOR's sound browser: candidate sounds for the selected pad from the catalogue or
// the user's sample folders, with the filters, the list limit and the fill well.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { VoiceId } from '../../engine/types';
import { LANE_LABELS } from '../../engine/voices';
import { editorEntries } from '../../kit/catalogue';
import {
  capRows,
  CATEGORIES,
  currentCategory,
  emptyLarderText,
  fillLabel,
  folderFillCount,
  folderOption,
  LARDER_CATEGORY_IDS,
  larderHasPacks,
  larderRows,
  moreHint,
  packFillCount,
  packOptions,
  sampleRows,
  type BrowserRow,
  type BrowserSource,
  type CategoryId,
} from '../../kit/kitEditorView';
import type { PadLane } from '../../kit/kitView';
import { CONTENT_API_BASE } from '../../shell/endpoints';
import type { CustomPads } from '../../shell/settings';
import { PlayTriangle, StopSquare } from './kitEditorIcons';
import type { KitModel } from './useKit';

// Typing a search must not reach the page's shortcuts.
const keepKeys = (e: KeyboardEvent) => e.stopPropagation();

function Row({ row, kit, useTitle }: { row: BrowserRow; kit: KitModel; useTitle: string }) {
  const target = kit.editorTarget!;
  const use = () => kit.assign(target, row.shot);
  const playing = kit.previewing === row.address;
  return (
    <div className="tgf-brow" onDoubleClick={use} data-testid="browser-row">
      <button type="button" className="tgf-kbtn tgf-kbtn--round" aria-label={'Preview ' + row.title} data-on={playing ? 'true' : 'false'} onClick={() => kit.preview(row.address)}>
        {playing ? <StopSquare /> : <PlayTriangle />}
      </button>
      <span className="tgf-brow-ts">
        <span className="tgf-brow-t" title={row.title}>
          {row.title}
        </span>
        <span className="tgf-brow-s">{row.sub}</span>
      </span>
      {row.free && <span className="tgf-free">FREE</span>}
      {row.tag && <span className="tgf-ptag">{row.tag}</span>}
      <button type="button" className="tgf-kbtn tgf-brow-use" title={useTitle} onClick={use}>
        Use
      </button>
    </div>
  );
}

export function SoundBrowser({ kit, lanes, pads }: { kit: KitModel; lanes: readonly PadLane[]; pads: CustomPads }) {
  const target = kit.editorTarget!;
  const [source, setSource] = useState<BrowserSource>('larder');
  const [search, setSearch] = useState('');
  const [pack, setPack] = useState<string | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [override, setOverride] = useState<CategoryId | null>(null);
  const list = useRef<HTMLDivElement>(null);

  const lane = lanes.find((l) => l.band === target);
  const targetName = lane?.name ?? LANE_LABELS[target];
  const category = currentCategory(override, target);
  const entries = useMemo(() => (kit.catalogue ? editorEntries(kit.catalogue) : null), [kit.catalogue]);
  const larder = source === 'larder';
  // Without a catalogue The Larder has no pack to search, pick or fill from: its tab only says so.
  const filters = !larder || larderHasPacks(entries);
  const rows = useMemo(() => {
    if (larder) return entries ? larderRows(entries, category, pack, search) : [];
    const laneName = (v: VoiceId) => lanes.find((l) => l.band === v)?.name;
    return sampleRows(kit.folders, folder, category, search, laneName);
  }, [larder, entries, category, pack, search, kit.folders, folder, lanes]);
  const { shown, more } = capRows(rows);
  const packs = useMemo(() => packOptions(entries ?? []), [entries]);
  const chosenFolder = kit.folders.find((f) => f.path === folder);

  useEffect(() => {
    if (list.current) list.current.scrollTop = 0;
  }, [source, pack, folder, category, search]);

  const useTitle = 'Put it on the ' + (lane ? lane.name : 'selected') + ' pad';
  const chips = larder ? CATEGORIES.filter((c) => LARDER_CATEGORY_IDS.includes(c.id)) : CATEGORIES;
  const packTitle = packs.find((p) => p.slug === pack)?.title;
  const packFill = packFillCount(pads);
  const folderFill = folderFillCount(
    pads,
    lanes.map((l) => l.band),
    chosenFolder,
  );

  let empty: string | null = null;
  if (larder && !entries) empty = 'Loading the Larder…';
  else if (larder && entries?.length === 0) empty = emptyLarderText(CONTENT_API_BASE);
  else if (larder && rows.length === 0)
    empty = ['toms', 'cym', 'perc'].includes(category)
      ? "The Larder's one-shots are kicks, snares and hats for now — use Your samples for this pad."
      : 'Nothing matches.';
  else if (!larder && kit.folders.length === 0) empty = null;
  else if (!larder && rows.length === 0) empty = 'Nothing matches.';

  return (
    <div className="tgf-ke-browser">
      <div className="tgf-ke-target">
        <span className="tgf-ke-lamp" style={{ ['--pc' as string]: lane?.color ?? 'var(--ink3)' }} />
        <span className="tgf-ke-tname" data-testid="kit-editor-pad">
          {targetName}
          {lane ? ' · ' + lane.note : ''}
        </span>
        <span className="tgf-ke-tsub">choose a sound</span>
      </div>
      <div className="tgf-ke-chips" role="group" aria-label="Sound source">
        {(
          [
            ['larder', 'The Larder'],
            ['mine', 'Your samples'],
          ] as const
        ).map(([id, label]) => (
          <button key={id} type="button" className="tgf-chip" data-on={source === id ? 'true' : 'false'} onClick={() => setSource(id)}>
            {label}
          </button>
        ))}
      </div>
      {filters && (
        <div className="tgf-ke-search">
          <input
            className="tgf-kinput tgf-ke-find"
            type="search"
            aria-label="Search"
            placeholder={larder ? 'Search the Larder' : 'Search your samples'}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={keepKeys}
          />
          {larder ? (
            <select className="tgf-kinput tgf-ke-select" aria-label="Pack" value={pack ?? ''} onChange={(e) => setPack(e.target.value || null)}>
              <option value="">All packs</option>
              {packs.map((p) => (
                <option key={p.slug} value={p.slug}>
                  {p.title}
                </option>
              ))}
            </select>
          ) : (
            <select className="tgf-kinput tgf-ke-select" aria-label="Folder" value={folder ?? ''} onChange={(e) => setFolder(e.target.value || null)}>
              <option value="">All folders</option>
              {kit.folders.map((f) => (
                <option key={f.path} value={f.path}>
                  {folderOption(f)}
                </option>
              ))}
            </select>
          )}
        </div>
      )}
      {filters && (
        <div className="tgf-ke-chips" role="group" aria-label="Category">
          {chips.map((c) => (
            <button key={c.id} type="button" className="tgf-chip tgf-chip--sm" data-on={category === c.id ? 'true' : 'false'} onClick={() => setOverride(c.id)}>
              {c.label}
            </button>
          ))}
        </div>
      )}
      <div className="tgf-ke-list tgf-scroll" ref={list} data-testid="browser-list">
        {!larder && kit.folders.length === 0 ? (
          <p className="tgf-ke-invite">
            Add your own one-shots — single files or a whole folder. Thimble Groove sorts them onto the pads by name (kick, snare, hat, tom, crash…). They stay on
            your computer.
          </p>
        ) : empty ? (
          <p className="tgf-ke-hint">{empty}</p>
        ) : (
          shown.map((row) => <Row key={row.key} row={row} kit={kit} useTitle={useTitle} />)
        )}
        {more > 0 && (
          <p className="tgf-ke-hint" data-testid="browser-more">
            {moreHint(source, more)}
          </p>
        )}
      </div>
      {!larder && (
        <div className="tgf-ke-adds">
          <button type="button" className="tgf-hbtn tgf-ke-add" onClick={() => kit.addSamples('folder')}>
            Add folder…
          </button>
          <button type="button" className="tgf-hbtn tgf-ke-add" onClick={() => kit.addSamples('files')}>
            Add files…
          </button>
          {folder !== null && (
            <button
              type="button"
              className="tgf-hbtn tgf-ke-add tgf-ke-remove"
              title="Forget this folder (the files stay where they are)"
              onClick={() => {
                kit.removeFolder(folder);
                setFolder(null);
              }}
            >
              Remove
            </button>
          )}
        </div>
      )}
      {filters && (
        <div className="tgf-well tgf-ke-fill">
          <span className="tgf-ke-fill-t">Fill the whole kit at once</span>
          {larder ? (
            <>
              <span className="tgf-ke-fill-s">
                {packTitle !== undefined ? (
                  <>
                    Put <b>{packTitle}</b>'s kick, snare and hat on every unlocked one of those pads.
                  </>
                ) : (
                  'Pick a pack above to fill the kick, snare and hat from it.'
                )}
              </span>
              <button type="button" className="tgf-card-cta tgf-ke-cta" disabled={pack === null || packFill === 0} onClick={() => pack !== null && kit.fillFromPack(pack)}>
                {fillLabel(packFill, 'pack')}
              </button>
            </>
          ) : (
            <>
              <span className="tgf-ke-fill-s">
                {chosenFolder ? (
                  <>
                    Every unlocked pad gets the best match from <b>{chosenFolder.name}</b>, sorted by file name.
                  </>
                ) : (
                  'Pick one of your folders above to fill every unlocked pad from it.'
                )}
              </span>
              <button
                type="button"
                className="tgf-card-cta tgf-ke-cta"
                disabled={folder === null || folderFill === 0}
                onClick={() => folder !== null && kit.fillFromFolder(folder)}
              >
                {fillLabel(folderFill, 'folder')}
              </button>
            </>
          )}
        </div>
      )}
    </div>
  );
}
