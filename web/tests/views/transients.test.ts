// The Transients view's maths: grid lines, where a click sets the audition start, when a
// press becomes a velocity drag (under the page's zoom), the hover label and Delete.
import { describe, expect, test } from 'vitest';
import type { Onset } from '../../src/engine/types';
import { createDeleteKeys } from '../../src/views/deleteKeys';
import { deletionOrder, gridLines, hitLabel, isTypingTarget, pointerUnits, startAt, timeX, velocityDragStep } from '../../src/views/transients';
import { smallAnalysis } from '../extract/editFixture';

// 2 s, sixteenths of 0.125 s: one bar of 16 steps, a line every 45 units.
const grid = { gridPhase: 0, stepSec: 0.125, steps: 16, gridDiv: 4, duration: 2 };

describe('grid lines', () => {
  test('a bar of sixteenths: bar line, beat lines every fourth, steps between, the last at the end', () => {
    const lines = gridLines(grid);
    expect(lines).toHaveLength(17);
    expect(lines[0]).toEqual({ x: 0, kind: 'bar' });
    expect(lines[1]).toEqual({ x: 45, kind: 'step' });
    expect(lines[4]).toEqual({ x: 180, kind: 'beat' });
    expect(lines[16]).toEqual({ x: 720, kind: 'bar' });
  });

  test.each([
    { case: 'a phase before the start skips the lines left of 0', a: { ...grid, gridPhase: -0.05 }, first: 0.075 },
    { case: 'the list stops at the first line past the duration', a: { ...grid, duration: 1.01 }, last: 1 },
  ])('$case', ({ a, first, last }) => {
    const lines = gridLines(a);
    if (first !== undefined) expect(lines[0].x).toBeCloseTo(timeX(first, a.duration), 9);
    if (last !== undefined) expect(lines[lines.length - 1].x).toBeCloseTo(timeX(last, a.duration), 9);
  });

  test.each([
    { case: 'zero duration', a: { ...grid, duration: 0 } },
    { case: 'zero step', a: { ...grid, stepSec: 0 } },
    { case: 'a phase that is no number', a: { ...grid, gridPhase: NaN } },
  ])('$case draws no lines and no NaN', ({ a }) => {
    expect(gridLines(a)).toEqual([]);
    expect(timeX(1, a.duration)).not.toBeNaN();
  });
});

describe('where a click sets the audition start', () => {
  const lines = gridLines(grid);
  test.each([
    { case: '5 units right of a line lands on it', x: 95, want: 0.25 },
    { case: '5 units left of a line lands on it', x: 85, want: 0.25 },
    { case: 'half way between lines stays where it is', x: 112.5, want: 0.3125 },
    { case: 'within 8 units of the left edge is the top', x: 7, want: 0 },
  ])('$case', ({ x, want }) => {
    expect(startAt(x, lines, 2)).toBeCloseTo(want, 9);
  });

  test('with no line near, a click 4 units in goes to the top and 20 units in stays', () => {
    expect(startAt(4, [], 2)).toBe(0);
    expect(startAt(20, [], 2)).toBeCloseTo((20 / 720) * 2, 9);
  });

  test.each([1, 0.5, 2, 3])('at page zoom %d the pointer lands on the same unit', (zoom) => {
    // A box 600 design pixels wide at 20, 30 drawn at `zoom`.
    const rect = { left: 20 * zoom, top: 30 * zoom, width: 600 * zoom, height: 122 * zoom };
    expect(pointerUnits(rect.left + 150 * zoom, rect.top + 5, rect, { rectFactor: 1, zoom })).toBeCloseTo(180, 9);
  });
});

describe('a press on a hit becomes a velocity drag only past the threshold', () => {
  const start = { startY: 500, startVelocity: 100, armed: false };
  test.each([
    { case: '2 pixels up changes nothing', zoom: 1, dy: 2, want: null },
    { case: '4 pixels up from 100 gives 104', zoom: 1, dy: 4, want: 104 },
    { case: '4 pixels down from 100 gives 96', zoom: 1, dy: -4, want: 96 },
    { case: 'at zoom 2, 4 pointer pixels are 2 page pixels: nothing', zoom: 2, dy: 4, want: null },
    { case: 'at zoom 2, 8 pointer pixels give 104', zoom: 2, dy: 8, want: 104 },
    { case: 'at zoom 0.5, 2 pointer pixels are 4 page pixels', zoom: 0.5, dy: 2, want: 104 },
    { case: 'far up stops at 127', zoom: 1, dy: 400, want: 127 },
    { case: 'far down stops at 1', zoom: 1, dy: -400, want: 1 },
  ])('$case', ({ zoom, dy, want }) => {
    expect(velocityDragStep(start, 500 - dy, { rectFactor: 1, zoom }).velocity).toBe(want);
  });

  test('once past the threshold, coming back within it still sets the velocity', () => {
    const g = { rectFactor: 1, zoom: 1 };
    const first = velocityDragStep(start, 490, g);
    expect(first.drag.armed).toBe(true);
    expect(velocityDragStep(first.drag, 499, g).velocity).toBe(101);
  });
});

describe('the hover label', () => {
  const [kick, , layered] = smallAnalysis().onsets;
  test.each([
    { case: 'one voice, on the grid', o: { ...kick, devMs: 0 }, pin: undefined, want: 'KICK · vel 100 · +0.0ms' },
    { case: 'a layered hit', o: layered, pin: undefined, want: 'SNARE+HAT · vel 110 · +0.0ms' },
    { case: 'a pinned hit, early', o: { ...kick, devMs: -3.25 }, pin: 'low' as const, want: 'KICK (pinned) · vel 100 · -3.3ms' },
  ])('$case', ({ o, pin, want }) => {
    expect(hitLabel(o as Onset, pin)).toBe(want);
  });
});

describe('Delete', () => {
  test('removes the selected hits from the highest index down, else the hovered hit', () => {
    expect(deletionOrder(new Set([2, 7, 4]), 1)).toEqual([7, 4, 2]);
    expect(deletionOrder(new Set(), 3)).toEqual([3]);
    expect(deletionOrder(new Set(), null)).toEqual([]);
  });

  test.each([
    { tag: 'INPUT', typing: true },
    { tag: 'SELECT', typing: true },
    { tag: 'TEXTAREA', typing: true },
    { tag: 'BUTTON', typing: false },
    { tag: undefined, typing: false },
  ])('a key typed into $tag belongs to it: $typing', ({ tag, typing }) => {
    expect(isTypingTarget(tag ? ({ tagName: tag } as unknown as EventTarget) : null)).toBe(typing);
  });

  test('one press deletes in one place: the view that selected last owns it and the other lets its selection go', () => {
    const keys = createDeleteKeys();
    const lost: string[] = [];
    keys.take('transients', () => lost.push('transients'));
    expect(keys.owns('transients', true)).toBe(true);
    keys.take('midi', () => lost.push('midi'));
    expect(lost).toEqual(['transients']);
    expect(keys.owns('transients', true)).toBe(false);
    expect(keys.owns('midi', true)).toBe(true);
    // A hovered hit elsewhere does not take the key from a selection.
    expect(keys.owns('transients', false)).toBe(false);
    keys.release('transients');
    expect(keys.owns('midi', true)).toBe(true);
    keys.release('midi');
    expect(keys.owns('transients', false)).toBe(true);
  });
});
