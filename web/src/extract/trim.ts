// The trim editor's arithmetic: its overview of the raw source, which handle a press takes
// and where each lands, and the bar buttons that cut an exact length from the in point.
import type { AudioBufferLike } from '../engine/types';
import { MIN_TRIM_SEC } from './parts';

export interface TrimSelection {
  a: number;
  b: number;
}

export const TRIM_COLUMNS = 360;
/** Every 16th sample is enough to see where the hits are. */
const SAMPLE_STRIDE = 16;
/** A bar button may reach this far past the end and still cut to it. */
const BAR_SLACK_SEC = 0.02;
export const TRIM_BARS: readonly number[] = [1, 2, 4, 8];

/** 360 columns of the first channel, the loudest at 1. */
export function trimPeaks(buffer: AudioBufferLike): number[] {
  const data = buffer.getChannelData(0);
  const per = Math.max(1, Math.floor(data.length / TRIM_COLUMNS));
  const cols = new Array<number>(TRIM_COLUMNS).fill(0);
  for (let c = 0; c < TRIM_COLUMNS; c++) {
    const end = Math.min(data.length, (c + 1) * per);
    let m = 0;
    for (let i = c * per; i < end; i += SAMPLE_STRIDE) m = Math.max(m, Math.abs(data[i]));
    cols[c] = m;
  }
  const top = Math.max(...cols);
  return top > 0 ? cols.map((v) => v / top) : cols;
}

/** Moves the handle nearer the pointer (the in point on a tie) to time `t`, within the source. */
export function dragHandle(sel: TrimSelection, t: number, duration: number, handle?: 'a' | 'b'): { sel: TrimSelection; handle: 'a' | 'b' } {
  const at = Math.min(duration, Math.max(0, t));
  const h = handle ?? (Math.abs(at - sel.a) <= Math.abs(at - sel.b) ? 'a' : 'b');
  if (h === 'a') return { handle: h, sel: { a: Math.min(at, sel.b - MIN_TRIM_SEC), b: sel.b } };
  return { handle: h, sel: { a: sel.a, b: Math.max(at, sel.a + MIN_TRIM_SEC) } };
}

const barSec = (tempo: number) => (4 * 60) / tempo;

export function barButtonEnabled(sel: TrimSelection, bars: number, tempo: number, duration: number): boolean {
  return sel.a + bars * barSec(tempo) <= duration + BAR_SLACK_SEC;
}

export function barButtonSelection(sel: TrimSelection, bars: number, tempo: number, duration: number): TrimSelection {
  return { a: sel.a, b: Math.min(duration, sel.a + bars * barSec(tempo)) };
}

export function trimReadout(sel: TrimSelection, tempo: number): string {
  const len = sel.b - sel.a;
  return len.toFixed(2) + 's \u00b7 ' + (len / barSec(tempo)).toFixed(2) + ' bars @ ' + Math.round(tempo) + ' BPM';
}

export const barLabel = (n: number) => n + (n > 1 ? ' bars' : ' bar');
