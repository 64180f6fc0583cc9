// Where the loop the plug-in plays stands, on the page's own clock. The page hears that an
// armed loop started only at the state push after the host's bar (up to a tenth of a second
// later), and its audio context runs on another clock that moves in steps, so neither tells
// where a note played along belongs. The plug-in reports where its loop stands with every state
// push; each report reaches the page late by the bridge's delay and never early, so the least
// late of the recent reports, carried on by the page clock, says where the loop stands now.
import { wrap } from './transport';

/** Reports this old no longer count: long enough to hold a few quick ones, short enough to follow a drift. */
export const READING_WINDOW_MS = 2000;

export interface NativeLoopClock {
  /** A new audition: no report counts any more. */
  reset(): void;
  /**
   * One report: the plug-in's loop, `length` seconds long, stood at `posSec` when the page
   * received the report at `atMs` on its clock.
   */
  observe(posSec: number, atMs: number, length: number): void;
  /** Where the plug-in's loop stands at `nowMs` on the page clock; null before any report. */
  positionAt(nowMs: number): number | null;
}

/** x − y as the shorter way round a loop of `length`. */
function aroundLoop(d: number, length: number): number {
  const r = wrap(d, length);
  return r > length / 2 ? r - length : r;
}

export function createNativeLoopClock(): NativeLoopClock {
  let seen: { at: number; offset: number }[] = [];
  let length = 0;
  /** Times count from the first report, so that a page clock far from zero loses no precision. */
  let base = 0;
  /** The loop position less the page clock, in seconds, of the least late recent report. */
  let best: number | null = null;
  return {
    reset() {
      seen = [];
      best = null;
    },
    observe(posSec, atMs, len) {
      if (!Number.isFinite(posSec) || !Number.isFinite(atMs) || !(len > 0) || !Number.isFinite(len)) return;
      length = len;
      if (best === null) base = atMs;
      const raw = posSec - (atMs - base) / 1000;
      // Taken round the loop to the side of the reports before, so that a wrap is no jump.
      const offset = best === null ? raw : best + aroundLoop(raw - best, length);
      seen = seen.filter((r) => atMs - r.at <= READING_WINDOW_MS && r.at <= atMs);
      seen.push({ at: atMs, offset });
      best = Math.max(...seen.map((r) => r.offset));
    },
    positionAt(nowMs) {
      return best === null || !Number.isFinite(nowMs) ? null : wrap((nowMs - base) / 1000 + best, length);
    },
  };
}
