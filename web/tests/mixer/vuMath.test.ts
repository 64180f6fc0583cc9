import { describe, expect, test } from 'vitest';
import {
  blockRms,
  levelAtPointer,
  levelReadout,
  needleAngle,
  peakLit,
  positionOfRms,
  restingNeedle,
  scalePosition,
  stepNeedle,
  ZERO_VU_POSITION,
} from '../../src/ui/mixer/vuMath';

describe('the meter scale', () => {
  test.each([
    [-40, 0],
    [-20, 0],
    [3, 1],
    [9, 1],
    [-Infinity, 0],
    [NaN, 0],
  ])('%s VU sits at %s', (vu, pos) => expect(scalePosition(vu)).toBe(pos));

  test('0 VU sits at about 0.805, 31.7 degrees right of vertical', () => {
    expect(ZERO_VU_POSITION).toBeCloseTo(Math.pow(20 / 23, 1.55), 12);
    expect(ZERO_VU_POSITION).toBeCloseTo(0.805, 3);
    expect(needleAngle(ZERO_VU_POSITION)).toBeCloseTo(31.7, 1);
  });

  test('an RMS of 0.5 reads 0 VU and silence rests on the left stop', () => {
    expect(positionOfRms(0.5)).toBeCloseTo(ZERO_VU_POSITION, 5);
    expect(positionOfRms(0)).toBe(0);
  });
});

describe('reading an analyser block', () => {
  const sine = (n: number, peak: number) => Float32Array.from({ length: n }, (_, i) => peak * Math.sin((2 * Math.PI * i) / 64));

  test('the RMS is taken over the analyser own size, not the larger buffer it was read into', () => {
    const buffer = new Float32Array(2048);
    buffer.set(sine(1024, Math.SQRT1_2));
    expect(blockRms(buffer, 1024)).toBeCloseTo(0.5, 3);
  });

  test.each([
    ['no samples', 0],
    ['a negative size', -5],
  ])('%s reads as silence', (_, n) => expect(blockRms(sine(64, 1), n)).toBe(0));

  test('a size past the block is held to the block', () => expect(blockRms(sine(64, Math.SQRT1_2), 4096)).toBeCloseTo(0.5, 3));
});

describe('the needle', () => {
  const settle = (input: number, seconds: number, dt = 1 / 60) => {
    const n = restingNeedle();
    let shown = 0;
    let max = 0;
    for (let t = 0; t < seconds; t += dt) {
      shown = stepNeedle(n, input, dt, 1 + t * 1000);
      max = Math.max(max, shown);
    }
    return { n, shown, max };
  };

  test('a steady 0 VU settles at 0 VU after a small overshoot', () => {
    const { shown, max } = settle(ZERO_VU_POSITION, 2);
    expect(shown).toBeCloseTo(ZERO_VU_POSITION, 3);
    expect(max).toBeGreaterThan(ZERO_VU_POSITION);
    expect(max).toBeLessThan(ZERO_VU_POSITION + 0.1);
  });

  test('it falls back toward the left stop after the sound ends and the peak light goes out', () => {
    const { n } = settle(1, 1);
    const stopped = 5000;
    let shown = 1;
    for (let i = 1; i <= 90; i++) shown = stepNeedle(n, 0, 1 / 60, stopped + (i * 1000) / 60);
    expect(shown).toBeLessThan(0.02);
    expect(peakLit(n, stopped + 1500)).toBe(false);
  });

  test('a stalled page moves the spring by at most 50 ms', () => {
    const a = restingNeedle();
    const b = restingNeedle();
    expect(stepNeedle(a, 1, 5, 1)).toBe(stepNeedle(b, 1, 0.05, 1));
  });
});

describe('the faders', () => {
  test.each([
    [1.5, '+3.5 dB'],
    [1, '0.0 dB'],
    [0.99999, '0.0 dB'],
    [0.5, '-6.0 dB'],
    [0.0005, '\u2212\u221e dB'],
    [0, '\u2212\u221e dB'],
  ])('a level of %s reads %s', (level, text) => expect(levelReadout(level)).toBe(text));

  test.each([
    [50, 0, 100, 0.75],
    [-20, 0, 100, 0],
    [400, 0, 100, 1.5],
  ])('a pointer at %s on a rail from %s, %s wide, sets %s', (x, left, width, level) => expect(levelAtPointer(x, left, width)).toBe(level));

  test('a rail with no width sets nothing', () => {
    expect(levelAtPointer(10, 0, 0)).toBeNull();
    expect(levelAtPointer(10, 0, NaN)).toBeNull();
  });
});
