// The page's clock kept on the plug-in's loop: reports arrive late by varying amounts and never
// early, so the clock follows the least late of the recent ones.
import { describe, expect, test } from 'vitest';
import { createNativeClockSync, loopOffset, READING_WINDOW_MS } from '../../src/audition/nativeClock';

describe('how far the plug-in is ahead of the page', () => {
  test.each([
    { what: 'ahead', nativeSec: 1.0, rate: 1, page: 0.9, duration: 2, offset: 0.1 },
    { what: 'behind', nativeSec: 0.9, rate: 1, page: 1.0, duration: 2, offset: -0.1 },
    { what: 'ahead across the loop\u2019s end', nativeSec: 0.05, rate: 1, page: 1.95, duration: 2, offset: 0.1 },
    { what: 'behind across the loop\u2019s end', nativeSec: 1.95, rate: 1, page: 0.05, duration: 2, offset: -0.1 },
    // the plug-in plays the loop stretched to half its length: 0.5 s of it is 1 s of the loop
    { what: 'at twice the tempo', nativeSec: 0.5, rate: 2, page: 0.9, duration: 2, offset: 0.1 },
    { what: 'with no loop', nativeSec: 0.5, rate: 1, page: 0.2, duration: 0, offset: 0 },
  ])('$what: $offset', ({ nativeSec, rate, page, duration, offset }) => {
    expect(loopOffset(nativeSec, rate, page, duration)).toBeCloseTo(offset, 12);
  });
});

describe('following the plug-in', () => {
  /** Reports of a plug-in 80 ms ahead of the page's clock, each arriving this many ms late, 100 ms apart. */
  function follow(lateMs: number[], aheadSec = 0.08) {
    const sync = createNativeClockSync();
    let moved = 0;
    const moves: number[] = [];
    lateMs.forEach((late, i) => {
      const m = sync.observe(aheadSec - moved - late / 1000, i * 100);
      moved += m;
      moves.push(m);
    });
    return { moved, moves };
  }

  test('the clock moves to the least late report', () => {
    const { moved } = follow([30, 12, 45, 4, 20]);
    expect(moved).toBeCloseTo(0.08 - 0.004, 9);
  });

  test('a report held up by a busy page moves nothing back', () => {
    const { moves } = follow([3, 3, 90, 3]);
    expect(moves.slice(1)).toEqual([0, 0, 0]);
  });

  test('a difference under a millisecond leaves the clock alone', () => {
    expect(follow([0], 0.0006).moves).toEqual([0]);
  });

  test('an old report no longer counts, so the clock follows a plug-in that fell behind', () => {
    const sync = createNativeClockSync();
    expect(sync.observe(0.02, 0)).toBeCloseTo(0.02, 12);
    // the plug-in lost a block: it is now 10 ms behind where it was
    expect(sync.observe(-0.01, 100)).toBe(0);
    expect(sync.observe(-0.01, READING_WINDOW_MS + 1)).toBeCloseTo(-0.01, 12);
  });

  test('a new audition forgets the reports of the last', () => {
    const sync = createNativeClockSync();
    sync.observe(0.05, 0);
    sync.reset();
    expect(sync.observe(-0.03, 100)).toBeCloseTo(-0.03, 12);
  });

  test('a report that is no number moves nothing', () => {
    expect(createNativeClockSync().observe(NaN, 0)).toBe(0);
  });
});
