// The edit state: the one JSON object in which the workspace hands its settings and edits to
// the host project, and reads them back on restore.
//
// Hits are named by their index in the detection, as text. Because a detection with other
// kit settings numbers hits differently, `hitTimes` carries each index's detected time (the
// start of the frame detection found the hit in, which names it whatever its attack) and
// `grid` the grid that moves are measured from, so a restore finds the same hits and puts
// moved ones at the same times whatever the restored detection looks like. An index without
// a time (edits written by hand for a starter loop) means the hit at that index of the
// restored detection, and moves without a grid are measured on its grid.
import { EXPORT_MAPS } from '../engine/exportMaps';
import { gridTempo } from '../engine/grid';
import type { AnalysisResult, VoiceGains, VoiceId } from '../engine/types';
import { ALL_VOICES } from '../engine/voices';
import { WAV_RENDER_OPTIONS } from '../shell/endpoints';
import { gridIndexAt } from './applyEdits';
import { EMPTY_EDITS, editedHitKeys, hitKey, hitKeyTime, keyOfHit, type AddedNote, type EditMaps, type HitKey } from './editMaps';
import { DEFAULT_SENSITIVITY, FEEL_MAX, GRID_CHOICES, type GridDiv } from './settings';

/** The settings that travel with the edits. */
export interface EditStateSettings {
  sensitivity: number;
  gridDiv: GridDiv;
  gains: VoiceGains;
  layered: boolean;
  mapId: string;
  bpmOverride: number | null;
  feelTiming: number;
  feelDynamics: number;
}

type IndexText = string;
type Grid = Pick<AnalysisResult, 'gridPhase' | 'stepSec'>;

export interface SavedAddedNote {
  id: number;
  timeSec: number;
  band: VoiceId;
  velocity: number;
  /** A voice split off a layered hit: that hit's index and the voice. */
  fromHit?: IndexText;
  fromVoice?: VoiceId;
}

export interface EditStateObject extends EditStateSettings {
  overrides: Record<IndexText, VoiceId>;
  velOverrides: Record<IndexText, number>;
  /** Milliseconds from the grid step that detection gave the hit. */
  timeOverrides: Record<IndexText, number>;
  muteSteps: Record<string, true>;
  addedNotes: SavedAddedNote[];
  removedNotes: Record<IndexText, true>;
  removedVoices: Record<IndexText, VoiceId[]>;
  /** Detected time in seconds (its frame's start) of every hit an index above stands for. */
  hitTimes: Record<IndexText, number>;
  /** The grid of the detection that moves are measured on; none without a detection. */
  grid: Grid | null;
}

const hitStepTime = (t: number, g: Grid) => g.gridPhase + gridIndexAt(t, g) * g.stepSec;

/**
 * The edit state for the current settings and edits. `analysis` is the unedited detection
 * the edits lie over; hits it does not hold (their detection setting is off just now) get
 * indexes past its last hit, so they are kept too. Without an analysis there is no grid to
 * measure moves from, and moves are left out: edits only exist with a current buffer.
 */
export function editStateObject(values: EditStateSettings, e: EditMaps, analysis: AnalysisResult | null): EditStateObject {
  const wanted = new Set(editedHitKeys(e));
  const index = new Map<HitKey, IndexText>();
  analysis?.onsets.forEach((o, i) => {
    const k = keyOfHit(o);
    if (wanted.has(k)) index.set(k, String(i));
  });
  let spare = analysis?.onsets.length ?? 0;
  for (const k of [...wanted].sort((x, y) => Number(x) - Number(y))) if (!index.has(k)) index.set(k, String(spare++));

  const byIndex = <V, W>(r: Readonly<Record<HitKey, V>>, f: (v: V, k: HitKey) => W): Record<IndexText, W> => {
    const out: Record<IndexText, W> = {};
    for (const [k, v] of Object.entries(r)) out[index.get(k)!] = f(v, k);
    return out;
  };
  const hitTimes: Record<IndexText, number> = {};
  for (const [k, i] of index) hitTimes[i] = hitKeyTime(k);
  const muteSteps: Record<string, true> = {};
  for (const s of e.muteSteps) muteSteps[String(s)] = true;

  return {
    sensitivity: values.sensitivity,
    gridDiv: values.gridDiv,
    gains: { kick: values.gains.kick, snare: values.gains.snare, hat: values.gains.hat },
    layered: values.layered,
    mapId: values.mapId,
    bpmOverride: values.bpmOverride,
    feelTiming: values.feelTiming,
    feelDynamics: values.feelDynamics,
    overrides: byIndex(e.overrides, (v) => v),
    velOverrides: byIndex(e.velOverrides, (v) => v),
    timeOverrides: analysis ? byIndex(e.timeOverrides, (at, k) => (at - hitStepTime(hitKeyTime(k), analysis)) * 1000) : {},
    muteSteps,
    addedNotes: e.addedNotes.map((n) => {
      const saved: SavedAddedNote = { id: n.id, timeSec: n.timeSec, band: n.band, velocity: n.velocity };
      if (n.splitFrom !== undefined && n.splitVoice !== undefined) {
        saved.fromHit = index.get(n.splitFrom);
        saved.fromVoice = n.splitVoice;
      }
      return saved;
    }),
    removedNotes: byIndex(e.removedNotes, () => true as const),
    removedVoices: byIndex(e.removedVoices, (v) => [...v]),
    hitTimes,
    grid: analysis ? { gridPhase: analysis.gridPhase, stepSec: analysis.stepSec } : null,
  };
}

/** The edits as read back: still named by index until the restored detection is known. */
export interface SavedEdits {
  overrides: ReadonlyMap<number, VoiceId>;
  velOverrides: ReadonlyMap<number, number>;
  timeOverrides: ReadonlyMap<number, number>;
  muteSteps: readonly number[];
  addedNotes: readonly { note: Omit<AddedNote, 'splitFrom'>; fromHit?: number }[];
  removedNotes: readonly number[];
  removedVoices: ReadonlyMap<number, readonly VoiceId[]>;
  hitTimes: ReadonlyMap<number, number>;
  grid: Grid | null;
}

/**
 * Whether the edits were made on audio shown as a loop: they carry the grid of its detection,
 * or edits of any kind. An edit state saved while a song's map was shown has neither.
 */
export function madeOnLoop(s: SavedEdits): boolean {
  return (
    s.grid !== null ||
    s.overrides.size > 0 ||
    s.velOverrides.size > 0 ||
    s.timeOverrides.size > 0 ||
    s.muteSteps.length > 0 ||
    s.addedNotes.length > 0 ||
    s.removedNotes.length > 0 ||
    s.removedVoices.size > 0
  );
}

export interface RestoredEditState {
  sensitivity: number;
  gridDiv: GridDiv;
  gains: VoiceGains;
  layered: boolean;
  /** None when missing or naming no export: the current choice then stays. */
  mapId: string | null;
  bpmOverride: number | null;
  feelTiming: number;
  feelDynamics: number;
  edits: SavedEdits;
}

const KNOWN_MAP_IDS: readonly string[] = [...EXPORT_MAPS.map((m) => m.id), ...WAV_RENDER_OPTIONS.map((o) => o.id)];
const GAIN_MAX = 2;

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const isVoice = (v: unknown): v is VoiceId => typeof v === 'string' && (ALL_VOICES as readonly string[]).includes(v);
const velocityOf = (v: unknown) => (finite(v) ? clamp(Math.round(v), 1, 127) : null);

function indexOf(text: string): number | null {
  if (!/^(0|[1-9][0-9]*)$/.test(text)) return null;
  const n = Number(text);
  return Number.isSafeInteger(n) ? n : null;
}

/** Entries of a map keyed by index whose values pass `read`; anything else is dropped. */
function indexMap<V>(v: unknown, read: (x: unknown) => V | null): Map<number, V> {
  const out = new Map<number, V>();
  if (!isObj(v)) return out;
  for (const [text, x] of Object.entries(v)) {
    const i = indexOf(text);
    const value = i === null ? null : read(x);
    if (i !== null && value !== null) out.set(i, value);
  }
  return out;
}

function voiceList(v: unknown): VoiceId[] | null {
  if (!Array.isArray(v)) return null;
  const list: VoiceId[] = [];
  for (const x of v) if (isVoice(x) && !list.includes(x)) list.push(x);
  return list.length > 0 ? list : null;
}

function addedNotes(v: unknown): SavedEdits['addedNotes'] {
  if (!Array.isArray(v)) return [];
  const seen = new Set<number>();
  const out: { note: Omit<AddedNote, 'splitFrom'>; fromHit?: number }[] = [];
  for (const x of v) {
    if (!isObj(x) || !Number.isSafeInteger(x.id) || (x.id as number) < 1 || seen.has(x.id as number)) continue;
    const velocity = velocityOf(x.velocity);
    if (!finite(x.timeSec) || x.timeSec < 0 || !isVoice(x.band) || velocity === null) continue;
    seen.add(x.id as number);
    const note = { id: x.id as number, timeSec: x.timeSec, band: x.band, velocity };
    const fromHit = typeof x.fromHit === 'string' ? indexOf(x.fromHit) : null;
    if (fromHit !== null && isVoice(x.fromVoice)) out.push({ note: { ...note, splitVoice: x.fromVoice }, fromHit });
    else out.push({ note });
  }
  return out;
}

function gridOf(v: unknown): Grid | null {
  if (!isObj(v) || !finite(v.gridPhase) || !finite(v.stepSec) || !(v.stepSec > 0)) return null;
  return { gridPhase: v.gridPhase, stepSec: v.stepSec };
}

function gains(v: unknown): VoiceGains {
  const g = isObj(v) ? v : {};
  const one = (x: unknown) => (finite(x) ? clamp(x, 0, GAIN_MAX) : 1);
  return { kick: one(g.kick), snare: one(g.snare), hat: one(g.hat) };
}

/**
 * Reads an edit state (its JSON text or the parsed object). Settings that are missing or
 * out of range fall back to their defaults or are held within range; edits that make no
 * sense are dropped one by one. Text that is no JSON object gives none: no edits at all.
 */
export function readEditState(input: unknown): RestoredEditState | null {
  let v = input;
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      return null;
    }
  }
  if (!isObj(v)) return null;

  const gridDiv = GRID_CHOICES.find((c) => c.value === v.gridDiv)?.value ?? 4;
  const feel = (x: unknown) => (finite(x) ? clamp(x, 0, FEEL_MAX) : 100);
  const steps = isObj(v.muteSteps) ? Object.entries(v.muteSteps) : [];
  return {
    sensitivity: finite(v.sensitivity) ? clamp(v.sensitivity, 0, 1) : DEFAULT_SENSITIVITY,
    gridDiv,
    gains: gains(v.gains),
    layered: typeof v.layered === 'boolean' ? v.layered : true,
    mapId: typeof v.mapId === 'string' && KNOWN_MAP_IDS.includes(v.mapId) ? v.mapId : null,
    bpmOverride: finite(v.bpmOverride) && v.bpmOverride > 0 ? gridTempo(v.bpmOverride) : null,
    feelTiming: feel(v.feelTiming),
    feelDynamics: feel(v.feelDynamics),
    edits: {
      overrides: indexMap(v.overrides, (x) => (isVoice(x) ? x : null)),
      velOverrides: indexMap(v.velOverrides, velocityOf),
      timeOverrides: indexMap(v.timeOverrides, (x) => (finite(x) ? x : null)),
      muteSteps: steps
        .filter(([, on]) => on === true)
        .map(([text]) => indexOf(text))
        .filter((s): s is number => s !== null && s < gridDiv * 4)
        .sort((a, b) => a - b),
      addedNotes: addedNotes(v.addedNotes),
      removedNotes: [...indexMap(v.removedNotes, (x) => (x === true ? x : null)).keys()],
      removedVoices: indexMap(v.removedVoices, voiceList),
      hitTimes: indexMap(v.hitTimes, (x) => (finite(x) && x >= 0 ? x : null)),
      grid: gridOf(v.grid),
    },
  };
}

/**
 * Names the read-back edits by hits: by each index's saved time, or else by the hit at that
 * index of the restored detection (none: the entry has no effect). Moves are placed on the
 * saved grid, or else on the restored detection's; with neither they are left out.
 */
export function resolveSavedEdits(s: SavedEdits, analysis: AnalysisResult | null): EditMaps {
  const keyOf = (i: number): HitKey | null => {
    const saved = s.hitTimes.get(i);
    if (saved !== undefined) return hitKey(saved);
    const hit = analysis?.onsets[i];
    return hit ? keyOfHit(hit) : null;
  };
  const grid = s.grid ?? analysis;
  const byKey = <V, W>(m: ReadonlyMap<number, V>, f: (v: V, k: HitKey) => W | null): Record<HitKey, W> => {
    const out: Record<HitKey, W> = {};
    for (const [i, v] of m) {
      const k = keyOf(i);
      const w = k === null ? null : f(v, k);
      if (k !== null && w !== null) out[k] = w;
    }
    return out;
  };
  const notes: AddedNote[] = [];
  for (const { note, fromHit } of s.addedNotes) {
    const k = fromHit === undefined ? null : keyOf(fromHit);
    notes.push(k === null ? { id: note.id, timeSec: note.timeSec, band: note.band, velocity: note.velocity } : { ...note, splitFrom: k });
  }
  return {
    ...EMPTY_EDITS,
    overrides: byKey(s.overrides, (v) => v),
    velOverrides: byKey(s.velOverrides, (v) => v),
    timeOverrides: grid ? byKey(s.timeOverrides, (ms, k) => hitStepTime(hitKeyTime(k), grid) + ms / 1000) : {},
    muteSteps: s.muteSteps,
    addedNotes: notes,
    removedNotes: byKey(new Map(s.removedNotes.map((i) => [i, true as const])), (v) => v),
    removedVoices: byKey(s.removedVoices, (v) => v),
  };
}
