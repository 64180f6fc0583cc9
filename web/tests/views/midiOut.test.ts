// The MIDI Out editor's lanes, geometry and drags.
import { describe, expect, test } from 'vitest';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import type { Onset } from '../../src/engine/types';
import {
  dragMoves,
  draggedNotes,
  dragStarted,
  laneAt,
  laneGeometry,
  midiFitHeight,
  lassoKeys,
  noteBoxes,
  shownLanes,
  timeAxis,
  timeToX,
} from '../../src/views/midiOut';
import { smallAnalysis } from '../extract/editFixture';

const map = (id: string) => EXPORT_MAPS.find((m) => m.id === id)!;
const a = smallAnalysis();
const shown = a.onsets.map((o, i) => ({ ...o, srcIdx: i }));

describe('lanes', () => {
  test('the groove template shows one lane named after its kick, 84 high or the fit height up to 140', () => {
    const lanes = shownLanes(map('template'), 'full', false, shown);
    expect(lanes).toEqual([{ key: 'all', label: map('template').laneNames.low + ' 37' }]);
    expect(laneGeometry(1, true).height).toBe(84);
    expect(laneGeometry(1, true, 120).height).toBe(120);
    expect(laneGeometry(1, true, 200).height).toBe(140);
  });

  test.each([
    { case: 'fold with kick, snare, hat and a crash', kit: 'full' as const, fold: true, extra: ['crash'], want: ['crash', 'high', 'mid', 'low'] },
    { case: 'groove kit mode', kit: 'groove' as const, fold: false, extra: [], want: ['high', 'mid', 'low'] },
    { case: 'fold and no hits', kit: 'full' as const, fold: true, extra: null, want: ['high', 'mid', 'low'] },
  ])('$case', ({ kit, fold, extra, want }) => {
    const hits = extra === null ? [] : [...shown, ...extra.map((v) => ({ ...shown[0], band: v, voices: [v] }) as Onset)];
    expect(shownLanes(map('gm'), kit, fold, hits).map((l) => l.key)).toEqual(want);
  });

  test('a fit height of 150 with 16 lanes gives 11-unit lanes and a 186-unit drawing', () => {
    expect(shownLanes(map('gm'), 'full', false, shown)).toHaveLength(16);
    expect(laneGeometry(16, false, 150)).toEqual({ laneH: 11, height: 186, pitch: 11 });
  });

  test.each([
    { case: 'a well not yet measured gives no fit', well: 0, zoom: 1, want: undefined },
    { case: 'a 234-pixel well at zoom 1 leaves 2 pixels spare', well: 234, zoom: 1, want: 232 },
    { case: 'zoomed, the scroll bar takes 8 more', well: 234, zoom: 2, want: 224 },
    { case: 'a well of NaN height gives no fit', well: NaN, zoom: 1, want: undefined },
  ])('$case', ({ well, zoom, want }) => {
    expect(midiFitHeight(well, zoom)).toBe(want);
  });

  test('16 lanes in a 234-pixel well share its height, 13.875 units each', () => {
    // (234 - 2 - 10) / 16, worked out by hand.
    expect(laneGeometry(16, false, midiFitHeight(234, 1))).toEqual({ laneH: 13.875, height: 232, pitch: 13.875 });
  });

  test.each([
    { y: 0, want: 0 },
    { y: 5 + 25 * 2 + 1, want: 2 },
    { y: 1000, want: 3 },
  ])('height $y lies on lane $want of four', ({ y, want }) => {
    expect(laneAt(y, 25, 4)).toBe(want);
  });
});

describe('time axis', () => {
  test('a hit 30 ms before the grid phase is drawn at the left edge', () => {
    const early = { ...a, gridPhase: 0.1, onsets: [{ ...shown[0], time: 0.07 }] };
    const ax = timeAxis(early);
    expect(timeToX(0.07, ax)).toBe(0);
    expect(ax.span).toBeCloseTo(2.03, 9);
  });

  test('no steps falls back to the duration; nothing at all still spans a millisecond', () => {
    expect(timeAxis({ ...a, steps: 0 }).span).toBe(2);
    expect(timeAxis({ ...a, steps: 0, duration: 0, onsets: [] }).span).toBe(0.001);
  });
});

describe('drags', () => {
  const lanes = shownLanes(map('gm'), 'full', true, shown);
  const g = laneGeometry(lanes.length, false);
  const ax = timeAxis(a);
  const boxes = noteBoxes(shown, lanes, g, ax, a.stepSec);
  const key = (i: number, v: string) => `s${i}:${v}`;

  test('a wobble of one unit across and three up or down is not a drag', () => {
    expect(dragStarted(1, 3)).toBe(false);
    expect(dragStarted(2, 0)).toBe(true);
    expect(dragStarted(0, -4)).toBe(true);
  });

  test('every selected hit moves by the same time, not only the pressed one', () => {
    const notes = draggedNotes(boxes, new Set([key(0, 'low'), key(3, 'high')]));
    const moves = dragMoves(notes, 0.05, 0, lanes, ax, false);
    expect(moves.map((m) => [m.hit.srcIdx, m.time, m.voice])).toEqual([
      [0, 0.05, undefined],
      [3, 0.795, undefined],
    ]);
  });

  test('one voice of a layered hit moves on its own; both voices move the hit', () => {
    expect(dragMoves(draggedNotes(boxes, new Set([key(2, 'high')])), 0.01, 0, lanes, ax, false)[0]).toMatchObject({ fromVoice: 'high' });
    const both = dragMoves(draggedNotes(boxes, new Set([key(2, 'high'), key(2, 'mid')])), 0.01, 0, lanes, ax, false);
    expect(both).toHaveLength(1);
    expect(both[0]).toMatchObject({ fromVoice: undefined, voice: undefined });
  });

  test('a drag to another lane re-voices, above the top stays on the top lane, and back home restores the voice', () => {
    // Lanes: high, mid, low. The kick is on the bottom lane.
    const notes = draggedNotes(boxes, new Set([key(0, 'low')]));
    expect(dragMoves(notes, 0, -1, lanes, ax, false)[0].voice).toBe('mid');
    expect(dragMoves(notes, 0, -9, lanes, ax, false)[0].voice).toBe('high');
    expect(dragMoves(notes, 0, 0, lanes, ax, false)[0].voice).toBe('low');
  });

  test('a time-only drag never re-voices a note whose voice has no lane', () => {
    // The crash has no lane here and is drawn on the top one.
    const crash = { ...shown[0], srcIdx: 9, band: 'crash', voices: ['crash'], vels: { crash: 90 } } as Onset;
    const b = noteBoxes([crash], lanes, g, ax, a.stepSec);
    expect(b[0].lane).toBe(0);
    const moves = dragMoves(draggedNotes(b, new Set([b[0].key])), 0.1, 0, lanes, ax, false);
    expect(moves[0].voice).toBeUndefined();
  });

  test('a single lane moves in time only', () => {
    const one = shownLanes(map('template'), 'full', false, shown);
    const b = noteBoxes(shown, one, laneGeometry(1, true), ax, a.stepSec);
    expect(b).toHaveLength(shown.length);
    const moves = dragMoves(draggedNotes(b, new Set([b[0].key])), 0.1, 3, one, ax, true);
    expect(moves[0]).toMatchObject({ time: 0.1, voice: undefined });
  });

  test('a lasso takes the notes whose x is within 3 units of it and whose middle is inside', () => {
    const kick = boxes.find((b) => b.key === key(0, 'low'))!;
    const mid = kick.y + kick.h / 2;
    expect(lassoKeys(boxes, kick.x + 2.5, mid - 1, kick.x + 40, mid + 1)).toEqual([key(0, 'low')]);
    expect(lassoKeys(boxes, kick.x + 3.5, mid - 1, kick.x + 40, mid + 1)).toEqual([]);
  });
});
