// The Keys lens's little keyboard: the stretch of notes around the kick, snare and hat of
// the chosen drum map, with the voices that fall far outside it as buttons of their own.
import type { VoiceId } from '../engine/types';

/** The voices the lens plays, in the order that decides a key shared by several. */
export const KEY_VOICES: readonly VoiceId[] = ['low', 'mid', 'high', 'open', 'crash', 'ride', 'htom', 'mtom', 'ftom'];

export const WHITE_W = 34;
export const WHITE_H = 58;
export const BLACK_W = 20;
export const BLACK_H = 34;
const BLACK_CLASSES = new Set([1, 3, 6, 8, 10]);

export interface Key {
  note: number;
  black: boolean;
  x: number;
  width: number;
  height: number;
  voice: VoiceId | null;
  /** "KICK 36": the lane name's first five letters and the note, for a key that has a voice. */
  label: string | null;
}

export interface KeyboardLayout {
  keys: Key[];
  /** Units across the white keys. */
  width: number;
  /** Voices too far from the kick, snare and hat for the keyboard, in lens order. */
  buttons: { voice: VoiceId; note: number; name: string }[];
}

const isBlack = (note: number) => BLACK_CLASSES.has(((note % 12) + 12) % 12);

export function keyboardLayout(notes: Readonly<Partial<Record<VoiceId, number>>>, laneNames: Readonly<Partial<Record<VoiceId, string>>>): KeyboardLayout {
  const noteOf = (v: VoiceId) => {
    const n = notes[v];
    return typeof n === 'number' && Number.isInteger(n) ? n : null;
  };
  const core = (['low', 'mid', 'high'] as const).map(noteOf).filter((n): n is number => n !== null);
  const nameOf = (v: VoiceId) => laneNames[v] ?? v;
  if (core.length === 0) {
    // Nothing to centre a keyboard on: every voice with a note is a button.
    const buttons = KEY_VOICES.flatMap((v) => (noteOf(v) === null ? [] : [{ voice: v, note: noteOf(v)!, name: nameOf(v) }]));
    return { keys: [], width: 0, buttons };
  }
  const lo = Math.min(...core);
  const hi = Math.max(...core);
  const onBoard = (n: number) => n >= lo - 1 && n <= hi + 8;
  const keyed = KEY_VOICES.filter((v) => noteOf(v) !== null && onBoard(noteOf(v)!));
  const buttons = KEY_VOICES.filter((v) => noteOf(v) !== null && !onBoard(noteOf(v)!)).map((v) => ({ voice: v, note: noteOf(v)!, name: nameOf(v) }));
  const top = Math.max(hi + 1, ...keyed.map((v) => noteOf(v)! + 1));

  const keys: Key[] = [];
  let whites = 0;
  for (let note = lo - 1; note <= top; note++) {
    const voice = keyed.find((v) => noteOf(v) === note) ?? null;
    const label = voice ? nameOf(voice).slice(0, 5).toUpperCase() + ' ' + note : null;
    if (isBlack(note)) {
      // Centred on the right edge of the white key below it.
      keys.push({ note, black: true, x: whites * WHITE_W - BLACK_W / 2, width: BLACK_W, height: BLACK_H, voice, label });
    } else {
      keys.push({ note, black: false, x: whites * WHITE_W, width: WHITE_W - 1, height: WHITE_H, voice, label });
      whites++;
    }
  }
  // White keys first, so the black ones lie over them.
  keys.sort((a, b) => Number(a.black) - Number(b.black));
  return { keys, width: whites * WHITE_W, buttons };
}

/** A hit lights its keys from this long before the playhead reaches it... */
const LIT_AHEAD_SEC = 0.005;
/** ...until this long after. */
const LIT_AFTER_SEC = 0.09;

interface SoundingHit {
  time: number;
  band: VoiceId;
  voices?: readonly VoiceId[];
}

/**
 * The voices the groove sounds at the playhead: every voice of every hit whose time lies from
 * 5 ms after the position to 90 ms before it, in lane order of first appearance.
 */
export function grooveLitVoices(hits: readonly SoundingHit[], position: number): VoiceId[] {
  const lit = new Set<VoiceId>();
  if (!Number.isFinite(position)) return [];
  for (const h of hits) {
    const since = position - h.time;
    if (!(since >= -LIT_AHEAD_SEC && since < LIT_AFTER_SEC)) continue;
    for (const v of h.voices && h.voices.length > 0 ? h.voices : [h.band]) lit.add(v);
  }
  return [...lit];
}
