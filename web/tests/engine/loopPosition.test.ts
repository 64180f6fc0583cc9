import { describe, expect, test } from 'vitest';
import { loopPosition } from '../../src/engine/loopPosition';

describe('a note lands at the loop position it was played at', () => {
  test.each([
    // [start position, start time, now, rate, loop length, expected position]
    ['at the start', 0, 10, 10, 1, 2, 0],
    ['half a second in', 0, 10, 10.5, 1, 2, 0.5],
    ['after the loop came round', 0, 10, 12.25, 1, 2, 0.25],
    ['from a start marker', 1.5, 10, 10.75, 1, 2, 0.25],
    ['at half speed', 0, 10, 11, 0.5, 2, 0.5],
    ['at double speed, wrapped', 0.5, 0, 1, 2, 2, 0.5],
    // Count-in: the loop starts in the future; notes played now land at the start position.
    ['during a count-in', 0.75, 12, 10, 1, 2, 0.75],
    // Held for the host's bar: the start time is unknown until the bar arrives.
    ['while waiting for the host bar', 0.75, Infinity, 10, 1, 2, 0.75],
  ])('%s', (_name, startPos, startTime, now, rate, duration, want) => {
    expect(loopPosition(startPos, startTime, now, rate, duration)).toBeCloseTo(want, 9);
  });

  test('without a usable loop length the position is the loop start', () => {
    expect(loopPosition(0.5, 0, 1, 1, 0)).toBe(0);
    expect(loopPosition(0.5, 0, 1, 1, NaN)).toBe(0);
  });
});
