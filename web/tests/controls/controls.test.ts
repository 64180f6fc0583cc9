import { describe, expect, test } from 'vitest';
import {
  arcPath,
  dragLevel,
  faderKeyLevel,
  keyValue,
  knobDragValue,
  ledSegments,
  levelFromPosition,
  levelReadout,
  positionFromLevel,
  segmentZone,
  snapLevel,
  ampToDb,
} from '../../src/ui/controls/controlMath';
import { designDelta, fractionIn } from '../../src/shell/pointerGeometry';

describe('pointer conversion under page zoom', () => {
  // An element laid out at 100..300 design pixels under a zoom of 0.5: on screen it spans 50..150.
  const unzoomedRect = { left: 100, top: 20, width: 200, height: 10 };
  const zoomedRect = { left: 50, top: 10, width: 100, height: 5 };
  test.each([
    ['Chromium (rectangles zoomed)', zoomedRect, 1],
    ['WebKit (rectangles unzoomed)', unzoomedRect, 0.5],
  ])('%s: a pointer three quarters across reads 0.75', (_, rect, rectFactor) => {
    const g = { rectFactor, zoom: 0.5 };
    expect(fractionIn(125, 12.5, rect, g)).toEqual({ x: 0.75, y: 0.5 });
    expect(fractionIn(50, 10, rect, g)).toEqual({ x: 0, y: 0 });
  });

  test('at zoom 1 the rectangle is taken as it is, and a zero-size element reads 0', () => {
    const r = { left: 10, top: 0, width: 40, height: 4 };
    expect(fractionIn(20, 1, r, { rectFactor: 1, zoom: 1 })).toEqual({ x: 0.25, y: 0.25 });
    expect(fractionIn(20, 1, { left: 0, top: 0, width: 0, height: 0 }, { rectFactor: 2, zoom: 2 })).toEqual({ x: 0, y: 0 });
  });

  test('movements are measured in design pixels in both engines', () => {
    expect(designDelta(50, { rectFactor: 0.5, zoom: 0.5 })).toBe(100);
    expect(designDelta(50, { rectFactor: 1, zoom: 0.5 })).toBe(100);
  });
});

describe('knob', () => {
  test('100 px upward from 0.3 gives 0.8, a quarter of that with Shift, and stays in range', () => {
    expect(knobDragValue(0.3, 100, false)).toBeCloseTo(0.8, 12);
    expect(knobDragValue(0.3, 100, true)).toBeCloseTo(0.425, 12);
    expect(knobDragValue(0.9, 100, false)).toBe(1);
    expect(knobDragValue(0.1, -100, false)).toBe(0);
  });

  test('arcs: the large-arc flag beyond 180 degrees, clockwise sweep, two decimals', () => {
    expect(arcPath(135, 405)).toBe('M 9.98 34.02 A 17 17 0 1 1 34.02 34.02');
    expect(arcPath(135, 270)).toMatch(/ A 17 17 0 0 1 22 5$/);
  });
});

describe('keys on a slider or knob', () => {
  test.each([
    ['ArrowRight', false, 0.5, 0.51],
    ['ArrowUp', true, 0.5, 0.6],
    ['ArrowLeft', false, 0.005, 0],
    ['ArrowDown', true, 0.5, 0.4],
    ['PageUp', false, 0.95, 1],
    ['PageDown', false, 0.5, 0.4],
    ['Home', false, 0.7, 0],
    ['End', false, 0.2, 1],
    ['a', false, 0.5, null],
    ['Tab', false, 0.5, null],
  ])('%s (Shift %s) from %s gives %s', (key, shift, from, to) => {
    const v = keyValue(from, key, shift);
    if (to === null) expect(v).toBeNull();
    else expect(v).toBeCloseTo(to, 12);
  });
});

describe('pad level scale', () => {
  test('position and level convert both ways; silence sits at 0', () => {
    expect(positionFromLevel(0)).toBeCloseTo(48 / 54, 12);
    expect(positionFromLevel(-Infinity)).toBe(0);
    expect(positionFromLevel(20)).toBe(1);
    expect(levelFromPosition(0.004)).toBe(-Infinity);
    expect(levelFromPosition(1)).toBe(6);
  });

  test.each([
    [0.3, 0],
    [-0.6, 0],
    [-7.3, -7.5],
    [2.2, 2],
    [-0.7, -0.5],
  ])('%s dB snaps to %s dB', (db, snapped) => {
    expect(snapLevel(db)).toBe(snapped);
  });

  test('a click at the far left is silent; a fine drag keeps tenths', () => {
    expect(dragLevel(0, false)).toBe(-Infinity);
    expect(dragLevel(positionFromLevel(-7.33), true)).toBe(-7.3);
  });

  test.each([
    [-47.5, 'ArrowDown', false, -Infinity],
    [-Infinity, 'ArrowUp', false, -47.5],
    [5, 'ArrowUp', true, 6],
    [0, 'ArrowLeft', true, -3],
    [0, 'Enter', false, null],
  ])('from %s dB, %s (shift %s) gives %s', (from, key, shift, to) => {
    expect(faderKeyLevel(from, key, shift)).toBe(to);
  });

  test('segments: 21 green, 3 yellow, 3 red; lit up to the level and at the hold', () => {
    const zones = Array.from({ length: 27 }, (_, i) => segmentZone(i)).join('');
    expect(zones).toBe('g'.repeat(21) + 'yyy' + 'rrr');
    const segs = ledSegments(-0.9, -Infinity);
    expect(segs.filter((s) => s.on).length).toBe(24);
    const hold = ledSegments(-Infinity, 0);
    expect(hold.map((s, i) => (s.on ? i : -1)).filter((i) => i >= 0)).toEqual([23]);
  });

  test('readouts and amplitudes', () => {
    expect([levelReadout(-Infinity), levelReadout(0), levelReadout(2.25), levelReadout(-7.5)]).toEqual(['\u2212\u221e', '0.0', '+2.3', '-7.5']);
    expect(ampToDb(1)).toBe(0);
    expect(ampToDb(0)).toBe(-Infinity);
  });
});
