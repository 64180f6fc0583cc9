import { describe, expect, test } from 'vitest';
import {
  ALL_VOICES,
  DETECTED_VOICES,
  EXTRA_VOICE_LABELS,
  EXTRA_VOICE_NOTES,
  EXTRA_VOICES,
  LANE_LABELS,
  LANE_ORDER,
  VOICE_TONE,
  deviationColor,
  laneColor,
  round,
  toneColor,
} from '../../src/engine/voices';

describe('tone ramp', () => {
  test.each([
    [-0.5, 'rgb(224,83,59)'],
    [0, 'rgb(224,83,59)'],
    [0.34, 'rgb(224,164,59)'],
    [0.5, 'rgb(164,171,59)'],
    [0.64, 'rgb(111,178,59)'],
    [1, 'rgb(59,160,224)'],
    [7, 'rgb(59,160,224)'],
    [Number.NaN, 'rgb(59,160,224)'],
  ])('position %s paints %s', (pos, colour) => {
    expect(toneColor(pos)).toBe(colour);
  });

  test('a point between two stops mixes them linearly, each channel rounded half up', () => {
    // 0.17 lies halfway between the first two stops: green is (83 + 164) / 2 = 123.5.
    expect(toneColor(0.17)).toBe('rgb(224,124,59)');
  });

  test.each([
    [-45, toneColor(0)],
    [-30, toneColor(0)],
    [0, toneColor(0.34)],
    [15, toneColor(0.51)],
    [30, toneColor(0.68)],
    [90, toneColor(0.68)],
  ])('a deviation of %s ms paints its ramp position', (ms, colour) => {
    expect(deviationColor(ms)).toBe(colour);
  });
});

describe('lanes', () => {
  test.each([
    ['low', '#e05f3b'],
    ['clap', '#c9a83b'],
    ['pedal', '#42a3c9'],
    ['ftom', '#e0873b'],
    ['cowbell', '#9b6be0'],
    ['ride', '#58aa84'],
    ['snaer', '#58aa84'],
    ['toString', '#58aa84'],
  ])('lane colour of %s is %s', (voice, colour) => {
    expect(laneColor(voice)).toBe(colour);
  });

  test('every voice appears exactly once in the lane order and in all voices', () => {
    expect([...LANE_ORDER].sort()).toEqual([...ALL_VOICES].sort());
    expect(new Set(LANE_ORDER).size).toBe(16);
    expect(ALL_VOICES.slice(0, 9)).toEqual(DETECTED_VOICES);
    expect(ALL_VOICES.slice(9)).toEqual(EXTRA_VOICES);
  });

  test('every voice has a label and a tone position; extra voices have notes', () => {
    for (const v of ALL_VOICES) {
      expect(LANE_LABELS[v]).toMatch(/^[A-Z ]+$/);
      expect(VOICE_TONE[v]).toBeGreaterThan(0);
      expect(VOICE_TONE[v]).toBeLessThan(1);
    }
    for (const v of EXTRA_VOICES) {
      expect(LANE_LABELS[v]).toBe(EXTRA_VOICE_LABELS[v]);
      expect(EXTRA_VOICE_NOTES[v]).toBeGreaterThanOrEqual(35);
    }
  });
});

test.each([
  [0.5, 1],
  [-0.5, 0],
  [-1.5, -1],
  [2.4999, 2],
  [-2.5, -2],
])('round(%s) is %s (half up, also below zero)', (x, r) => {
  expect(round(x)).toBe(r);
});
