// The note operations the views call: each takes the edits and gives new edits, leaving the
// parts it does not touch as the same objects so that the cached stages downstream keep.
import { currentExportMap, mapVoices } from '../engine/exportMaps';
import type { AnalysisResult, KitMode, Onset, VoiceId } from '../engine/types';
import { gridIndexAt } from './applyEdits';
import { keyOfHit, type AddedNote, type EditMaps, type HitKey } from './editMaps';

export interface EditContext {
  /** The unedited analysis: hit indexes and the grid are read from it. */
  analysis: AnalysisResult | null;
  /** The voices a click steps through. */
  cycle: readonly VoiceId[];
  /** The id a note added now takes. */
  nextAddedId: number;
}

/** Full kit: the voices the export map can play, in the order of all voices; groove: the three main ones. */
export function cycleList(kit: KitMode, mapId: string): VoiceId[] {
  return kit === 'groove' ? ['low', 'mid', 'high'] : mapVoices(currentExportMap(mapId));
}

export const DEFAULT_ADDED_VELOCITY = 100;

const clampVelocity = (v: number) => Math.min(127, Math.max(1, Math.round(v)));

type Target = { kind: 'added'; note: AddedNote } | { kind: 'hit'; key: HitKey };

/** What an onset of the muted analysis stands for; nothing when it is neither an added note nor a known hit. */
function targetOf(e: EditMaps, ctx: EditContext, o: Onset): Target | null {
  if (typeof o.addedId === 'number') {
    const note = e.addedNotes.find((n) => n.id === o.addedId);
    return note ? { kind: 'added', note } : null;
  }
  const i = o.srcIdx;
  const hit = typeof i === 'number' && i >= 0 && ctx.analysis ? ctx.analysis.onsets[i] : undefined;
  return hit ? { kind: 'hit', key: keyOfHit(hit) } : null;
}

function withEntry<V>(r: Readonly<Record<HitKey, V>>, k: HitKey, v: V): Readonly<Record<HitKey, V>> {
  return { ...r, [k]: v };
}

function withoutEntry<V>(r: Readonly<Record<HitKey, V>>, k: HitKey): Readonly<Record<HitKey, V>> {
  if (!(k in r)) return r;
  const next = { ...r };
  delete next[k];
  return next;
}

function updateNote(e: EditMaps, id: number, patch: Partial<AddedNote>): EditMaps {
  return { ...e, addedNotes: e.addedNotes.map((n) => (n.id === id ? { ...n, ...patch } : n)) };
}

function nextInList<T>(list: readonly T[], current: T): T {
  return list[(list.indexOf(current) + 1) % list.length];
}

/** Steps a detected hit's pin through no pin and then the cycle list. */
function cyclePin(e: EditMaps, ctx: EditContext, k: HitKey): EditMaps {
  const next = nextInList<VoiceId | null>([null, ...ctx.cycle], e.overrides[k] ?? null);
  return { ...e, overrides: next === null ? withoutEntry(e.overrides, k) : withEntry(e.overrides, k, next) };
}

export function cycleVoice(e: EditMaps, ctx: EditContext, o: Onset): EditMaps {
  const t = targetOf(e, ctx, o);
  if (!t) return e;
  if (t.kind === 'hit') return cyclePin(e, ctx, t.key);
  if (ctx.cycle.length === 0) return e;
  return updateNote(e, t.note.id, { band: nextInList(ctx.cycle, t.note.band) });
}

export function setVelocity(e: EditMaps, ctx: EditContext, o: Onset, v: number): EditMaps {
  const t = targetOf(e, ctx, o);
  if (!t || !Number.isFinite(v)) return e;
  const velocity = clampVelocity(v);
  if (t.kind === 'added') return updateNote(e, t.note.id, { velocity });
  return { ...e, velOverrides: withEntry(e.velOverrides, t.key, velocity) };
}

/**
 * Moves a note, and gives it another voice when one is named. With `fromVoice` naming one
 * voice of a layered hit, only that voice goes: it leaves the hit and becomes a note of its
 * own at the new place, while the hit's other voices stay where they are. Repeating the
 * move of the same voice (a drag) moves that one note again.
 */
export function moveNote(e: EditMaps, ctx: EditContext, o: Onset, timeSec: number, voice?: VoiceId, fromVoice?: VoiceId): EditMaps {
  const t = targetOf(e, ctx, o);
  if (!t || !Number.isFinite(timeSec)) return e;
  if (t.kind === 'added') return updateNote(e, t.note.id, voice === undefined ? { timeSec } : { timeSec, band: voice });
  const voices = o.voices.length > 0 ? o.voices : [o.band];
  if (fromVoice !== undefined && voices.length > 1 && voices.includes(fromVoice)) {
    return splitVoice(e, ctx, o, t.key, fromVoice, timeSec, voice ?? fromVoice);
  }
  const moved = { ...e, timeOverrides: withEntry(e.timeOverrides, t.key, timeSec) };
  return voice === undefined ? moved : { ...moved, overrides: withEntry(e.overrides, t.key, voice) };
}

function splitVoice(e: EditMaps, ctx: EditContext, o: Onset, k: HitKey, from: VoiceId, timeSec: number, band: VoiceId): EditMaps {
  const gone = e.removedVoices[k] ?? [];
  const removedVoices = gone.includes(from) ? e.removedVoices : withEntry(e.removedVoices, k, [...gone, from]);
  const earlier = e.addedNotes.find((n) => n.splitFrom === k && n.splitVoice === from);
  if (earlier) return { ...updateNote(e, earlier.id, { timeSec, band }), removedVoices };
  const own = o.vels[from];
  const note: AddedNote = {
    id: ctx.nextAddedId,
    timeSec,
    band,
    velocity: clampVelocity(typeof own === 'number' && own > 0 ? own : o.velocity),
    splitFrom: k,
    splitVoice: from,
  };
  return { ...e, addedNotes: [...e.addedNotes, note], removedVoices };
}

/** Sets the note's distance from its current step to `ms`. */
export function nudgeNote(e: EditMaps, ctx: EditContext, o: Onset, ms: number): EditMaps {
  const a = ctx.analysis;
  if (!a || typeof o.gridIndex !== 'number') return e;
  return moveNote(e, ctx, o, a.gridPhase + o.gridIndex * a.stepSec + ms / 1000);
}

export function removeNote(e: EditMaps, ctx: EditContext, o: Onset): EditMaps {
  const t = targetOf(e, ctx, o);
  if (!t) return e;
  if (t.kind === 'added') return { ...e, addedNotes: e.addedNotes.filter((n) => n.id !== t.note.id) };
  return { ...e, removedNotes: withEntry(e.removedNotes, t.key, true as const) };
}

export function removeVoices(e: EditMaps, ctx: EditContext, o: Onset, voices: readonly VoiceId[]): EditMaps {
  const t = targetOf(e, ctx, o);
  if (!t) return e;
  if (t.kind === 'added') return removeNote(e, ctx, o);
  const own = o.voices.length > 0 ? o.voices : [o.band];
  if (own.every((v) => voices.includes(v))) return removeNote(e, ctx, o);
  const list = [...(e.removedVoices[t.key] ?? [])];
  for (const v of voices) if (!list.includes(v)) list.push(v);
  return { ...e, removedVoices: withEntry(e.removedVoices, t.key, list) };
}

/** Adds a note; playing or placing a note into a muted step un-mutes that step. */
export function addNote(e: EditMaps, ctx: EditContext, timeSec: number, voice: VoiceId, velocity = DEFAULT_ADDED_VELOCITY): EditMaps {
  if (!Number.isFinite(timeSec) || !Number.isFinite(velocity)) return e;
  const note: AddedNote = { id: ctx.nextAddedId, timeSec, band: voice, velocity: clampVelocity(velocity) };
  const next = { ...e, addedNotes: [...e.addedNotes, note] };
  const a = ctx.analysis;
  if (!a) return next;
  const step = gridIndexAt(timeSec, a) % (a.gridDiv * 4);
  return next.muteSteps.includes(step) ? { ...next, muteSteps: next.muteSteps.filter((s) => s !== step) } : next;
}

export function toggleStep(e: EditMaps, step: number): EditMaps {
  if (!Number.isInteger(step) || step < 0) return e;
  const muteSteps = e.muteSteps.includes(step) ? e.muteSteps.filter((s) => s !== step) : [...e.muteSteps, step].sort((x, y) => x - y);
  return { ...e, muteSteps };
}

/** The pinned voice of each detected hit the views show, by its position among them. */
export function pinnedVoices(shown: readonly Onset[], e: EditMaps, analysis: AnalysisResult | null): Map<number, VoiceId> {
  const pins = new Map<number, VoiceId>();
  // Every move of a drag asks again: with no pin there is nothing to look up.
  if (!analysis || Object.keys(e.overrides).length === 0) return pins;
  shown.forEach((o, i) => {
    const hit = typeof o.srcIdx === 'number' && o.srcIdx >= 0 && o.addedId === undefined ? analysis.onsets[o.srcIdx] : undefined;
    const pin = hit ? e.overrides[keyOfHit(hit)] : undefined;
    if (pin !== undefined) pins.set(i, pin);
  });
  return pins;
}
