// The pad meters' arithmetic: how loud each pad rings at a moment of the groove or after
// a pad play, and the peak hold and lamps that follow the level.
import type { PadPing } from '../../audition/padPings';
import { ampToDb, FLOOR_DB } from './controlMath';

/** Ring-out time constants in seconds by voice. */
export const RING_SEC: Readonly<Record<string, number>> = {
  low: 0.12, mid: 0.11, sidestick: 0.06, clap: 0.1, high: 0.06, pedal: 0.06, open: 0.35, tamb: 0.12,
  cowbell: 0.15, htom: 0.18, mtom: 0.2, ftom: 0.24, crash: 0.7, china: 0.6, ride: 0.45, bell: 0.4,
};
export const ringSec = (voice: string) => RING_SEC[voice] ?? 0.15;

export interface MeterHit {
  time: number;
  band: string;
  voices?: readonly string[];
  vels?: Partial<Record<string, number>>;
  velocity: number;
}

// The pings live with the audition, which adds them; the meters read them.
export { addPadPing, onPadPing, type PadPing } from '../../audition/padPings';
export interface HitEntry {
  time: number;
  gain: number;
}

export const velocityGain = (v: number) => 0.9 * Math.pow(Math.max(0, v) / 127, 1.5);

/** Per voice, every hit that sounds it, sorted by time. */
export function hitTable(hits: readonly MeterHit[]): Map<string, HitEntry[]> {
  const table = new Map<string, HitEntry[]>();
  for (const h of hits) {
    const voices = h.voices && h.voices.length > 0 ? h.voices : [h.band];
    for (const v of voices) {
      const vel = h.vels?.[v] ?? h.velocity;
      let list = table.get(v);
      if (!list) table.set(v, (list = []));
      list.push({ time: h.time, gain: velocityGain(vel) });
    }
  }
  for (const list of table.values()) list.sort((a, b) => a.time - b.time);
  return table;
}

/**
 * The hit table of the hits last asked about, built again only for another list: the meters
 * want it on every frame of a playing groove, and not at all while a drag edits the hits.
 */
export function lastHitTable(): (hits: readonly MeterHit[]) => Map<string, HitEntry[]> {
  let of: readonly MeterHit[] | null = null;
  let table = new Map<string, HitEntry[]>();
  return (hits) => {
    if (hits !== of) {
      table = hitTable(hits);
      of = hits;
    }
    return table;
  };
}

/** Index of the last entry at or before t, or -1. */
export function lastAtOrBefore(list: readonly HitEntry[], t: number): number {
  let lo = 0;
  let hi = list.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].time <= t) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** The groove's contribution: the last hit before the playhead rings out; before the first, the loop's last one does. */
export function grooveAmp(list: readonly HitEntry[] | undefined, playTime: number, duration: number, scale: number, tau: number): number {
  if (!list || list.length === 0 || !(duration > 0)) return 0;
  const i = lastAtOrBefore(list, playTime + 0.005);
  const e = i >= 0 ? list[i] : list[list.length - 1];
  const elapsed = i >= 0 ? playTime - e.time : playTime + duration - e.time;
  if (elapsed < -0.005) return 0;
  return e.gain * scale * Math.exp(-Math.max(0, elapsed) / tau);
}

/**
 * A ping made after `shownAt` (the last frame the meters drew) is read at its start: a busy
 * page can go most of a second without a frame, and a pad play must still light its meter.
 */
export function pingAmp(pings: readonly PadPing[], band: string, now: number, scale: number, tau: number, shownAt = Infinity): number {
  let amp = 0;
  for (const p of pings) {
    if (p.band !== band) continue;
    const elapsed = p.at > shownAt ? 0 : now - p.at;
    amp = Math.max(amp, p.amp * scale * Math.exp(-elapsed / 1000 / tau));
  }
  return amp;
}

export interface MeterRecord {
  level: number;
  held: number;
  heldAt: number;
  nearAt: number;
  clipAt: number;
}

export const newMeter = (): MeterRecord => ({ level: -Infinity, held: -Infinity, heldAt: -Infinity, nearAt: -Infinity, clipAt: -Infinity });

/** Takes a new amplitude into the record; answers whether the lane is still active. */
export function updateMeter(rec: MeterRecord, amp: number, now: number): boolean {
  const level = ampToDb(amp);
  rec.level = level;
  if (level >= rec.held || now - rec.heldAt > 1000) {
    rec.held = level;
    rec.heldAt = now;
  }
  if (level > -6) rec.nearAt = now;
  if (level >= -0.1) rec.clipAt = now;
  return level > FLOOR_DB || now - rec.nearAt < 1100 || now - rec.clipAt < 1100;
}

export const lampOn = (at: number, now: number) => now - at < 1000;

/**
 * What the strips draw of the meters at `now`, as one text: a frame whose face is the one
 * drawn last asks for no drawing, so a drag that wakes the meters does not redraw them.
 */
export function meterFace(lanes: readonly { band: string }[], meters: ReadonlyMap<string, MeterRecord>, now: number): string {
  let face = '';
  for (const { band } of lanes) {
    const r = meters.get(band);
    face += r ? `${r.level} ${r.held} ${lampOn(r.nearAt, now)} ${lampOn(r.clipAt, now)}|` : '-|';
  }
  return face;
}
