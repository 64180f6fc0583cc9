import { describe, expect, test } from 'vitest';
import { hitKey, type EditMaps } from '../../src/extract/editMaps';
import { editStateObject, madeOnLoop, readEditState, resolveSavedEdits, type EditStateSettings } from '../../src/extract/editState';
import { edits, keyAt, smallAnalysis, SMALL_HITS } from './editFixture';

const a = smallAnalysis();
const k = (i: number) => keyAt(a, i);
const VALUES: EditStateSettings = {
  sensitivity: 0.5,
  gridDiv: 4,
  gains: { kick: 1.25, snare: 1, hat: 0.5 },
  layered: false,
  mapId: 'ssd',
  bpmOverride: 120,
  feelTiming: 80,
  feelDynamics: 110,
};
/** A hit at 1.7 s that this detection does not hold (its voice is switched off just now). */
const ABSENT = hitKey(1.7);
const SAMPLE: EditMaps = edits({
  overrides: { [k(2)]: 'low', [ABSENT]: 'crash' },
  velOverrides: { [k(0)]: 64 },
  timeOverrides: { [k(1)]: 0.19 },
  muteSteps: [3, 10],
  addedNotes: [
    { id: 2, timeSec: 0.26, band: 'clap', velocity: 90 },
    { id: 5, timeSec: 0.6, band: 'open', velocity: 70, splitFrom: k(2), splitVoice: 'high' },
  ],
  removedNotes: { [k(3)]: true },
  removedVoices: { [k(2)]: ['high'] },
});

const roundTrip = (e: EditMaps, from = a, to = a) =>
  resolveSavedEdits(readEditState(JSON.stringify(editStateObject(VALUES, e, from)))!.edits, to);

describe('the edit state written', () => {
  const state = editStateObject(VALUES, SAMPLE, a);

  test('carries the fifteen keys in order, then the times of the hits it names', () => {
    expect(Object.keys(JSON.parse(JSON.stringify(state)))).toEqual([
      'sensitivity', 'gridDiv', 'gains', 'layered', 'mapId', 'bpmOverride', 'feelTiming', 'feelDynamics',
      'overrides', 'velOverrides', 'timeOverrides', 'muteSteps', 'addedNotes', 'removedNotes', 'removedVoices', 'hitTimes', 'grid',
    ]);
  });

  test('names hits by their index as decimal text; a hit the detection lacks gets an index past the last', () => {
    expect(state.overrides).toEqual({ '2': 'low', '4': 'crash' });
    expect(state.velOverrides).toEqual({ '0': 64 });
    expect(state.removedNotes).toEqual({ '3': true });
    expect(state.removedVoices).toEqual({ '2': ['high'] });
    expect(state.muteSteps).toEqual({ '3': true, '10': true });
    expect(state.hitTimes).toEqual({ '0': 0, '1': 0.13, '2': 0.5, '3': 0.745, '4': 1.7 });
    expect(state.addedNotes).toEqual([
      { id: 2, timeSec: 0.26, band: 'clap', velocity: 90 },
      { id: 5, timeSec: 0.6, band: 'open', velocity: 70, fromHit: '2', fromVoice: 'high' },
    ]);
  });

  test('gives a move as milliseconds from the step detection gave the hit', () => {
    // The hat detected on step 1 (125 ms) was moved to 190 ms.
    expect(state.timeOverrides['1']).toBeCloseTo(65, 9);
  });

  test('carries the settings as given', () => {
    const { overrides: _o, velOverrides: _v, timeOverrides: _t, muteSteps: _m, addedNotes: _a, removedNotes: _r, removedVoices: _rv, hitTimes: _h, grid: _g, ...settings } = state;
    expect(settings).toEqual(VALUES);
  });
});

describe('reading the edit state back', () => {
  const close = (e: EditMaps) => ({ ...e, timeOverrides: Object.fromEntries(Object.entries(e.timeOverrides).map(([key, v]) => [key, Math.round(v * 1e9)])) });

  test('gives the same edits over the same detection', () => {
    expect(close(roundTrip(SAMPLE))).toEqual(close(SAMPLE));
  });

  test('finds each hit by its time when the restored detection numbers hits differently', () => {
    const fewer = smallAnalysis(SMALL_HITS().slice(1));
    expect(close(roundTrip(SAMPLE, a, fewer))).toEqual(close(SAMPLE));
    // And written from the smaller detection, read over the full one.
    const pin = edits({ overrides: { [k(2)]: 'ride' } });
    expect(roundTrip(pin, fewer, a)).toEqual(pin);
  });

  test('a moved hit comes back at the time it was moved to, whatever grid the restored detection fits', () => {
    const otherGrid = { ...smallAnalysis(), gridPhase: 0.01, stepSec: 0.1, bpm: 150 };
    expect(roundTrip(SAMPLE, a, otherGrid).timeOverrides[k(1)]).toBeCloseTo(0.19, 12);
  });

  test('edits written without times name the hit at that index; an index with no hit has no effect', () => {
    const r = readEditState({ overrides: { '1': 'mid', '9': 'low' }, timeOverrides: { '3': 10 }, removedVoices: { '2': ['mid'] } })!;
    expect(resolveSavedEdits(r.edits, a)).toEqual(
      edits({ overrides: { [k(1)]: 'mid' }, timeOverrides: { [k(3)]: 0.75 + 0.01 }, removedVoices: { [k(2)]: ['mid'] } }),
    );
  });

  test.each([
    ['not JSON', '{"sensitivity": 0.5,'],
    ['JSON null', 'null'],
    ['a list', '[1, 2]'],
    ['a number', '42'],
  ])('%s gives no edit state', (_name, text) => {
    expect(readEditState(text)).toBeNull();
  });

  test('the parsed object is read like its text', () => {
    expect(readEditState(editStateObject(VALUES, SAMPLE, a))).toEqual(readEditState(JSON.stringify(editStateObject(VALUES, SAMPLE, a))));
  });
});

describe('restored settings are held in range or take their defaults', () => {
  const read = (v: object) => readEditState(v)!;

  test('an empty object gives the defaults and no edits', () => {
    const r = read({});
    expect({ ...r, edits: undefined }).toEqual({
      sensitivity: 0.65,
      gridDiv: 4,
      gains: { kick: 1, snare: 1, hat: 1 },
      layered: true,
      mapId: null,
      bpmOverride: null,
      feelTiming: 100,
      feelDynamics: 100,
      edits: undefined,
    });
    expect(resolveSavedEdits(r.edits, a)).toEqual(edits({}));
  });

  test.each<[string, object, object]>([
    ['sensitivity above 1', { sensitivity: 3 }, { sensitivity: 1 }],
    ['sensitivity below 0', { sensitivity: -0.5 }, { sensitivity: 0 }],
    ['sensitivity as text', { sensitivity: '0.3' }, { sensitivity: 0.65 }],
    ['a grid that is no choice', { gridDiv: 5 }, { gridDiv: 4 }],
    ['a triplet grid', { gridDiv: 3 }, { gridDiv: 3 }],
    ['gains out of range or missing', { gains: { kick: 9, snare: -1 } }, { gains: { kick: 2, snare: 0, hat: 1 } }],
    ['layering as text', { layered: 'no' }, { layered: true }],
    ['an unknown map', { mapId: 'banjo' }, { mapId: null }],
    ['a WAV render', { mapId: 'wav-both' }, { mapId: 'wav-both' }],
    ['feel out of range', { feelTiming: 400, feelDynamics: -20 }, { feelTiming: 150, feelDynamics: 0 }],
    ['tempo 0', { bpmOverride: 0 }, { bpmOverride: null }],
    ['a negative tempo', { bpmOverride: -90 }, { bpmOverride: null }],
    ['an absurd tempo', { bpmOverride: 1e9 }, { bpmOverride: 1000 }],
    ['a fractional tempo', { bpmOverride: 97.5 }, { bpmOverride: 97.5 }],
  ])('%s', (_name, input, expected) => {
    expect(read(input)).toMatchObject(expected);
  });

  test('edits that make no sense are dropped one by one', () => {
    const r = read({
      gridDiv: 2,
      overrides: { '1': 'banjo', x: 'low', '-1': 'low', '01': 'low', '1e3': 'low', ...JSON.parse('{"__proto__": "low"}'), '2': 'mid' },
      velOverrides: { '0': 300, '1': 'loud', '3': 0.2 },
      timeOverrides: { '1': null, '3': 'late', '0': 20 },
      grid: { gridPhase: 0.5, stepSec: 0 },
      muteSteps: { '2': true, '7': true, '8': true, '5': 'yes' },
      removedNotes: { '0': 1, '1': true },
      removedVoices: { '2': ['mid', 'mid', 'gong'], '3': [] },
      addedNotes: [
        { id: 1, timeSec: 0.2, band: 'low', velocity: 500 },
        { id: 1, timeSec: 0.3, band: 'low', velocity: 50 },
        { id: 0, timeSec: 0.3, band: 'low', velocity: 50 },
        { id: 2, timeSec: -1, band: 'low', velocity: 50 },
        { id: 3, timeSec: 0.3, band: 'gong', velocity: 50 },
        { id: 4, timeSec: 0.4, band: 'mid', velocity: 50, fromHit: 'x', fromVoice: 'mid' },
        'note',
      ],
    });
    expect(resolveSavedEdits(r.edits, a)).toEqual(
      edits({
        overrides: { [k(2)]: 'mid' },
        velOverrides: { [k(0)]: 127, [k(3)]: 1 },
        // A grid without steps is none: the move is measured on the restored detection's grid.
        timeOverrides: { [k(0)]: 0.02 },
        muteSteps: [2, 7],
        removedNotes: { [k(1)]: true },
        removedVoices: { [k(2)]: ['mid'] },
        addedNotes: [
          { id: 1, timeSec: 0.2, band: 'low', velocity: 127 },
          { id: 4, timeSec: 0.4, band: 'mid', velocity: 50 },
        ],
      }),
    );
  });
});

describe('whether restored edits were made on a loop', () => {
  const grid = { gridPhase: 0.01, stepSec: 0.125 };
  test.each<[string, Record<string, unknown>, boolean]>([
    ['saved while a song map was shown: no grid, no edits', { sensitivity: 0.6, overrides: {}, muteSteps: {}, grid: null }, false],
    ['saved on a loop without edits: its grid', { grid }, true],
    ['a starter loop\'s hand-written pin without a grid', { overrides: { '2': 'ride' } }, true],
    ['a mute alone', { muteSteps: { '3': true } }, true],
    ['an added note alone', { addedNotes: [{ id: 1, timeSec: 0.5, band: 'low', velocity: 90 }] }, true],
    ['a removed hit alone', { removedNotes: { '4': true } }, true],
    ['a removed voice alone', { removedVoices: { '4': ['high'] } }, true],
    ['a velocity alone', { velOverrides: { '1': 40 } }, true],
    ['a move alone', { timeOverrides: { '1': 12 } }, true],
    ['entries that make no sense are no edits', { overrides: { x: 'ride' }, muteSteps: { '99': true }, grid: { gridPhase: 0, stepSec: 0 } }, false],
  ])('%s', (_name, saved, onLoop) => {
    expect(madeOnLoop(readEditState(saved)!.edits)).toBe(onLoop);
  });
});
