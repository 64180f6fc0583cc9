// Where a looping audition stands: plain arithmetic on seconds of the loop, which the audition's
// clock and a note played along both rest on.

/** x modulo d, never negative; 0 when either is no usable number. */
export function wrap(x: number, d: number): number {
  if (!(d > 0) || !Number.isFinite(d) || !Number.isFinite(x)) return 0;
  const r = x % d;
  return r < 0 ? r + d : r;
}

/**
 * The loop position, in seconds of the unstretched loop, of a moment on the audio clock.
 * The loop left `startPos` at clock time `startTime` and runs at `rate` loop seconds per
 * second. Before the start (a count-in, or a start held for the host's bar) the position is
 * the start position, so notes played then land where the loop will begin.
 */
export function loopPosition(startPos: number, startTime: number, now: number, rate: number, duration: number): number {
  const elapsed = Math.max(0, now - startTime);
  return wrap(startPos + (Number.isFinite(elapsed) ? elapsed : 0) * rate, duration);
}
