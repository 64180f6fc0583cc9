// A report of where the plug-in's loop stands is placed at the moment the plug-in stamped it,
// carried onto the page clock, and never after the page received it.
import { describe, expect, test } from 'vitest';
import { reportTime, STAMP_OLDEST_MS, STAMP_ROUNDING_MS } from '../../src/shell/nativeEvents';

describe('when a report of the plug-in\u2019s loop was true', () => {
  const ORIGIN = 1_700_000_000_000.25;
  const RECEIVED = 90_000;
  test.each([
    { what: 'stamped 23 ms before it arrived', stamp: ORIGIN + RECEIVED - 23, at: RECEIVED - 23 },
    { what: 'stamped as it arrived', stamp: ORIGIN + RECEIVED, at: RECEIVED },
    { what: 'held up for as long as a busy page may be', stamp: ORIGIN + RECEIVED - STAMP_OLDEST_MS, at: RECEIVED - STAMP_OLDEST_MS },
    { what: 'a moment past its arrival, the clocks\u2019 rounding: the arrival', stamp: ORIGIN + RECEIVED + STAMP_ROUNDING_MS, at: RECEIVED },
    { what: 'well past its arrival, clocks that disagree: the arrival', stamp: ORIGIN + RECEIVED + 40, at: RECEIVED },
    { what: 'older than any bridge is slow, clocks that disagree: the arrival', stamp: ORIGIN + RECEIVED - STAMP_OLDEST_MS - 1, at: RECEIVED },
    { what: 'without a stamp: the arrival', stamp: undefined, at: RECEIVED },
    { what: 'a stamp that is no number: the arrival', stamp: NaN, at: RECEIVED },
  ])('$what', ({ stamp, at }) => {
    expect(reportTime(stamp, RECEIVED, ORIGIN)).toBeCloseTo(at, 6);
  });

  test('a page clock without an origin takes the arrival', () => {
    expect(reportTime(ORIGIN + RECEIVED - 23, RECEIVED, NaN)).toBe(RECEIVED);
  });
});
