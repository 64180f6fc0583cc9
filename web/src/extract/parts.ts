// Which audio becomes the working buffer when a part of a song or a trim is opened.
import type { AudioBufferLike } from '../engine/types';
import type { SongGroove, SongMap } from '../engine/songMap';
import { cutBars, joinFills } from '../engine/songCuts';
import { cutLoop } from '../engine/loopCut';

export interface SongPart {
  kind: 'groove' | 'fill' | 'fills' | 'other' | 'full' | 'custom';
  id?: string;
  label?: string;
  startBar?: number;
  bars?: number;
  take?: number;
}

/** The index of the section a take uses: wraps both ways, and a take that is not a number is the first. */
export function takeIndex(take: number | undefined, sections: number): number {
  const t = Number.isFinite(take) ? Math.trunc(take as number) : 0;
  return sections > 0 ? ((t % sections) + sections) % sections : 0;
}

/** The section of a groove that a take uses, at most `most` bars of it. */
export function grooveTake(g: SongGroove, take: number, most = g.loopBars): { startBar: number; bars: number } {
  const n = g.sections.length;
  // A length that is not a number would open no bars.
  const cap = Number.isFinite(most) && most >= 1 ? most : 1;
  if (n === 0) return { startBar: 0, bars: cap };
  const s = g.sections[takeIndex(take, n)];
  return { startBar: s.startBar, bars: Math.min(cap, s.bars) };
}

export interface PartCuts {
  cutBars: typeof cutBars;
  joinFills: typeof joinFills;
}

export function songPartBuffer(raw: AudioBufferLike, map: SongMap, part: SongPart, cuts: PartCuts = { cutBars, joinFills }): AudioBufferLike {
  if (part.kind === 'fills') return cuts.joinFills(raw, map);
  if (part.kind === 'full' || part.kind === 'custom') return raw;
  return cuts.cutBars(raw, map, part.startBar ?? 0, part.bars ?? 1);
}

export const MIN_TRIM_SEC = 0.05;

/** The trimmed buffer, the raw source itself for a selection of all of it, or null for too short a selection. */
export function trimBuffer(raw: AudioBufferLike, sel: { a: number; b: number } | null, cut: typeof cutLoop = cutLoop): AudioBufferLike | null {
  if (!sel || !(sel.b - sel.a >= MIN_TRIM_SEC)) return null;
  if (sel.a <= 0.001 && sel.b >= raw.duration - 0.001) return raw;
  return cut(raw, sel.a, sel.b);
}
