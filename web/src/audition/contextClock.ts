// The audio context's time at this moment. `currentTime` moves once per block the engine
// renders, every 10 to 20 ms in the engines the page meets, so a note written by it lands
// anywhere within a block; the output timestamp that should say more is off in WebKitGTK
// (its page-clock half runs at another rate). Each reading of `currentTime` is late by how long
// ago its block began and never early, so the least late of the recent readings, carried on by
// the page clock, tells the time to within a millisecond or two.
import type { AudioContextLike } from './audioGraph';

/** Readings this old no longer count: enough for dozens of frames, short against any drift between the clocks. */
export const CONTEXT_READINGS_MS = 1000;
/** The estimate never runs further than this ahead of `currentTime` (a suspended context stands still). */
export const CONTEXT_LEAD_MOST_SEC = 0.05;

/** A reader of a context's time at this moment; `now` is the page clock in milliseconds. */
export function createContextClock(now: () => number): (c: AudioContextLike) => number {
  let context: AudioContextLike | null = null;
  let seen: { at: number; offset: number }[] = [];
  return (c) => {
    const t = c.currentTime;
    const at = now();
    if (c !== context || !Number.isFinite(at)) {
      context = c;
      seen = [];
    }
    if (!Number.isFinite(at)) return t;
    seen = seen.filter((r) => at - r.at <= CONTEXT_READINGS_MS && r.at <= at);
    seen.push({ at, offset: t - at / 1000 });
    const best = Math.max(...seen.map((r) => r.offset));
    return Math.min(Math.max(at / 1000 + best, t), t + CONTEXT_LEAD_MOST_SEC);
  };
}
