// The user's corrections to a detection result, as plain immutable records.
import type { Onset, VoiceId } from '../engine/types';

/**
 * A detected hit, named by its detected time in whole microseconds. Detection settings
 * (balance, layering, voice switches, kit mode) change which hits exist and so renumber
 * them, but a hit that survives keeps its time: an edit keyed by it never lands on
 * another hit, and comes back with its hit when that hit comes back.
 */
export type HitKey = string;

export const hitKey = (detectedTime: number): HitKey => String(Math.round(detectedTime * 1e6));

export const hitKeyTime = (key: HitKey): number => Number(key) / 1e6;

/**
 * The key of a detected hit: the start of the frame detection found it in. Hits are placed at
 * their attacks, a little later, but the key stays the frame's time that edits have always been
 * saved under, so a project saved before keeps every edit on its hit.
 */
export const keyOfHit = (hit: Pick<Onset, 'time' | 'frameTime'>): HitKey => hitKey(hit.frameTime ?? hit.time);

export interface AddedNote {
  /** Positive whole number, unique among the notes. */
  id: number;
  /** Seconds from the current buffer's start. */
  timeSec: number;
  band: VoiceId;
  /** 1..127. */
  velocity: number;
  /**
   * Set when the note is one voice taken off a layered detected hit (moved or re-voiced on
   * its own): it then belongs to the detection like the hit's own edits.
   */
  splitFrom?: HitKey;
  splitVoice?: VoiceId;
}

export interface EditMaps {
  /** The hit's voice is pinned to this voice. */
  overrides: Readonly<Record<HitKey, VoiceId>>;
  /** The hit's velocity, 1..127, for all its voices. */
  velOverrides: Readonly<Record<HitKey, number>>;
  /** Where a moved hit sits, in seconds from the buffer's start: it stays put when the grid or the tempo changes. */
  timeOverrides: Readonly<Record<HitKey, number>>;
  /** Steps of one bar whose hits are left out, ascending. */
  muteSteps: readonly number[];
  addedNotes: readonly AddedNote[];
  removedNotes: Readonly<Record<HitKey, true>>;
  /** Voices taken off the hit. */
  removedVoices: Readonly<Record<HitKey, readonly VoiceId[]>>;
}

export const EMPTY_EDITS: EditMaps = Object.freeze({
  overrides: Object.freeze({}),
  velOverrides: Object.freeze({}),
  timeOverrides: Object.freeze({}),
  muteSteps: Object.freeze([]) as readonly number[],
  addedNotes: Object.freeze([]) as readonly AddedNote[],
  removedNotes: Object.freeze({}),
  removedVoices: Object.freeze({}),
});

/** The parts of the edits that the edit stage reads; the mutes are a stage of their own. */
export const HIT_EDIT_PARTS = ['overrides', 'velOverrides', 'timeOverrides', 'addedNotes', 'removedNotes', 'removedVoices'] as const;

const isEmptyRecord = (r: object) => Object.keys(r).length === 0;

export function hasHitEdits(e: EditMaps): boolean {
  return HIT_EDIT_PARTS.some((k) => (Array.isArray(e[k]) ? (e[k] as readonly unknown[]).length > 0 : !isEmptyRecord(e[k])));
}

/** Every hit key that an edit refers to, the split notes' hits included. */
export function editedHitKeys(e: EditMaps): HitKey[] {
  const keys = new Set<HitKey>();
  for (const part of [e.overrides, e.velOverrides, e.timeOverrides, e.removedNotes, e.removedVoices]) {
    for (const k of Object.keys(part)) keys.add(k);
  }
  for (const n of e.addedNotes) if (n.splitFrom !== undefined) keys.add(n.splitFrom);
  return [...keys];
}

/**
 * What a new detection over the same audio keeps: the notes added by hand or recorded,
 * which stand on their own, and nothing that names a detected hit.
 */
export function clearDetectionEdits(e: EditMaps): EditMaps {
  const kept = e.addedNotes.filter((n) => n.splitFrom === undefined);
  return { ...EMPTY_EDITS, muteSteps: e.muteSteps, addedNotes: kept.length === e.addedNotes.length ? e.addedNotes : kept };
}

/** The id for the next added note: one above every id in use. */
export function nextIdAfter(notes: readonly AddedNote[], atLeast = 1): number {
  return notes.reduce((m, n) => Math.max(m, n.id + 1), atLeast);
}

/** Structural equality of plain data: objects by their keys in any order, arrays by position. */
export function samePlain(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  const rb = b as Record<string, unknown>;
  const ra = a as Record<string, unknown>;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(rb, k) && samePlain(ra[k], rb[k]));
}
