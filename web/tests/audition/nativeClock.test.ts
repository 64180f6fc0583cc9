// Where the plug-in's loop stands, on the page clock: reports arrive late by varying amounts and
// never early, so the least late of the recent ones says where the loop is.
import { describe, expect, test } from 'vitest';
import { createNativeLoopClock, READING_WINDOW_MS } from '../../src/audition/nativeClock';

/** A plug-in whose 2-second loop stood at 0 at page time `startMs`; each report reaches the page `late` ms after it was made. */
function reports(startMs: number, late: number[], everyMs = 100, length = 2) {
  const clock = createNativeLoopClock();
  late.forEach((l, i) => {
    const at = startMs + 100 + i * everyMs;
    clock.observe(((at - l - startMs) / 1000) % length, at, length);
  });
  return clock;
}

describe('where the plug-in\u2019s loop stands', () => {
  test('nowhere before its first report', () => {
    expect(createNativeLoopClock().positionAt(1000)).toBeNull();
  });

  test('as the least late report says, carried on by the page clock', () => {
    const clock = reports(1000, [30, 12, 45, 4, 20]);
    // 1.25 s after the start, to within the 4 ms of the least late report
    expect(clock.positionAt(2250)).toBeCloseTo(1.25 - 0.004, 9);
  });

  test('across the loop\u2019s end, with reports on both sides of it', () => {
    const clock = reports(0, [10, 3, 8, 6, 9, 2, 7], 300);
    // reports at 0.1 ... 1.9 s, the last past the end; 2.15 s from the start is 0.15 s into the loop
    expect(clock.positionAt(2150)).toBeCloseTo(0.15 - 0.002, 9);
  });

  test('a report held up by a busy page changes nothing', () => {
    const steady = reports(0, [3, 3, 3]);
    const held = reports(0, [3, 3, 90, 3]);
    expect(held.positionAt(900)).toBeCloseTo(steady.positionAt(900)!, 12);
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
    const clock = reports(0, [1]);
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
