// The pocket and velocity lenses' pointer maths, on screen at the page's zooms.
import { describe, expect, test } from 'vitest';
import type { Onset } from '../../src/engine/types';
import { findHit, hitIdentity, isSameHit } from '../../src/views/hits';
import { nudgedMs, pocketHalfRange, pocketLabel, pocketX, pocketY } from '../../src/views/pocket';
import { velocityAt, velocityX, velocityY } from '../../src/views/velocity';
import { smallAnalysis } from '../extract/editFixture';

const dev = (ms: number) => ({ devMs: ms }) as Onset;
/** A 110-unit box drawn at `zoom`: its rectangle on screen is `zoom` times its layout size. */
const box = (zoom: number, height: number) => ({ rect: { left: 40 * zoom, top: 300 * zoom, width: 352 * zoom, height: height * zoom }, g: { rectFactor: 1, zoom } });

describe('pocket', () => {
  test.each([
    { case: 'a tight groove keeps the 15 ms floor', devs: [-10, 4, 10], half: 17.25 },
    { case: 'the widest deviation sets the range', devs: [-40, 5], half: 46 },
    { case: 'no hits', devs: [], half: 17.25 },
    { case: 'a hit without a deviation counts as on the grid', devs: [NaN, 2], half: 17.25 },
  ])('$case', ({ devs, half }) => {
    expect(pocketHalfRange(devs.map(dev))).toBeCloseTo(half, 9);
  });

  test('hits are placed by step, early above the centre line and late below', () => {
    expect(pocketX(0, 15, 720)).toBe(22.5);
    expect(pocketX(15, 15, 720)).toBe(697.5);
    expect(pocketY(-17.25, 17.25)).toBe(14);
    expect(pocketY(17.25, 17.25)).toBe(96);
    expect(pocketY(0, 17.25)).toBe(55);
  });

  // 16ths at 120 BPM: 125 ms steps, the limit is 61.25 ms either way.
  test.each([
    { case: '41 units down is one half-range later', zoom: 1, dy: 41, start: 0, want: 20 },
    { case: 'at zoom 2 it takes twice the pointer pixels', zoom: 2, dy: 82, start: 0, want: 20 },
    { case: 'at the smallest zoom half as many', zoom: 0.5, dy: 20.5, start: -5, want: 15 },
    { case: 'far upward stops just under half a step early', zoom: 1, dy: -5000, start: 0, want: -61.25 },
    { case: 'far downward stops just under half a step late', zoom: 1.5, dy: 5000, start: 30, want: 61.25 },
    { case: 'no movement keeps the start', zoom: 1, dy: 0, start: 12, want: 12 },
  ])('$case', ({ zoom, dy, start, want }) => {
    const { rect, g } = box(zoom, 110);
    expect(nudgedMs(start, dy, rect, g, 20, 0.125)).toBeCloseTo(want, 9);
  });

  test('a box of no height moves nothing', () => {
    expect(nudgedMs(7, 50, { left: 0, top: 0, width: 100, height: 0 }, { rectFactor: 1, zoom: 1 }, 20, 0.125)).toBe(7);
  });

  test('the label gives step, deviation and ticks with their signs', () => {
    expect(pocketLabel({ gridIndex: 6, devMs: -5, devTicks: -10 } as Onset)).toBe('step 6 · -5.0ms (-10 ticks)');
    expect(pocketLabel({ gridIndex: 1, devMs: 0, devTicks: 0 } as Onset)).toBe('step 1 · +0.0ms (+0 ticks)');
  });
});

describe('velocity', () => {
  // The drawing is 96 units high: base at 86, 127 at 10.
  test.each([
    { case: 'at the base', zoom: 1, y: 86, want: 1 },
    { case: 'at the top of the scale', zoom: 1, y: 10, want: 127 },
    { case: 'half way', zoom: 1, y: 48, want: 64 },
    { case: 'half way at zoom 2', zoom: 2, y: 48, want: 64 },
    { case: 'half way at zoom 0.5', zoom: 0.5, y: 48, want: 64 },
    { case: 'above the drawing', zoom: 1.3, y: -40, want: 127 },
    { case: 'below the base', zoom: 1, y: 200, want: 1 },
  ])('a pointer $case gives $want', ({ zoom, y, want }) => {
    const { rect, g } = box(zoom, 96);
    expect(velocityAt(rect.left + 10, rect.top + y * zoom, rect, g)).toBe(want);
  });

  test('a stem stands at its time along the loop and its top at its velocity', () => {
    expect(velocityX(0.5, 2, 352)).toBe(88);
    expect(velocityX(1, 0, 352)).toBe(0);
    expect(velocityY(127)).toBe(10);
    expect(velocityY(0)).toBe(86);
  });
});

describe('a hit is known by what it is, not where it sits', () => {
  const a = smallAnalysis();
  const shown = a.onsets.map((o, i) => ({ ...o, srcIdx: i }));
  const added = { ...shown[1], srcIdx: -1, addedId: 3 };

  test('after a hit before it is removed, the drag still finds its own hit', () => {
    const id = hitIdentity(shown[2]);
    expect(findHit([shown[0], shown[2], shown[3]], id)).toBe(shown[2]);
    expect(findHit([shown[0], shown[3]], id)).toBeNull();
  });

  test.each([
    { case: 'the same record', hovered: shown[2], o: shown[2], same: true },
    { case: 'a newer copy of a detected hit', hovered: shown[2], o: { ...shown[2], velocity: 3 }, same: true },
    { case: 'another detected hit', hovered: shown[2], o: shown[3], same: false },
    { case: 'an added note and a detected hit of the same index', hovered: { ...added, srcIdx: 1 }, o: shown[1], same: false },
    { case: 'a newer copy of an added note', hovered: added, o: { ...added, time: 0.2 }, same: true },
    { case: 'nothing hovered', hovered: null, o: shown[0], same: false },
  ])('$case', ({ hovered, o, same }) => {
    expect(isSameHit(hovered, o)).toBe(same);
  });
});
