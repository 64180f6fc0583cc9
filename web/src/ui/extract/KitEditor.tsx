// The KIT EDITOR overlay: the pads of the export map as cards on the left, a browser of
// candidate sounds for the selected pad on the right. It keeps only what the user is
// looking at; every change of the kit goes through the kit model.
import './kiteditor.css';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import type { VoiceId } from '../../engine/types';
import { LANE_LABELS } from '../../engine/voices';
import { CUSTOM_KIT_ID } from '../../kit/builtInKits';
import { editorEntries } from '../../kit/catalogue';
import {
  capRows,
  CATEGORIES,
  currentCategory,
  fillLabel,
  folderFillCount,
  folderOption,
  LARDER_CATEGORY_IDS,
  larderRows,
  moreHint,
  packFillCount,
  packOptions,
  sampleRows,
  saveLabel,
  type BrowserRow,
  type BrowserSource,
  type CategoryId,
} from '../../kit/kitEditorView';
import type { PadLane } from '../../kit/kitView';
import type { CustomPads } from '../../shell/settings';
import { PadStrips } from '../controls/PadStrips';
import type { PadFeed } from './LensPanel';
import type { KitModel } from './useKit';

export interface KitEditorProps {
  kit: KitModel;
  lanes: readonly PadLane[];
  hits: Parameters<typeof PadStrips>[0]['hits'];
  duration: number;
  pads: PadFeed;
  onPlayPad?(voice: VoiceId, velocity: number): void;
}

const NO_PADS: CustomPads = {};

// Typing a name or a search must not reach the page's shortcuts.
const keepKeys = (e: KeyboardEvent) => e.stopPropagation();
// A card's buttons act without also selecting the card.
const own = (act: () => void) => (e: MouseEvent) => {
  e.stopPropagation();
  act();
};

const Chevron = ({ dir }: { dir: 'l' | 'r' }) => (
  <svg width="9" height="11" viewBox="0 0 10 12" aria-hidden="true">
    <path d={dir === 'l' ? 'M7 1.5 2.5 6 7 10.5' : 'M3 1.5 7.5 6 3 10.5'} fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);
const StopSquare = () => (
  <svg width="8" height="8" viewBox="0 0 8 8" aria-hidden="true">
    <rect x="1" y="1" width="6" height="6" rx="1" fill="currentColor" />
  </svg>
);
const PlayTriangle = () => (
  <svg width="8" height="9" viewBox="0 0 8 9" aria-hidden="true">
    <path d="M1 .8v7.4L7.4 4.5z" fill="currentColor" />
  </svg>
);
const Padlock = ({ closed }: { closed: boolean }) => (
  <svg width="10" height="11" viewBox="0 0 10 11" aria-hidden="true">
    <rect x="1.5" y="5" width="7" height="5" rx="1" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
    <path d={closed ? 'M3 5V3.5a2 2 0 0 1 4 0V5' : 'M3 5V3.5a2 2 0 0 1 3.8-.9'} fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
  </svg>
);
const Die = () => (
  <svg width="13" height="13" viewBox="0 0 24 24" aria-hidden="true">
    <rect x="3.5" y="3.5" width="17" height="17" rx="2.4" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinejoin="round" />
    <circle cx="8.5" cy="8.5" r="1.1" fill="currentColor" />
    <circle cx="15.5" cy="15.5" r="1.1" fill="currentColor" />
    <circle cx="12" cy="12" r="1.1" fill="currentColor" />
  </svg>
);

function SaveControl({ kit }: { kit: KitModel }) {
  const [name, setName] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (name !== null) field.current?.focus();
  }, [name !== null]); // eslint-disable-line react-hooks/exhaustive-deps
  if (name === null) {
    return (
      <button type="button" className="tgf-hbtn tgf-ke-hbtn" onClick={() => setName('')}>
        Save kit…
      </button>
    );
  }
  const trimmed = name.trim();
  const save = () => {
    if (trimmed === '') return;
    kit.saveKit(trimmed);
    setName(null);
  };
  return (
    <>
      <input
        ref={field}
        className="tgf-kinput tgf-ke-name"
        placeholder="Kit name"
        aria-label="Kit name"
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') save();
          else if (e.key === 'Escape') setName(null);
        }}
      />
      <button type="button" className="tgf-hbtn tgf-ke-hbtn" disabled={trimmed === ''} onClick={save}>
        {saveLabel(trimmed, kit.state.saved)}
      </button>
    </>
  );
}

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

function SoundBrowser({ kit, lanes, pads }: { kit: KitModel; lanes: readonly PadLane[]; pads: CustomPads }) {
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
      <div className="tgf-ke-chips" role="group" aria-label="Category">
        {chips.map((c) => (
          <button key={c.id} type="button" className="tgf-chip tgf-chip--sm" data-on={category === c.id ? 'true' : 'false'} onClick={() => setOverride(c.id)}>
            {c.label}
          </button>
        ))}
      </div>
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
    </div>
  );
}

export function KitEditor({ kit, lanes, hits, duration, pads: feed, onPlayPad }: KitEditorProps) {
  const target = kit.editorTarget!;
  const pads = kit.state.kitId === CUSTOM_KIT_ID ? kit.state.pads : NO_PADS;

  const card = (lane: PadLane) => {
    const voice = lane.band;
    const locked = pads[voice]?.locked === true;
    return (
      <>
        <div className="tgf-padcard-r">
          <span className="tgf-ke-lamp tgf-ke-lamp--sm" />
          <span className="tgf-padcard-n">{lane.name}</span>
          <span className="tgf-padcard-note">{lane.note}</span>
          <span className="tgf-flex" />
          <button
            type="button"
            className="tgf-kbtn"
            data-on={locked ? 'true' : 'false'}
            aria-label={(locked ? 'Unlock ' : 'Lock ') + lane.name}
            title={locked ? 'Locked — Fill and Shuffle leave it alone' : 'Lock this pad'}
            onClick={own(() => kit.toggleLock(voice))}
          >
            <Padlock closed={locked} />
          </button>
          <button type="button" className="tgf-kbtn tgf-kbtn--round" aria-label={'Play ' + lane.name} onClick={own(() => onPlayPad?.(voice, 110))}>
            <PlayTriangle />
          </button>
        </div>
        <div className="tgf-padcard-r">
          <button type="button" className="tgf-kbtn" aria-label={'Previous ' + lane.name + ' sound'} onClick={own(() => kit.step(voice, -1))}>
            <Chevron dir="l" />
          </button>
          <span className="tgf-padcard-s" title={lane.sample ?? 'Kit default'} data-testid="pad-sample">
            {lane.sample ?? (lane.via ? '— plays the ' + lane.via : 'Kit default')}
          </span>
          <button type="button" className="tgf-kbtn" aria-label={'Next ' + lane.name + ' sound'} onClick={own(() => kit.step(voice, 1))}>
            <Chevron dir="r" />
          </button>
        </div>
      </>
    );
  };

  return (
    <div className="tgf-card tgf-kit-editor" role="dialog" aria-label="Kit editor">
      <div className="tgf-ke-head">
        <span className="tgf-ke-title">KIT EDITOR</span>
        <span className="tgf-ke-kit">{kit.name}</span>
        <span className="tgf-flex" />
        {kit.storageNote && (
          <span className="tgf-ke-note" role="status">
            {kit.storageNote}
          </span>
        )}
        <button type="button" className="tgf-hbtn tgf-ke-hbtn" title="Re-roll every pad you haven't locked" onClick={kit.shuffleUnlocked}>
          <Die />
          Shuffle unlocked
        </button>
        <SaveControl kit={kit} />
        <button type="button" className="tgf-card-cta tgf-ke-done" onClick={kit.closeEditor}>
          Done
        </button>
      </div>
      <div className="tgf-ke-body">
        <div className="tgf-ke-pads tgf-scroll">
          <PadStrips
            variant="cards"
            lanes={lanes}
            levels={kit.padLevels}
            onLevel={(voice, level) => kit.setPadLevel(voice, level ?? null)}
            hits={hits}
            duration={duration}
            playhead={feed.playhead}
            samplePeaks={feed.samplePeaks}
            pings={feed.pings}
            selected={target}
            renderCard={card}
            onSelect={(voice) => kit.openEditor(voice as VoiceId)}
          />
        </div>
        <SoundBrowser kit={kit} lanes={lanes} pads={pads} />
      </div>
    </div>
  );
}
