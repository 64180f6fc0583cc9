// Where the plug-in's loop stands, on the page clock: reports arrive late by varying amounts and
// never early, so the line under the least late of the recent ones says where the loop is; a
// host clock that runs apart from the page's tilts that line.
import { describe, expect, test } from 'vitest';
import { createNativeLoopClock, READING_WINDOW_MS } from '../../src/audition/nativeClock';

/**
 * A plug-in whose loop (`length` s) stood at 0 at page time `startMs` and runs at `rate` loop
 * seconds per page second; a report every `everyMs` from 100 ms on, each reaching the page
 * `late[i]` ms after it was made.
 */
function reports(late: number[], { startMs = 1000, everyMs = 100, length = 2, rate = 1 } = {}) {
  const clock = createNativeLoopClock();
  const truth = (atMs: number) => (((atMs - startMs) / 1000) * rate) % length;
  late.forEach((l, i) => {
    const at = startMs + 100 + i * everyMs;
    clock.observe(truth(at - l), at, length);
  });
  return { clock, truth };
}

const apart = (a: number, b: number, length = 2) => {
  const d = Math.abs(a - b) % length;
  return Math.min(d, length - d);
};

describe('where the plug-in\u2019s loop stands', () => {
  test('nowhere before its first report', () => {
    expect(createNativeLoopClock().positionAt(1000)).toBeNull();
  });

  test('as the least late report says, carried on by the page clock', () => {
    const { clock } = reports([30, 12, 45, 4, 20]);
    // 1.25 s after the start, to within the 4 ms of the least late report
    expect(clock.positionAt(2250)).toBeCloseTo(1.25 - 0.004, 9);
  });

  test('across the loop\u2019s end, with reports on both sides of it', () => {
    const { clock, truth } = reports([10, 3, 8, 6, 9, 2, 7], { startMs: 0, everyMs: 300 });
    // reports at 0.1 ... 1.9 s, the last past the end; 2.15 s from the start is 0.15 s into the loop
    expect(apart(clock.positionAt(2150)!, truth(2150))).toBeLessThan(0.004);
  });

  test('a report held up by a busy page changes nothing', () => {
    const steady = reports([3, 3, 3]).clock;
    const held = reports([3, 3, 90, 3]).clock;
    expect(held.positionAt(1900)).toBeCloseTo(steady.positionAt(1900)!, 12);
  });

  test.each([
    { what: 'a host clock 1 % slow (a dummy device on a busy machine)', rate: 0.99 },
    { what: 'a host clock 1 % fast', rate: 1.01 },
    { what: 'clocks that agree', rate: 1 },
  ])('$what is followed to within 3 ms after three seconds of reports and 2 ms after five, however late they come', ({ rate }) => {
    let seed = 3;
    const late = Array.from({ length: 80 }, (_, i) => (i % 9 === 4 ? 0 : (seed = (seed * 69069 + 7) % 997) % 40));
    // Read 50 ms after the 30th, 50th and 80th report.
    for (const [n, within] of [[30, 0.003], [50, 0.002], [80, 0.002]]) {
      const { clock, truth } = reports(late.slice(0, n), { rate, length: 7.5 });
      const at = 1000 + 100 + (n - 1) * 100 + 50;
      expect(apart(clock.positionAt(at)!, truth(at), 7.5), `after ${n} reports`).toBeLessThan(within);
    }
  });

  test('once the reports from before it are old, a plug-in that fell behind (a block skipped) is followed', () => {
    const clock = createNativeLoopClock();
    clock.observe(0.5, 1000, 2);
    // from here on the plug-in is 10 ms behind where it was
    clock.observe(0.59, 1100, 2);
    expect(clock.positionAt(1100)).toBeCloseTo(0.6, 12);
    clock.observe(0.59 + READING_WINDOW_MS / 1000, 1100 + READING_WINDOW_MS, 2);
    expect(clock.positionAt(1100 + READING_WINDOW_MS)).toBeCloseTo((0.59 + READING_WINDOW_MS / 1000) % 2, 9);
  });

  test('a new audition forgets the reports of the last', () => {
    const { clock } = reports([1]);
    clock.reset();
    expect(clock.positionAt(500)).toBeNull();
    clock.observe(1.5, 600, 2);
    expect(clock.positionAt(700)).toBeCloseTo(1.6, 12);
  });

  test.each([
    { what: 'a position that is no number', pos: NaN, at: 0, length: 2 },
    { what: 'a time that is no number', pos: 0.5, at: NaN, length: 2 },
    { what: 'a loop of no length', pos: 0.5, at: 0, length: 0 },
  ])('$what counts for nothing', ({ pos, at, length }) => {
    const clock = createNativeLoopClock();
    clock.observe(pos, at, length);
    expect(clock.positionAt(100)).toBeNull();
  });
});
