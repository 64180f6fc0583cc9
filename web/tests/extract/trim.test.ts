import { describe, expect, test } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { barButtonEnabled, barButtonSelection, barLabel, dragHandle, trimPeaks, trimReadout, TRIM_COLUMNS } from '../../src/extract/trim';

describe('the trim handles', () => {
  test.each<[string, { a: number; b: number }, number, 'a' | 'b' | undefined, { a: number; b: number }]>([
    ['a press nearer the in point moves the in point', { a: 1, b: 6 }, 2, undefined, { a: 2, b: 6 }],
    ['a press nearer the out point moves the out point', { a: 1, b: 6 }, 5, undefined, { a: 1, b: 5 }],
    ['a press halfway takes the in point', { a: 2, b: 6 }, 4, undefined, { a: 4, b: 6 }],
    ['the out point dragged left of the in point stays 0.05 s after it', { a: 3, b: 6 }, 1, 'b', { a: 3, b: 3.05 }],
    ['the in point dragged past the out point stays 0.05 s before it', { a: 3, b: 6 }, 9, 'a', { a: 5.95, b: 6 }],
    ['a press beyond the source lands on its end', { a: 1, b: 6 }, 14, undefined, { a: 1, b: 10 }],
    ['a press before the source lands on its start', { a: 1, b: 6 }, -3, undefined, { a: 0, b: 6 }],
  ])('%s', (_name, sel, t, handle, expected) => {
    const got = dragHandle(sel, t, 10, handle).sel;
    expect(got.a).toBeCloseTo(expected.a, 9);
    expect(got.b).toBeCloseTo(expected.b, 9);
  });
});

describe('the bar buttons', () => {
  // 120 BPM: 2-second bars; the in point at 3.0 s of a 10-second source.
  const sel = { a: 3, b: 9 };
  test.each([
    [1, true, 5],
    [2, true, 7],
    [4, false, 10],
    [8, false, 10],
  ])('%i bar(s) from 3.0 s: enabled %s, out point %d s', (bars, enabled, out) => {
    expect(barButtonEnabled(sel, bars, 120, 10)).toBe(enabled);
    expect(barButtonSelection(sel, bars, 120, 10)).toEqual({ a: 3, b: out });
  });

  test('a length that reaches 0.02 s past the end still counts; labels say bar or bars', () => {
    expect(barButtonEnabled({ a: 2.02, b: 3 }, 4, 120, 10)).toBe(true);
    expect(barButtonEnabled({ a: 2.03, b: 3 }, 4, 120, 10)).toBe(false);
    expect([1, 2].map(barLabel)).toEqual(['1 bar', '2 bars']);
  });

  test('the readout gives the length, the bars and the tempo', () => {
    expect(trimReadout({ a: 0.5, b: 4.5 }, 120)).toBe('4.00s · 2.00 bars @ 120 BPM');
  });
});

test('the overview has 360 columns, the loudest at 1', () => {
  const data = new Float32Array(36_000);
  data[100 * 16] = -0.5;
  data[20_000] = 0.25;
  const cols = trimPeaks(makeAudioBuffer([data], 1000));
  expect(cols).toHaveLength(TRIM_COLUMNS);
  expect(cols[16]).toBe(1);
  expect(cols[200]).toBe(0.5);
  expect(cols.filter((v) => v > 0)).toHaveLength(2);
});
