// Keeps the page's position clock on the loop the plug-in plays. The page starts its clock when
// it hears that the plug-in started (up to a status push, a tenth of a second, after the host's
// bar) and a note written then would land that much early. The plug-in reports where its loop
// stands with every state push; each report reaches the page late by the bridge's delay and
// never early, so the largest recent difference between a report and the page's clock is the
// truest, and the clock moves by it.
import { wrap } from './transport';

/** Reports this old no longer count: long enough to hold a few quick ones, short enough to follow a drift. */
export const READING_WINDOW_MS = 2000;
/** A difference below this leaves the clock alone: the playhead does not twitch for nothing. */
export const CLOCK_TOLERANCE_SEC = 0.001;

/**
 * How far the plug-in is ahead of the page's clock, in seconds of the unstretched loop, as the
 * shorter way round the loop: a second of the stretched loop is `rate` seconds of the loop.
 */
export function loopOffset(nativeSec: number, rate: number, pagePosition: number, duration: number): number {
  if (!(duration > 0)) return 0;
  const d = wrap(nativeSec * rate - pagePosition, duration);
  return d > duration / 2 ? d - duration : d;
}

export interface NativeClockSync {
  /** A new audition: no report counts any more. */
  reset(): void;
  /**
   * One report, as its offset from the page's clock (`loopOffset`) and when it arrived (ms).
   * Answers how far to move the page's clock; 0 when it is close enough.
   */
  observe(offset: number, atMs: number): number;
}

export function createNativeClockSync(): NativeClockSync {
  let seen: { offset: number; at: number }[] = [];
  return {
    reset() {
      seen = [];
    },
    observe(offset, atMs) {
      if (!Number.isFinite(offset) || !Number.isFinite(atMs)) return 0;
      seen = seen.filter((r) => atMs - r.at <= READING_WINDOW_MS && r.at <= atMs);
      seen.push({ offset, at: atMs });
      const best = Math.max(...seen.map((r) => r.offset));
      if (Math.abs(best) < CLOCK_TOLERANCE_SEC) return 0;
      // The clock moves by `best`: the reports kept are measured against the moved clock from now on.
      for (const r of seen) r.offset -= best;
      return best;
    },
  };
}
