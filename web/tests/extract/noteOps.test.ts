import { describe, expect, test } from 'vitest';
import { applyEdits } from '../../src/extract/applyEdits';
import type { EditMaps } from '../../src/extract/editMaps';
import {
  addNote,
  cycleList,
  cycleVoice,
  moveNote,
  nudgeNote,
  pinnedVoices,
  removeNote,
  removeVoices,
  setVelocity,
  toggleStep,
} from '../../src/extract/noteOps';
import type { GridOnset } from '../../src/engine/types';
import { context, edits, keyAt, smallAnalysis } from './editFixture';

const a = smallAnalysis();
const ctx = context(a);
const k = (i: number) => keyAt(a, i);
/** The hit as the views hand it over: from the edited analysis. */
const shown = (e: EditMaps, pred: (o: GridOnset) => boolean) => applyEdits(a, e).onsets.find(pred)!;
const detected = (e: EditMaps, i: number) => shown(e, (o) => o.srcIdx === i);
const added = (e: EditMaps, id: number) => shown(e, (o) => o.addedId === id);
const NOTE = { id: 4, timeSec: 1, band: 'mid' as const, velocity: 80 };

describe('cycle list', () => {
  test.each([
    ['groove', 'gm', ['low', 'mid', 'high']],
    ['full', 'gm', ['low', 'mid', 'high', 'open', 'crash', 'ride', 'htom', 'mtom', 'ftom', 'sidestick', 'clap', 'pedal', 'bell', 'china', 'cowbell', 'tamb']],
    // A WAV render cycles like General MIDI; a detected-voices-only map offers those nine.
    ['full', 'wav-both', ['low', 'mid', 'high', 'open', 'crash', 'ride', 'htom', 'mtom', 'ftom', 'sidestick', 'clap', 'pedal', 'bell', 'china', 'cowbell', 'tamb']],
    ['full', 'template', ['low', 'mid', 'high', 'open', 'crash', 'ride', 'htom', 'mtom', 'ftom']],
  ] as const)('kit %s with %s', (kit, map, list) => {
    expect(cycleList(kit, map)).toEqual(list);
  });
});

describe('cycling a voice', () => {
  test('the first cycle of a detected hit pins the first voice of the list, even its own', () => {
    const e = cycleVoice(edits({}), ctx, detected(edits({}), 0));
    expect(e.overrides).toEqual({ [k(0)]: 'low' });
  });

  test('a pin steps along the list and after the last is taken off', () => {
    let e = edits({ overrides: { [k(1)]: 'high' } });
    e = cycleVoice(e, ctx, detected(e, 1));
    expect(e.overrides).toEqual({ [k(1)]: 'open' });
    e = cycleVoice(e, ctx, detected(e, 1));
    expect(e.overrides).toEqual({});
  });

  test.each([
    ['mid', 'high'],
    ['open', 'low'],
    ['cowbell', 'low'],
  ] as const)('an added %s note becomes %s', (from, to) => {
    const e = edits({ addedNotes: [{ ...NOTE, band: from }] });
    expect(cycleVoice(e, ctx, added(e, 4)).addedNotes).toEqual([{ ...NOTE, band: to }]);
  });
});

test('pinned voices are given by the position of the hit among those shown, added notes never pinned', () => {
  const e = edits({ overrides: { [k(1)]: 'ride', [k(3)]: 'mid' }, addedNotes: [{ ...NOTE, timeSec: 0.05 }], muteSteps: [6] });
  // Shown: kick, the added note, the pinned hat, the snare; the hat on muted step 6 is left out.
  const shownHits = applyEdits(a, e).onsets.filter((o) => o.gridIndex !== 6);
  expect([...pinnedVoices(shownHits, e, a)]).toEqual([[2, 'ride']]);
  expect(pinnedVoices(shownHits, e, null).size).toBe(0);
});

describe('velocity, move and nudge', () => {
  test('velocity goes to the hit, or to the added note, held within 1..127', () => {
    expect(setVelocity(edits({}), ctx, detected(edits({}), 2), 140.4).velOverrides).toEqual({ [k(2)]: 127 });
    const e = edits({ addedNotes: [NOTE] });
    expect(setVelocity(e, ctx, added(e, 4), 0).addedNotes[0].velocity).toBe(1);
  });

  test('a moved hit keeps the time it was moved to, and the named voice as its pin', () => {
    const e = moveNote(edits({}), ctx, detected(edits({}), 3), 0.9, 'ride');
    expect(e.timeOverrides).toEqual({ [k(3)]: 0.9 });
    expect(e.overrides).toEqual({ [k(3)]: 'ride' });
    expect(detected(e, 3)).toMatchObject({ time: 0.9, band: 'ride', gridIndex: 7 });
  });

  test('a moved added note takes the time and the voice', () => {
    const e = edits({ addedNotes: [NOTE] });
    expect(moveNote(e, ctx, added(e, 4), 0.3, 'low').addedNotes).toEqual([{ ...NOTE, timeSec: 0.3, band: 'low' }]);
    expect(moveNote(e, ctx, added(e, 4), 0.3).addedNotes).toEqual([{ ...NOTE, timeSec: 0.3 }]);
  });

  test('a nudge sets the distance from the step the hit sits on now', () => {
    // The early hat of step 6 (-5 ms), first moved to step 7, is nudged to 12 ms late there.
    let e = moveNote(edits({}), ctx, detected(edits({}), 3), 0.87);
    e = nudgeNote(e, ctx, detected(e, 3), 12);
    expect(e.timeOverrides[k(3)]).toBeCloseTo(0.875 + 0.012, 12);
  });

  test('without an analysis a detected hit cannot be moved', () => {
    const o = detected(edits({}), 1);
    const none = context(null);
    const e = edits({});
    expect(moveNote(e, none, o, 0.2)).toBe(e);
    expect(nudgeNote(e, none, o, 5)).toBe(e);
  });
});

describe('one voice of a layered hit', () => {
  const layered = () => detected(edits({}), 2);

  test('moving the hat of a snare + hat hit moves the hat alone; the snare stays', () => {
    const e = moveNote(edits({}), ctx, layered(), 0.6, undefined, 'high');
    const r = applyEdits(a, e).onsets;
    expect(r.find((o) => o.srcIdx === 2)).toMatchObject({ time: 0.5, voices: ['mid'], band: 'mid' });
    expect(r.find((o) => o.srcIdx === -1)).toMatchObject({ time: 0.6, voices: ['high'], velocity: 70 });
  });

  test('dragging it further moves the same note, and a lane change re-voices that voice only', () => {
    let e = moveNote(edits({}), ctx, layered(), 0.6, undefined, 'high');
    e = moveNote(e, context(a, { nextAddedId: 2 }), layered(), 0.62, 'open', 'high');
    expect(e.addedNotes).toEqual([{ id: 1, timeSec: 0.62, band: 'open', velocity: 70, splitFrom: k(2), splitVoice: 'high' }]);
    expect(e.removedVoices).toEqual({ [k(2)]: ['high'] });
  });

  test('a hit with one voice moves whole', () => {
    const e = moveNote(edits({}), ctx, detected(edits({}), 1), 0.2, undefined, 'high');
    expect(e.timeOverrides).toEqual({ [k(1)]: 0.2 });
    expect(e.addedNotes).toEqual([]);
  });
});

describe('removing and adding', () => {
  test.each<[string, readonly ('low' | 'mid' | 'high')[], Partial<EditMaps>]>([
    ['one of two voices', ['high'], { removedVoices: { [k(2)]: ['high'] } }],
    ['every voice', ['mid', 'high'], { removedNotes: { [k(2)]: true } }],
    ['every voice and one it lacks', ['low', 'high', 'mid'], { removedNotes: { [k(2)]: true } }],
  ])('removing %s of a hit', (_name, voices, expected) => {
    expect(removeVoices(edits({}), ctx, detected(edits({}), 2), voices)).toEqual(edits(expected));
  });

  test('voices removed one after the other add up, without repeats', () => {
    let e = edits({ removedVoices: { [k(2)]: ['crash'] } });
    e = removeVoices(e, ctx, detected(e, 2), ['high', 'crash']);
    expect(e.removedVoices).toEqual({ [k(2)]: ['crash', 'high'] });
  });

  test('removing a detected hit marks it; removing an added note, or any of its voices, deletes it', () => {
    expect(removeNote(edits({}), ctx, detected(edits({}), 0)).removedNotes).toEqual({ [k(0)]: true });
    const e = edits({ addedNotes: [NOTE, { ...NOTE, id: 5 }] });
    expect(removeNote(e, ctx, added(e, 4)).addedNotes.map((n) => n.id)).toEqual([5]);
    expect(removeVoices(e, ctx, added(e, 5), ['low']).addedNotes.map((n) => n.id)).toEqual([4]);
  });

  test('an added note takes the next id and velocity 100, and un-mutes its step in every bar', () => {
    // 1.26 s is step 10 of bar 1, which is muted step 10 of the bar.
    const e = addNote(edits({ muteSteps: [2, 10] }), context(a, { nextAddedId: 9 }), 1.26, 'tamb');
    expect(e.addedNotes).toEqual([{ id: 9, timeSec: 1.26, band: 'tamb', velocity: 100 }]);
    expect(e.muteSteps).toEqual([2]);
    expect(addNote(edits({ muteSteps: [10] }), context(null), 1.26, 'tamb').muteSteps).toEqual([10]);
  });

  test('toggling steps keeps them in order', () => {
    let e = toggleStep(edits({}), 9);
    e = toggleStep(e, 3);
    expect(e.muteSteps).toEqual([3, 9]);
    expect(toggleStep(e, 9).muteSteps).toEqual([3]);
  });
});

describe('operations that have nothing to act on', () => {
  const stray = { ...a.onsets[0] } as GridOnset;
  const gone = { ...a.onsets[0], srcIdx: -1, addedId: 99 } as GridOnset;
  const e = edits({ addedNotes: [NOTE] });
  test.each([
    ['cycle', (o: GridOnset) => cycleVoice(e, ctx, o)],
    ['velocity', (o: GridOnset) => setVelocity(e, ctx, o, 50)],
    ['move', (o: GridOnset) => moveNote(e, ctx, o, 0.4)],
    ['remove', (o: GridOnset) => removeNote(e, ctx, o)],
    ['remove voices', (o: GridOnset) => removeVoices(e, ctx, o, ['low'])],
  ])('%s of a hit that is neither detected nor added, or of a note no longer there, changes nothing', (_name, op) => {
    expect(op(stray)).toBe(e);
    expect(op(gone)).toBe(e);
  });

  test('parts an operation does not touch stay the same objects', () => {
    const before = edits({ overrides: { [k(0)]: 'mid' }, muteSteps: [1] });
    const after = setVelocity(before, ctx, detected(before, 1), 90);
    expect(after.overrides).toBe(before.overrides);
    expect(after.muteSteps).toBe(before.muteSteps);
  });
});
