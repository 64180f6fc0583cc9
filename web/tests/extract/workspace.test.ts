import { describe, expect, test } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { AnalysisResult, AudioBufferLike } from '../../src/engine/types';
import { hitKey, type EditMaps } from '../../src/extract/editMaps';
import { sessionAvailability } from '../../src/extract/editSession';
import { editStateObject, readEditState, resolveSavedEdits, type RestoredEditState } from '../../src/extract/editState';
import { cycleVoice, toggleStep } from '../../src/extract/noteOps';
import { defaultDetectSettings } from '../../src/extract/settings';
import { editStateSettled, initialWorkspace, workspaceReducer, type WorkspaceAction, type WorkspaceState } from '../../src/extract/workspace';
import type { SongMap } from '../../src/engine/songMap';
import { context, edits, smallAnalysis } from './editFixture';

const buffer = (seconds = 2): AudioBufferLike => makeAudioBuffer([new Float32Array(Math.round(seconds * 1000))], 1000);
const run = (s: WorkspaceState, ...actions: WorkspaceAction[]) => actions.reduce(workspaceReducer, s);
const fresh = () => initialWorkspace(defaultDetectSettings(), 'gm');

/** A load as the loader reports it: takes over, then lands its buffer. */
function load(s: WorkspaceState, requestId: number | null, b: AudioBufferLike, bpm = 120): WorkspaceState {
  return run(
    s,
    { type: 'loadTakesOver', requestId },
    { type: 'loadProgress', patch: { sourceName: 'loop', currentBuffer: null, songMap: null, bpmOverride: bpm, busy: true } },
    { type: 'loadProgress', patch: { rawSource: b, trimSelection: null, trimMode: false } },
    { type: 'loadProgress', patch: { currentBuffer: b, busy: false } },
  );
}

const analysis = smallAnalysis();
const pinFirst = (s: WorkspaceState, nowMs: number): WorkspaceState =>
  run(s, { type: 'editNotes', op: (e, id) => cycleVoice(e, context(analysis, { nextAddedId: id }), { ...analysis.onsets[0], srcIdx: 0 }), nowMs });
const mute = (s: WorkspaceState, step: number, nowMs: number): WorkspaceState => run(s, { type: 'editNotes', op: (e) => toggleStep(e, step), nowMs });

/** What a project saved: a pin on the hit at 0.5 s, step 6 muted, 94 BPM, sensitivity 0.4. */
function savedState(): RestoredEditState {
  const e: EditMaps = edits({ overrides: { [hitKey(0.5)]: 'crash' }, muteSteps: [6] });
  const text = JSON.stringify(
    editStateObject(
      { sensitivity: 0.4, gridDiv: 4, gains: { kick: 1.5, snare: 1, hat: 0.5 }, layered: false, mapId: 'ssd', bpmOverride: 94, feelTiming: 70, feelDynamics: 120 },
      e,
      analysis,
    ),
  );
  return readEditState(text)!;
}

const restore = (id: number, state = savedState()): WorkspaceAction => ({ type: 'restore', id, state, nowMs: 0 });
/** What the hook does once the chain has run over the landed buffer. */
const resolve = (s: WorkspaceState, a: AnalysisResult = analysis): WorkspaceState =>
  s.pending?.buffer ? run(s, { type: 'restoredEditsResolved', buffer: s.pending.buffer, edits: resolveSavedEdits(s.pending.edits, a) }) : s;

describe('a new current buffer', () => {
  const withEdits = () => run(mute(pinFirst(load(fresh(), -1, buffer()), 1000), 3, 3000), { type: 'setZoom', zoom: 4 });

  test.each<[string, (s: WorkspaceState) => WorkspaceState]>([
    ['another load', (s) => load(s, 1_000_001, buffer())],
    ['a dropped file', (s) => load(s, null, buffer())],
    ['a trim', (s) => run(s, { type: 'applyTrim', buffer: buffer(1) })],
    ['going back to the song map', (s) => run(s, { type: 'backToSongMap' })],
  ])('from %s starts with no edits, no history and the whole loop in view', (_name, change) => {
    const before = withEdits();
    expect(before.session.edits).toEqual(edits({ overrides: { [hitKey(0)]: 'low' }, muteSteps: [3] }));
    const after = change(before);
    expect(after.session.edits).toEqual(edits({}));
    expect(sessionAvailability(after.session)).toEqual({ canUndo: false, canRedo: false });
    expect(after.zoom).toBe(1);
  });

  test('a part of a song is a new buffer too; a patch that keeps the buffer keeps the edits', () => {
    const raw = buffer(60);
    const map = { bars: 30, bpm: 120, grooves: [{}], fills: [] } as unknown as SongMap;
    let s = run(load(fresh(), 7, raw), { type: 'loadProgress', patch: { songMap: map, songMapShown: true, currentBuffer: null } });
    const part = buffer(8);
    s = mute(run(s, { type: 'openSongPart', part: { kind: 'groove', startBar: 0, bars: 4 }, buffer: part }), 2, 1000);
    expect(s.source).toMatchObject({ currentBuffer: part, songMapShown: false, openSongPart: { kind: 'groove' } });
    s = run(s, { type: 'loadProgress', patch: { busy: false } }, { type: 'setSourceTempo', bpm: 100 });
    expect(s.session.edits.muteSteps).toEqual([2]);
    expect(s.source.bpmOverride).toBe(100);
  });
});

describe('undo and redo', () => {
  test('a pin is undone and redone; a mute within the merge window joins its step', () => {
    let s = pinFirst(load(fresh(), -1, buffer()), 1000);
    s = mute(s, 5, 1200);
    expect(s.session.edits.overrides).toEqual({ [hitKey(0)]: 'low' });
    s = run(s, { type: 'undo' });
    expect(s.session.edits).toEqual(edits({}));
    expect(sessionAvailability(s.session)).toEqual({ canUndo: false, canRedo: true });
    s = run(s, { type: 'redo' });
    expect(s.session.edits.muteSteps).toEqual([5]);
    expect(s.session.edits.overrides).toEqual({ [hitKey(0)]: 'low' });
  });

  test('a sensitivity change and Reset are each one undo step with the edits they cleared', () => {
    const base = pinFirst(load(fresh(), -1, buffer()), 1000);
    for (const change of [
      { type: 'changeSettings', update: (d) => ({ ...d, sensitivity: 0.2 }), nowMs: 5000 },
      { type: 'resetEdits', nowMs: 5000 },
    ] as WorkspaceAction[]) {
      const changed = run(base, change);
      expect(changed.session.edits.overrides).toEqual({});
      const back = run(changed, { type: 'undo' });
      expect(back.session.settings).toEqual(base.session.settings);
      expect(back.session.edits).toEqual(base.session.edits);
    }
  });

  test('nothing to undo changes nothing', () => {
    const s = load(fresh(), -1, buffer());
    expect(run(s, { type: 'undo' })).toBe(s);
  });
});

describe('restored edits', () => {
  test('settings, map and feel are taken at once; the edits wait for their load and land on it with its tempo', () => {
    let s = run(load(fresh(), -1, buffer()), restore(500000));
    expect(s.session.settings).toMatchObject({ sensitivity: 0.4, gridDiv: 4, gains: { kick: 1.5, snare: 1, hat: 0.5 }, layered: false });
    expect(s.mapId).toBe('ssd');
    expect(s.feel).toEqual({ timing: 70, dynamics: 120 });
    expect(s.pending?.buffer).toBeNull();
    expect(editStateSettled(s)).toBe(false);

    const restored = buffer();
    s = load(s, 500000, restored, 0);
    expect(s.source.bpmOverride).toBe(94);
    expect(s.source.tempoEstimated).toBe(false);
    expect(s.pending?.buffer).toBe(restored);
    // Not yet named by hits: the detection of this buffer has not run.
    expect(s.session.edits).toEqual(edits({}));

    s = resolve(s);
    expect(s.session.edits.overrides).toEqual({ [hitKey(0.5)]: 'crash' });
    expect(s.session.edits.muteSteps).toEqual([6]);
    expect(s.pending).toBeNull();
    expect(editStateSettled(s)).toBe(true);
    // Restored edits are where the history starts, not a step to undo.
    expect(sessionAvailability(s.session)).toEqual({ canUndo: false, canRedo: false });
  });

  test.each<[string, (s: WorkspaceState) => WorkspaceState]>([
    ['a load of another id takes over first', (s) => load(s, -11, buffer())],
    ['the user drops a file first', (s) => load(s, null, buffer())],
    ['the restored audio does not decode', (s) => load(run(s, { type: 'loadRefused', requestId: 500000 }), -11, buffer())],
  ])('never land on another loop when %s', (_name, before) => {
    let s = before(run(fresh(), restore(500000)));
    expect(s.pending).toBeNull();
    s = resolve(s);
    expect(s.session.edits).toEqual(edits({}));
    // A later load of the restored id does not pick them up either.
    s = resolve(load(s, 500000, buffer()));
    expect(s.session.edits).toEqual(edits({}));
  });

  test('a restore state handed over after its own audio landed applies to that audio', () => {
    const landed = buffer();
    let s = run(load(fresh(), -21, landed, 100), restore(-21));
    expect(s.pending?.buffer).toBe(landed);
    expect(s.source.bpmOverride).toBe(94);
    s = resolve(s);
    expect(s.session.edits.overrides).toEqual({ [hitKey(0.5)]: 'crash' });
  });

  test('a second restore state with the id already applied is ignored', () => {
    const s = resolve(load(run(fresh(), restore(500000)), 500000, buffer()));
    const edited = mute(s, 9, 1000);
    expect(run(edited, restore(500000))).toBe(edited);
  });

  test('the edits resolved for a buffer that is no longer current are dropped', () => {
    let s = load(run(fresh(), restore(500000)), 500000, buffer());
    const waited = s.pending!.buffer!;
    s = run(s, { type: 'applyTrim', buffer: buffer(1) });
    s = run(s, { type: 'restoredEditsResolved', buffer: waited, edits: edits({ muteSteps: [1] }) });
    expect(s.session.edits).toEqual(edits({}));
  });

  test('a restore state without a map keeps the chosen one', () => {
    const s = run(fresh(), restore(3, { ...savedState(), mapId: null }));
    expect(s.mapId).toBe('gm');
  });
});
