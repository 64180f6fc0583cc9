// How long a loop is in whole bars: the one rule the grid's step count and the file
// writers share, so a groove never shows a bar that its files leave out.
import { round, TICKS_PER_QUARTER } from './voices';

export const TICKS_PER_BAR = 4 * TICKS_PER_QUARTER;
// A loop measured a hair long (capture rounding, tempo with one decimal) still means a
// whole number of bars; only beyond a thirty-second note does it reach into the next.
export const BAR_SNAP_TICKS = TICKS_PER_QUARTER / 8;

/** A length in ticks as whole bars, at least one: the nearest bar when within a 32nd note, else the next. */
export function wholeBarTicks(ticks: number): number {
  if (!Number.isFinite(ticks) || ticks <= 0) return TICKS_PER_BAR;
  const nearest = round(ticks / TICKS_PER_BAR) * TICKS_PER_BAR;
  const bars = Math.abs(ticks - nearest) <= BAR_SNAP_TICKS ? nearest : Math.ceil(ticks / TICKS_PER_BAR) * TICKS_PER_BAR;
  return Math.max(TICKS_PER_BAR, bars);
}

/** Whole bars (at least one) of a loop of `durationSec` seconds at `bpm`. */
export function loopBars(durationSec: number, bpm: number): number {
  const duration = Number.isFinite(durationSec) ? durationSec : 0;
  return wholeBarTicks(round(duration * (bpm / 60) * TICKS_PER_QUARTER)) / TICKS_PER_BAR;
}
