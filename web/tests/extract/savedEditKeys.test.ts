import { describe, expect, test } from 'vitest';
import { fitGrid } from '../../src/engine/grid';
import { applyEdits } from '../../src/extract/applyEdits';
import { keyOfHit } from '../../src/extract/editMaps';
import { editStateObject, readEditState, resolveSavedEdits } from '../../src/extract/editState';
import { LOOP_BPM, rockLoop } from '../engine/fixtures';

// An edit state saved by the engine that placed every hit at the start of its frame, over the
// full-kit analysis of rockLoop(0.2, 2) at LOOP_BPM: hit 3 pinned to the clap, hit 5 at
// velocity 33, hit 6 moved 12 ms later than it was found, hit 8 removed, hit 2's hat taken off.
const SAVED_BEFORE_ATTACKS =
  '{"sensitivity":0.65,"gridDiv":4,"gains":{"kick":1,"snare":1,"hat":1},"layered":true,"mapId":"gm",' +
  '"bpmOverride":120.18531976744185,"feelTiming":100,"feelDynamics":100,"overrides":{"3":"clap"},' +
  '"velOverrides":{"5":33},"timeOverrides":{"6":-4.386999244142098},"muteSteps":{},"addedNotes":[],' +
  '"removedNotes":{"8":true},"removedVoices":{"2":["high"]},' +
  '"hitTimes":{"2":0.516644,"3":0.812698,"5":1.311927,"6":1.515102,"8":2.014331},' +
  '"grid":{"gridPhase":0.033801965230536656,"stepSec":0.12480725623582767}}';
/** Where that engine put hit 6 (the start of its frame), and so where the move left it: 12 ms on. */
const HIT_6_FOUND_AT = 1.5151020408163265;

describe('a project saved before hits stood at their attacks keeps every edit on its hit', () => {
  const analysis = fitGrid(rockLoop(0.2, 2).buffer, LOOP_BPM, 4, { kit: 'full' });
  const restored = readEditState(SAVED_BEFORE_ATTACKS)!;
  const edited = applyEdits(analysis, resolveSavedEdits(restored.edits, analysis));
  const hit = (i: number) => edited.onsets.find((o) => o.srcIdx === i);

  test('the hits now stand later than their frames, so their times no longer name them', () => {
    for (const i of [2, 3, 5, 6, 8]) expect(analysis.onsets[i].time).toBeGreaterThan(analysis.onsets[i].frameTime!);
  });

  test.each<[string, () => void]>([
    ['the pin', () => expect(hit(3)!.band).toBe('clap')],
    ['the velocity', () => expect(hit(5)!.velocity).toBe(33)],
    ['the move, to the very place it was moved to', () => expect(hit(6)!.time).toBeCloseTo(HIT_6_FOUND_AT + 0.012, 9)],
    ['the removal', () => expect(hit(8)).toBeUndefined()],
    ['the removed voice', () => expect(hit(2)!.voices).toEqual(['mid'])],
  ])('%s', (_name, check) => check());

  test('saved again, the edits keep the keys they were saved under', () => {
    const maps = resolveSavedEdits(restored.edits, analysis);
    const again = editStateObject(
      { ...restored, mapId: restored.mapId ?? 'gm', gridDiv: restored.gridDiv },
      maps,
      analysis,
    );
    expect(again.hitTimes).toEqual(JSON.parse(SAVED_BEFORE_ATTACKS).hitTimes);
    expect(Object.keys(maps.overrides)).toEqual([keyOfHit(analysis.onsets[3])]);
  });
});
