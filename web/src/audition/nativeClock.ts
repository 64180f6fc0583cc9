// Where the loop the plug-in plays stands, on the page's own clock. The page hears that an
// armed loop started only at the state push after the host's bar (up to a tenth of a second
// later), and its audio context runs on another clock that moves in steps, so neither tells
// where a note played along belongs. The plug-in reports where its loop stands with every state
// push; each report reaches the page late by the bridge's delay and never early, so the line
// under the least late of the recent reports, carried on by the page clock, says where the loop
// stands now. The line may slope: a host's audio clock can run apart from the page's (a dummy
// device on a busy machine ran 1 % slow), which a few seconds of reports show.
import { wrap } from './transport';

/**
 * Reports this old no longer say where the loop stands: enough to hold some that came quickly.
 * Before the drift is known, a shorter time, over which an unknown drift moves the loop less.
 */
export const READING_WINDOW_MS = 3000;
const READING_WINDOW_UNTIL_DRIFT_MS = 1000;
/** Reports this old no longer count toward the drift: enough to see it through the bridge's delays. */
const DRIFT_WINDOW_MS = 10000;
/** Fewer reports, or reports over a shorter time, tell no drift from the bridge's delays. */
const DRIFT_MIN_REPORTS = 5;
const DRIFT_MIN_SPAN_MS = 2500;
/** A drift beyond this is no clock but a jump (a block skipped, a host that stalled). */
const DRIFT_MOST = 0.05;

export interface NativeLoopClock {
  /** A new audition: no report counts any more. */
  reset(): void;
  /**
   * One report: the plug-in's loop, `length` seconds long, stood at `posSec` when the page
   * received the report at `atMs` on its clock.
   */
  observe(posSec: number, atMs: number, length: number): void;
  /** Where the plug-in's loop stands at `atMs` on the page clock; null before any report. */
  positionAt(atMs: number): number | null;
}

/** d as the shorter way round a loop of `length`. */
function aroundLoop(d: number, length: number): number {
  const r = wrap(d, length);
  return r > length / 2 ? r - length : r;
}

/** Whether the reports go back far enough, and are many enough, to tell a drift from the bridge's delays. */
const drifts = (points: readonly { x: number }[]) =>
  points.length >= DRIFT_MIN_REPORTS && (points[points.length - 1].x - points[0].x) * 1000 >= DRIFT_MIN_SPAN_MS;

/** The least-squares slope of `y` over `x`, held to ±DRIFT_MOST. */
function slopeOf(points: readonly { x: number; y: number }[]): number {
  const n = points.length;
  const mx = points.reduce((s, p) => s + p.x, 0) / n;
  const my = points.reduce((s, p) => s + p.y, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const p of points) {
    sxy += (p.x - mx) * (p.y - my);
    sxx += (p.x - mx) * (p.x - mx);
  }
  const slope = sxx > 0 ? sxy / sxx : 0;
  return Math.max(-DRIFT_MOST, Math.min(DRIFT_MOST, slope));
}

/**
 * The drift: the slope of the line under the least late reports. A line through all of them
 * tilts with every run of late ones, so each pass keeps the reports above the last line (the
 * less late half) and fits again.
 */
function drift(points: readonly { x: number; y: number }[]): number {
  if (!drifts(points)) return 0;
  let kept = points;
  let slope = slopeOf(kept);
  for (let pass = 0; pass < 3; pass++) {
    const mean = kept.reduce((s, p) => s + p.y - slope * p.x, 0) / kept.length;
    const above = kept.filter((p) => p.y - slope * p.x >= mean);
    if (above.length < DRIFT_MIN_REPORTS || above.length === kept.length || above[above.length - 1].x - above[0].x < DRIFT_MIN_SPAN_MS / 2000) break;
    kept = above;
    slope = slopeOf(kept);
  }
  return slope;
}

export function createNativeLoopClock(): NativeLoopClock {
  /** Each report as seconds since the first (`x`) and the loop position less that (`y`). */
  let seen: { x: number; y: number }[] = [];
  let length = 0;
  /** Times count from the first report, so that a page clock far from zero loses no precision. */
  let base = 0;
  /** The loop position is x + intercept + slope × x; null before any report. */
  let intercept: number | null = null;
  let slope = 0;
  return {
    reset() {
      seen = [];
      intercept = null;
      slope = 0;
    },
    observe(posSec, atMs, len) {
      if (!Number.isFinite(posSec) || !Number.isFinite(atMs) || !(len > 0) || !Number.isFinite(len)) return;
      length = len;
      if (intercept === null) base = atMs;
      const x = (atMs - base) / 1000;
      const raw = posSec - x;
      // Taken round the loop to the side of the line so far, so that a wrap is no jump.
      const expected = intercept === null ? raw : intercept + slope * x;
      const y = expected + aroundLoop(raw - expected, length);
      seen = seen.filter((r) => x - r.x <= DRIFT_WINDOW_MS / 1000 && r.x <= x);
      seen.push({ x, y });
      slope = drift(seen);
      const window = (drifts(seen) ? READING_WINDOW_MS : READING_WINDOW_UNTIL_DRIFT_MS) / 1000;
      intercept = Math.max(...seen.filter((r) => x - r.x <= window).map((r) => r.y - slope * r.x));
    },
    positionAt(atMs) {
      if (intercept === null || !Number.isFinite(atMs)) return null;
      const x = (atMs - base) / 1000;
      return wrap(x + intercept + slope * x, length);
    },
  };
}
