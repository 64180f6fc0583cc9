import type { VoiceId } from '../engine/types';
import { round, TICKS_PER_QUARTER } from '../engine/voices';
import { noteFor, type ExportMap } from '../engine/exportMaps';
import { exportBpm, loopEndTick, offsetSec, type ExportGroove, type ExportHit } from './exportTiming';

const NOTE_TICKS = TICKS_PER_QUARTER / 8;
const NOTE_ON = 0x99;
const NOTE_OFF = 0x89;
const MAX_NAME_UNITS = 60;

/** MIDI variable-length quantity: seven bits a byte, most significant first. */
export function writeVlq(value: number): number[] {
  let v = Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
  const out = [v % 128];
  v = Math.floor(v / 128);
  while (v > 0) {
    out.unshift((v % 128) | 0x80);
    v = Math.floor(v / 128);
  }
  return out;
}

// The track name stays 7-bit ASCII; any other character becomes one "?" rather than
// the unrelated letter its low bits would spell.
function trackNameBytes(name: string): number[] {
  const units = String(name ?? '').slice(0, MAX_NAME_UNITS);
  const out: number[] = [];
  for (const ch of units) {
    const c = ch.codePointAt(0) ?? 0x3f;
    out.push(c < 0x80 ? c : 0x3f);
  }
  return out;
}

function velocityByte(v: number): number {
  return Number.isFinite(v) ? Math.min(127, Math.max(1, round(v))) : 1;
}

function hitNotes(hit: ExportHit, map: ExportMap): { note: number; velocity: number }[] {
  const voices: readonly VoiceId[] = hit.voices ?? [hit.band];
  const notes: { note: number; velocity: number }[] = [];
  for (const voice of voices) {
    const note = noteFor(map, voice);
    if (note === undefined) continue;
    const own = hit.vels && Object.prototype.hasOwnProperty.call(hit.vels, voice) ? hit.vels[voice] : undefined;
    const velocity = velocityByte(typeof own === 'number' ? own : hit.velocity);
    const same = notes.find((n) => n.note === note);
    if (same) same.velocity = Math.max(same.velocity, velocity);
    else notes.push({ note, velocity });
  }
  return notes;
}

function be32(n: number): number[] {
  return [(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff];
}

// Format 0, one drum track on channel 10 at 960 ticks per quarter, spanning whole bars.
export function writeMidiFile(groove: ExportGroove, map: ExportMap, name: string): Uint8Array {
  const bpm = exportBpm(groove.bpm);
  const ticksPerSec = (bpm / 60) * TICKS_PER_QUARTER;
  const end = loopEndTick(groove);
  const events: { tick: number; bytes: [number, number, number] }[] = [];
  for (const hit of groove.onsets) {
    const offset = offsetSec(groove, hit);
    if (offset === null) continue;
    const tick = round(offset * ticksPerSec);
    // A hit on or past the end is the next pass's downbeat; writing it would either
    // lengthen the loop or leave a note with no time to sound.
    if (tick >= end) continue;
    for (const { note, velocity } of hitNotes(hit, map)) {
      events.push({ tick, bytes: [NOTE_ON, note, velocity] });
      events.push({ tick: Math.min(tick + NOTE_TICKS, end), bytes: [NOTE_OFF, note, 0] });
    }
  }
  events.sort((a, b) => a.tick - b.tick);

  const name7 = trackNameBytes(name);
  const tempo = Math.min(0xffffff, Math.max(1, round(60_000_000 / bpm)));
  const track: number[] = [0x00, 0xff, 0x03, ...writeVlq(name7.length), ...name7];
  track.push(0x00, 0xff, 0x51, 0x03, (tempo >> 16) & 0xff, (tempo >> 8) & 0xff, tempo & 0xff);
  track.push(0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08);
  let last = 0;
  for (const e of events) {
    track.push(...writeVlq(e.tick - last), ...e.bytes);
    last = e.tick;
  }
  track.push(...writeVlq(Math.max(0, end - last)), 0xff, 0x2f, 0x00);

  const header = [0x4d, 0x54, 0x68, 0x64, ...be32(6), 0x00, 0x00, 0x00, 0x01, 0x03, 0xc0];
  const chunk = [0x4d, 0x54, 0x72, 0x6b, ...be32(track.length)];
  const out = new Uint8Array(header.length + chunk.length + track.length);
  out.set(header, 0);
  out.set(chunk, header.length);
  out.set(track, header.length + chunk.length);
  return out;
}
