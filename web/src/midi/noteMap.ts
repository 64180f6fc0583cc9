// Which pad an incoming MIDI note plays, and how hard.
import { EXPORT_MAPS, type ExportMap } from '../engine/exportMaps';
import type { VoiceId } from '../engine/types';
import { LANE_ORDER } from '../engine/voices';

type NoteTable = Readonly<Partial<Record<VoiceId, number>>>;

/**
 * The notes a controller plays. A timing-template map puts kick, snare and hat on one note,
 * which no drummer can play a kit from, so such a map answers with the General MIDI notes.
 */
export function inputNotes(map: ExportMap): NoteTable {
  const { low, mid, high } = map.notes;
  if (low !== undefined && low === mid && mid === high) return EXPORT_MAPS[0].notes;
  return map.notes;
}

/** The first voice in lane order that sits on the note; null for a note no pad has. */
export function voiceOfNote(notes: NoteTable, note: number): VoiceId | null {
  for (const v of LANE_ORDER) if (notes[v] === note) return v;
  return null;
}

/** A velocity bent by the curve's exponent; never silent, and full force stays full force. */
export function curveVelocity(velocity: number, exponent: number): number {
  return Math.max(1, Math.round(127 * Math.pow(velocity / 127, exponent)));
}

export interface IncomingNote {
  note: number;
  velocity: number;
  played: boolean;
  /** Where the plug-in's loop stood at the note, in its own seconds, when it says so. */
  loopPosSec?: number;
}

const intIn = (v: unknown, lo: number, hi: number): v is number => typeof v === 'number' && Number.isInteger(v) && v >= lo && v <= hi;

/**
 * An incoming note-on as the edit state may take it, or null. Anything may raise the window
 * event, so its detail is checked here again: a fraction, NaN or a note past 127 would
 * otherwise end up stored in the groove.
 */
export function checkIncoming(detail: unknown): IncomingNote | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const d = detail as Record<string, unknown>;
  if (!intIn(d.note, 0, 127) || !intIn(d.velocity, 1, 127)) return null;
  const n: IncomingNote = { note: d.note, velocity: d.velocity, played: d.played === true };
  if (typeof d.loopPosSec === 'number' && Number.isFinite(d.loopPosSec) && d.loopPosSec >= 0) n.loopPosSec = d.loopPosSec;
  return n;
}

/** A raw Web MIDI message as a note-on {note, velocity} on any channel, or null. */
export function noteOnOf(data: ArrayLike<number> | null | undefined): { note: number; velocity: number } | null {
  if (!data || data.length < 3) return null;
  const [status, note, velocity] = [data[0], data[1], data[2]];
  if ((status & 0xf0) !== 0x90 || !intIn(note, 0, 127) || !intIn(velocity, 1, 127)) return null;
  return { note, velocity };
}
