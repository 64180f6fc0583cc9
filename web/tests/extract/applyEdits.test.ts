import { describe, expect, test, vi } from 'vitest';
import { applyEdits } from '../../src/extract/applyEdits';
import { muteAnalysis } from '../../src/extract/chain';
import type { EditMaps } from '../../src/extract/editMaps';
import { fitGrid } from '../../src/engine/grid';
import { VOICE_TONE } from '../../src/engine/voices';
import { LOOP_BPM, rockLoop } from '../engine/fixtures';
import { edits, keyAt, smallAnalysis } from './editFixture';

// Whole-loop analyses: allow for a machine busy with other work.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

const a = smallAnalysis();
const k = (i: number) => keyAt(a, i);
const shape = (r: ReturnType<typeof applyEdits>) =>
  r.onsets.map((o) => ({ t: o.time, band: o.band, voices: o.voices, vel: o.velocity, src: o.srcIdx }));

describe('the edited analysis', () => {
  test('without edits every hit is kept as detected and tagged with its index', () => {
    const r = applyEdits(a, edits({}));
    expect(r.onsets).toEqual(a.onsets.map((o, i) => ({ ...o, srcIdx: i })));
    expect([r.swingPct, r.meanDevMs, r.tightnessMs]).toEqual([57.25, 1.5, 3.25]);
  });

  test.each<[string, Partial<EditMaps>, { t: number; band: string; voices: string[]; vel: number; src: number }]>([
    ['a pin makes the hit that voice alone', { overrides: { [k(2)]: 'low' } }, { t: 0.5, band: 'low', voices: ['low'], vel: 110, src: 2 }],
    ['a velocity covers every voice', { velOverrides: { [k(2)]: 20 } }, { t: 0.5, band: 'mid', voices: ['mid', 'high'], vel: 20, src: 2 }],
    ['a removed primary voice hands the band to the next', { removedVoices: { [k(2)]: ['mid'] } }, { t: 0.5, band: 'high', voices: ['high'], vel: 110, src: 2 }],
    ['a removed other voice leaves the band', { removedVoices: { [k(2)]: ['high', 'crash'] } }, { t: 0.5, band: 'mid', voices: ['mid'], vel: 110, src: 2 }],
  ])('%s', (_name, e, expected) => {
    expect(shape(applyEdits(a, edits(e)))[2]).toEqual(expected);
  });

  test('a velocity on a pinned hit gives per-voice velocities for the pinned voice only', () => {
    const r = applyEdits(a, edits({ overrides: { [k(2)]: 'open' }, velOverrides: { [k(2)]: 33 } }));
    expect(r.onsets[2].vels).toEqual({ open: 33 });
  });

  test('the pin comes before the removed voices: pinning to a removed voice removes the hit', () => {
    const r = applyEdits(a, edits({ overrides: { [k(2)]: 'mid' }, removedVoices: { [k(2)]: ['mid'] } }));
    expect(r.onsets.map((o) => o.srcIdx)).toEqual([0, 1, 3]);
  });

  test.each<[string, Partial<EditMaps>]>([
    ['removed', { removedNotes: { [k(1)]: true } }],
    ['left without a voice', { removedVoices: { [k(1)]: ['high'] } }],
  ])('a hit %s is dropped', (_name, e) => {
    expect(applyEdits(a, edits(e)).onsets.map((o) => o.srcIdx)).toEqual([0, 2, 3]);
  });

  test('a hit moved past the middle between two steps takes the new step and is muted with it', () => {
    // Step 1 is at 125 ms, step 2 at 250 ms: 190 ms lies nearer step 2, 60 ms early.
    const r = applyEdits(a, edits({ timeOverrides: { [k(1)]: 0.19 } }));
    expect(r.onsets[1]).toMatchObject({ time: 0.19, gridIndex: 2, devTicks: Math.round(-60 * 1.92) });
    expect(r.onsets[1].devMs).toBeCloseTo(-60, 9);
    expect(muteAnalysis(r, [2], 4).onsets.map((o) => o.srcIdx)).toEqual([0, 2, 3]);
    expect(muteAnalysis(r, [1], 4).onsets.map((o) => o.srcIdx)).toEqual([0, 1, 2, 3]);
  });

  test('an added note joins in time order with the tone of its voice and grid fields of its own', () => {
    const r = applyEdits(a, edits({ addedNotes: [{ id: 7, timeSec: 0.26, band: 'clap', velocity: 90 }] }));
    expect(r.onsets.map((o) => o.srcIdx)).toEqual([0, 1, -1, 2, 3]);
    expect(r.onsets[2]).toMatchObject({
      time: 0.26,
      band: 'clap',
      voices: ['clap'],
      vels: { clap: 90 },
      velocity: 90,
      amp: 90 / 127,
      tilt: VOICE_TONE.clap,
      gridIndex: 2,
      addedId: 7,
      origin: 'added',
    });
    expect(r.onsets[2].devMs).toBeCloseTo(10, 9);
  });

  test('moving a hit measures swing, push and tightness again over the result', () => {
    const r = applyEdits(a, edits({ timeOverrides: { [k(1)]: 0.19 } }));
    // Deviations 0, -60, 0 and -5 ms; beat fractions 0, 0.38, 0 and 0.49.
    expect(r.meanDevMs).toBeCloseTo(-16.25, 9);
    expect(r.tightnessMs).toBeCloseTo(Math.sqrt((16.25 ** 2 + 43.75 ** 2 + 16.25 ** 2 + 11.25 ** 2) / 4), 9);
    expect(r.swingPct).toBeCloseTo(43.5, 9);
  });

  test('pins and velocities alone keep the detected swing, push and tightness', () => {
    const r = applyEdits(a, edits({ overrides: { [k(0)]: 'mid' }, velOverrides: { [k(3)]: 127 } }));
    expect([r.swingPct, r.meanDevMs, r.tightnessMs]).toEqual([57.25, 1.5, 3.25]);
  });

  test('edits of hits the detection does not hold have no effect', () => {
    const r = applyEdits(a, edits({ overrides: { '123456789': 'low' }, removedNotes: { '42': true } }));
    expect(shape(r)).toEqual(shape(applyEdits(a, edits({}))));
  });
});

describe('edits follow their hit, not its number', () => {
  // Switching the hat off drops every hat-only hit, so the snare at index 2 becomes index 1.
  const loop = rockLoop();
  const all = fitGrid(loop.buffer, LOOP_BPM, 4, {});
  const noHats = fitGrid(loop.buffer, LOOP_BPM, 4, { voices: { hat: false } });

  test('a pin made with every voice on stays on its snare when the hats are switched off, and comes back with them', () => {
    const snare = all.onsets.findIndex((o) => o.voices.includes('mid'));
    const pin = edits({ overrides: { [keyAt(all, snare)]: 'clap' } });
    const without = applyEdits(noHats, pin).onsets;
    expect(noHats.onsets.length).toBeLessThan(all.onsets.length);
    expect(without.filter((o) => o.band === 'clap').map((o) => o.time)).toEqual([all.onsets[snare].time]);
    expect(applyEdits(all, pin).onsets[snare].band).toBe('clap');
  });

  test('a moved hit keeps its time when the grid or the tempo changes', () => {
    const moved = edits({ timeOverrides: { [keyAt(all, 2)]: all.onsets[2].time + 0.03 } });
    for (const other of [fitGrid(loop.buffer, LOOP_BPM, 3, {}), fitGrid(loop.buffer, LOOP_BPM * 0.9, 4, {})]) {
      const r = applyEdits(other, moved);
      expect(r.onsets.find((o) => o.srcIdx === 2)!.time).toBe(all.onsets[2].time + 0.03);
    }
  });
});

describe('a drag re-runs the edits over the same detection', () => {
  // A copy of the detection that no earlier run has seen: a full run from scratch.
  const fresh = (src: typeof a) => ({ ...src, onsets: src.onsets.map((o) => ({ ...o, vels: { ...o.vels }, voices: [...o.voices] })) });
  // Two hits at the same moment share a key: each keeps its own record.
  const twin = smallAnalysis([...smallAnalysis().onsets, { ...smallAnalysis().onsets[2], band: 'open', voices: ['open'], vels: { open: 30 } }]);
  const tk = (i: number) => keyAt(twin, i);
  const start = edits({ velOverrides: { [tk(0)]: 90 } });
  const steps: [string, (e: EditMaps) => EditMaps][] = [
    ['the first velocity edit', (e) => e],
    ['a drag re-weights the snare', (e) => ({ ...e, velOverrides: { ...e.velOverrides, [tk(2)]: 40 } })],
    ['the drag goes on', (e) => ({ ...e, velOverrides: { ...e.velOverrides, [tk(2)]: 41 } })],
    ['a pin on the late hat', (e) => ({ ...e, overrides: { ...e.overrides, [tk(1)]: 'mid' } })],
    ['the late hat moved past the snare', (e) => ({ ...e, timeOverrides: { ...e.timeOverrides, [tk(1)]: 0.6 } })],
    ['one voice of the snare removed', (e) => ({ ...e, removedVoices: { ...e.removedVoices, [tk(2)]: ['high'] } })],
    ['the same voices given as another list', (e) => ({ ...e, removedVoices: { ...e.removedVoices, [tk(2)]: ['high'] } })],
    ['every voice of the kick removed', (e) => ({ ...e, removedVoices: { ...e.removedVoices, [tk(0)]: ['low'] } })],
    ['the early hat removed after a move', (e) => ({ ...e, timeOverrides: { ...e.timeOverrides, [tk(3)]: 0.2 }, removedNotes: { [tk(3)]: true } })],
    ['an added note', (e) => ({ ...e, addedNotes: [{ id: 1, timeSec: 1, band: 'mid', velocity: 70 }] })],
    ['undone to the first edit', () => start],
    ['no edits at all', () => edits({})],
    ['the first edit again', () => start],
  ];

  test('each run hands on exactly what a run from scratch gives', () => {
    let e = start;
    for (const [name, step] of steps) {
      e = step(e);
      expect(applyEdits(twin, e), name).toEqual(applyEdits(fresh(twin), e));
    }
  });

  test('a move of one hit makes that hit (and its twin at the same moment) anew: other edited hits stay the same records', () => {
    const before = applyEdits(twin, edits({ velOverrides: { [tk(0)]: 90, [tk(2)]: 40 }, overrides: { [tk(1)]: 'mid' } }));
    const after = applyEdits(twin, edits({ velOverrides: { [tk(0)]: 90, [tk(2)]: 41 }, overrides: { [tk(1)]: 'mid' } }));
    after.onsets.forEach((o, i) => (o.srcIdx === 2 || o.srcIdx === 4 ? expect(o).not.toBe(before.onsets[i]) : expect(o).toBe(before.onsets[i])));
    expect(after.onsets.map((o) => o.srcIdx)).toEqual(before.onsets.map((o) => o.srcIdx));
  });
});
