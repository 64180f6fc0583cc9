import { describe, expect, test } from 'vitest';
import type { AddedNote, EditMaps } from '../../src/extract/editMaps';
import {
  changeSettings,
  createEditSession,
  editNotes,
  newSource,
  redo,
  resetEdits,
  sessionAvailability,
  undo,
  type EditSession,
} from '../../src/extract/editSession';
import { addNote, toggleStep } from '../../src/extract/noteOps';
import { defaultDetectSettings, type DetectSettings } from '../../src/extract/settings';
import { emptyHistory, recordChange, redoStep, undoStep, UNDO_DEPTH } from '../../src/extract/undoHistory';
import { context, edits } from './editFixture';

const HAND: AddedNote = { id: 1, timeSec: 0.3, band: 'clap', velocity: 90 };
const SPLIT: AddedNote = { id: 2, timeSec: 0.6, band: 'high', velocity: 70, splitFrom: '500000', splitVoice: 'high' };
const HIT_EDITS: Partial<EditMaps> = {
  overrides: { '0': 'mid' },
  velOverrides: { '130000': 40 },
  timeOverrides: { '745000': 0.76 },
  removedNotes: { '990000': true },
  removedVoices: { '500000': ['high'] },
};
const FULL = edits({ ...HIT_EDITS, muteSteps: [3], addedNotes: [HAND, SPLIT] });

function session(e: EditMaps = edits({}), settings: DetectSettings = defaultDetectSettings()): EditSession {
  return newSource(createEditSession(settings), e);
}

const mute = (s: EditSession, step: number, at: number) => editNotes(s, (e) => toggleStep(e, step), at);
const steps = (s: EditSession) => s.edits.muteSteps;

describe('undo history', () => {
  test.each([
    [400, 1],
    [500, 1],
    [501, 2],
    [600, 2],
  ])('two changes %i ms apart make %i undo steps', (gap, count) => {
    let h = recordChange(emptyHistory<string>(), 'a', 1000);
    h = recordChange(h, 'b', 1000 + gap);
    expect(h.undo).toHaveLength(count);
  });

  test('a run of close changes is one step however long it lasts', () => {
    let h = emptyHistory<number>();
    for (let i = 0; i < 50; i++) h = recordChange(h, i, 10_000 + i * 300);
    expect(h.undo).toEqual([0]);
  });

  test('after 201 separate changes 200 undo steps remain, the oldest gone', () => {
    let h = emptyHistory<number>();
    for (let i = 0; i < 201; i++) h = recordChange(h, i, i * 1000);
    expect(h.undo).toHaveLength(UNDO_DEPTH);
    expect(h.undo[0]).toBe(1);
  });

  test('the first change is a step of its own even when the clock has just started', () => {
    expect(recordChange(emptyHistory<string>(), 'a', 120).undo).toEqual(['a']);
  });

  test('undo and redo swap snapshots between the stacks; nothing to undo gives nothing', () => {
    const h = recordChange(emptyHistory<string>(), 'a', 0);
    const back = undoStep(h, 'b')!;
    expect(back.restore).toBe('a');
    expect(redoStep(back.history, 'a')!.restore).toBe('b');
    expect(undoStep(back.history, 'a')).toBeNull();
  });
});

describe('the edit session', () => {
  test('edits close together undo as one step; an undo followed by an edit empties redo and opens a new step at once', () => {
    let s = mute(session(), 1, 1000);
    s = mute(s, 2, 1400);
    s = mute(s, 3, 2000);
    expect(steps(undo(s))).toEqual([1, 2]);
    expect(steps(undo(undo(s)))).toEqual([]);

    s = undo(s);
    expect(sessionAvailability(s)).toEqual({ canUndo: true, canRedo: true });
    s = mute(s, 5, 2050);
    expect(sessionAvailability(s)).toEqual({ canUndo: true, canRedo: false });
    expect(steps(undo(s))).toEqual([1, 2]);
  });

  test('an undo that brings back an equal snapshot does not leave the next edit unrecorded', () => {
    // On and off again within the merge window: the one undo step equals the current state.
    let s = mute(session(), 4, 1000);
    s = mute(s, 4, 1100);
    s = undo(s);
    expect(steps(s)).toEqual([]);
    s = mute(s, 7, 1200);
    expect(sessionAvailability(s).canUndo).toBe(true);
    expect(steps(undo(s))).toEqual([]);
  });

  test('an operation that changes nothing records nothing', () => {
    const s = session();
    expect(editNotes(s, (e) => e, 1000)).toBe(s);
  });

  test('redo after undo returns to the edit', () => {
    const s = mute(session(), 6, 1000);
    expect(steps(redo(undo(s)))).toEqual([6]);
  });

  test('added note ids only rise, even when the note that took one is undone', () => {
    const add = (s: EditSession, at: number) => editNotes(s, (e, id) => addNote(e, context(null, { nextAddedId: id }), 0.5, 'low'), at);
    const s = add(undo(add(session(), 1000)), 3000);
    expect(s.edits.addedNotes.map((n) => n.id)).toEqual([2]);
  });
});

describe('settings that discard edits', () => {
  const base = () => session(FULL);

  test.each<[string, (d: DetectSettings) => DetectSettings, EditMaps]>([
    // Hand-added notes do not depend on the detection; a voice split off a hit does.
    ['a new sensitivity drops the edits of hits and the mutes, keeping hand-added notes', (d) => ({ ...d, sensitivity: 0.4 }), edits({ addedNotes: [HAND] })],
    ['a new grid drops the mutes only', (d) => ({ ...d, gridDiv: 3 }), edits({ ...HIT_EDITS, addedNotes: [HAND, SPLIT] })],
    ['a new balance keeps every edit', (d) => ({ ...d, gains: { ...d.gains, kick: 1.6 } }), FULL],
    ['layering off keeps every edit', (d) => ({ ...d, layered: false }), FULL],
    ['a voice switched off keeps every edit', (d) => ({ ...d, voices: { ...d.voices, hat: false } }), FULL],
    ['kit mode keeps every edit', (d) => ({ ...d, kit: 'groove' }), FULL],
  ])('%s', (_name, change, expected) => {
    const s = changeSettings(base(), change(base().settings), 1000);
    expect(s.edits).toEqual(expected);
  });

  test.each<[string, (s: EditSession) => EditSession]>([
    ['sensitivity', (s) => changeSettings(s, { ...s.settings, sensitivity: 0.9 }, 5000)],
    ['grid', (s) => changeSettings(s, { ...s.settings, gridDiv: 8 }, 5000)],
    ['Reset', (s) => resetEdits(s, 5000)],
  ])('one undo after a %s change brings back the settings and the edits together', (_name, change) => {
    const tuned: DetectSettings = {
      ...defaultDetectSettings(),
      sensitivity: 0.5,
      gains: { kick: 1.5, snare: 0.5, hat: 2 },
      layered: false,
      tomGain: 0.25,
      voices: { kick: true, snare: false, hat: true, toms: true, cymbals: false, ride: true },
    };
    const s = session(FULL, tuned);
    const changed = change(s);
    expect(changed.edits).not.toEqual(FULL);
    const back = undo(changed);
    expect(back.settings).toEqual(tuned);
    expect(back.edits).toEqual(FULL);
    expect(redo(back).settings).toEqual(changed.settings);
  });

  test('Reset returns the detection to its defaults but keeps sensitivity, grid and kit mode, and empties every edit', () => {
    const s = session(FULL, { ...defaultDetectSettings('groove'), sensitivity: 0.3, gridDiv: 3, layered: false, rideGain: 2 });
    const r = resetEdits(s, 1000);
    expect(r.settings).toEqual({ ...defaultDetectSettings('groove'), sensitivity: 0.3, gridDiv: 3 });
    expect(r.edits).toEqual(edits({}));
  });

  test('kit mode is no undo step, and undo leaves it as it is', () => {
    let s = mute(session(), 2, 1000);
    s = changeSettings(s, { ...s.settings, kit: 'groove' }, 3000);
    expect(s.history.undo).toHaveLength(1);
    expect(undo(s).settings.kit).toBe('groove');
  });
});

describe('a new current buffer', () => {
  test('starts a fresh history with no edits', () => {
    const s = newSource(mute(session(FULL), 9, 1000), null);
    expect(s.edits).toEqual(edits({}));
    expect(sessionAvailability(s)).toEqual({ canUndo: false, canRedo: false });
  });

  test('with restored notes of ids 3 and 7, the next added note takes 8', () => {
    const restored = edits({ addedNotes: [{ ...HAND, id: 3 }, { ...HAND, id: 7 }] });
    expect(newSource(createEditSession(defaultDetectSettings()), restored).nextAddedId).toBe(8);
    expect(newSource(createEditSession(defaultDetectSettings()), null).nextAddedId).toBe(1);
  });
});
