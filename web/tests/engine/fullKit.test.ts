import { describe, expect, test } from 'vitest';
import { cymbalPasses } from '../../src/engine/fullKit';
import { detectOnsets } from '../../src/engine/detectOnsets';
import type { DetectorOptions, FullKitSettings, Onset, VoiceId } from '../../src/engine/types';
import { FS, hat, kick, snare } from './synth';
import { closedHat, crash, openHat, place, ride, scene, tom, type Struck } from './kitSynth';

// Signal fixtures are rendered and filtered per test; leave room on a loaded machine.
const SLOW = 30_000;

const FULL: FullKitSettings = {
  full: true,
  cymbalGain: 1,
  tomGain: 1,
  rideGain: 1,
  cymbalsOn: true,
  tomsOn: true,
  rideOn: true,
};

const CRASH = crash();
const OPEN = openHat();
const CLOSED = closedHat();
const RIDE = ride();

function struck(sound: Float32Array, times: number[], voices: VoiceId[] = ['high']): Struck[] {
  return times.map((atSec) => ({ sound, atSec, voices }));
}

function runPasses(seconds: number, shots: Struck[], settings: Partial<FullKitSettings> = {}): Onset[] {
  const { mono, hits } = scene(seconds, shots);
  cymbalPasses(hits, mono, FS, { ...FULL, ...settings });
  return hits;
}

const voicesOf = (hits: Onset[]) => hits.map((h) => h.voices.join('+'));
const every = (n: number, start: number, step: number) => Array.from({ length: n }, (_, k) => start + k * step);

describe('crashes', { timeout: SLOW }, () => {
  test.each([
    ['three crashes a second apart are crashes', 4, struck(CRASH, [0.5, 1.5, 2.5]), ['crash', 'crash', 'crash']],
    ['four crashes a second apart are one crash ridden', 5, struck(CRASH, [0.5, 1.5, 2.5, 3.5]), ['high', 'high', 'high', 'high']],
    ['four crashes two seconds apart are crashes', 9, struck(CRASH, [0.5, 2.5, 4.5, 6.5]), ['crash', 'crash', 'crash', 'crash']],
    // 270 ms before the end there is no middle window to measure; it still rings longer
    // than the other hat, so the open-hat pass takes it
    ['a crash too close to the end is not measured', 1.45, [...struck(CLOSED, [0.1]), ...struck(CRASH, [1.2])], ['high', 'open']],
    ['short hats are no crash', 3, struck(CLOSED, every(8, 0.2, 0.3)), new Array(8).fill('high')],
    ['a crash on a kick keeps the kick and gains the crash', 3, struck(CRASH, [0.5], ['low']), ['low+crash']],
  ])('%s', (_name, seconds, shots, expected) => {
    expect(voicesOf(runPasses(seconds, shots, { cymbalsOn: true, full: false }))).toEqual(expected);
  });

  test('with the cymbals switched off no crash is found', () => {
    const hits = runPasses(4, struck(CRASH, [0.5, 1.5, 2.5]), { cymbalsOn: false });
    expect(voicesOf(hits)).toEqual(['high', 'high', 'high']);
  });

  test('a crash takes over the hat velocity', () => {
    const hits = runPasses(3, [{ sound: CRASH, atSec: 0.5, voices: ['mid', 'high'], vels: { mid: 40, high: 90 } }]);
    expect(hits[0].voices).toEqual(['mid', 'crash']);
    expect(hits[0].vels).toEqual({ mid: 40, crash: 90 });
  });
});

describe('ride', { timeout: SLOW }, () => {
  // The ride has been ringing before the first hit handed to the pass.
  function rideScene(strokeTimes: number[], firstHit: number, extra: Struck[] = []) {
    const { mono } = scene(9, [...struck(RIDE, strokeTimes), ...extra]);
    const { hits } = scene(9, [...struck(RIDE, strokeTimes.slice(firstHit)), ...extra]);
    return { mono, hits };
  }

  test('hats that keep ringing between strokes are a ride', () => {
    const { mono, hits } = rideScene(every(20, 0.2, 0.25), 4);
    cymbalPasses(hits, mono, FS, FULL);
    // the last hat has no following hat to measure its ring against
    expect(voicesOf(hits.slice(0, -1))).toEqual(new Array(hits.length - 1).fill('ride'));
  });

  test.each([
    ['the ride switch off', { ...FULL, rideOn: false }],
    ['groove kit mode', { ...FULL, full: false }],
  ])('%s finds no ride', (_name, settings) => {
    const { mono, hits } = rideScene(every(20, 0.2, 0.25), 4);
    cymbalPasses(hits, mono, FS, settings);
    expect(hits.some((h) => h.voices.includes('ride'))).toBe(false);
  });

  test('choked hats at the same pace stay hats', () => {
    const hits = runPasses(5, struck(CLOSED, every(16, 0.2, 0.25)));
    expect(voicesOf(hits)).toEqual(new Array(16).fill('high'));
  });

  test('hats struck 70 ms apart give no ring measure, so no ride', () => {
    const times = every(20, 0.2, 0.07);
    const { mono, hits } = rideScene(times, 0);
    cymbalPasses(hits, mono, FS, FULL);
    expect(hits.some((h) => h.voices.includes('ride'))).toBe(false);
  });

  test('a ridden crash becomes ride when the ride test succeeds', () => {
    const strokes = every(16, 0.2, 0.25);
    const crashes = struck(CRASH, [5.5, 6.5, 7.5, 8.5]);
    const { mono } = scene(10, [...struck(RIDE, strokes), ...crashes]);
    const { hits } = scene(10, [...struck(RIDE, strokes.slice(4)), ...crashes]);
    cymbalPasses(hits, mono, FS, FULL);
    const late = hits.filter((h) => h.time > 5);
    expect(voicesOf(late)).toEqual(['ride', 'ride', 'ride', 'ride']);
  });

  test('hats just after a crash are left out of the ride measure', () => {
    // A crash at 0.3 s, then ringing strokes only inside the following 1.5 s:
    // none of them may be measured, so the ride test has nothing to go on.
    const strokes = every(6, 0.5, 0.25);
    const { mono, hits } = scene(4, [...struck(CRASH, [0.3]), ...struck(RIDE, strokes)]);
    cymbalPasses(hits, mono, FS, FULL);
    expect(hits.some((h) => h.voices.includes('ride'))).toBe(false);
  });
});

describe('open hats', { timeout: SLOW }, () => {
  const withOpen = (openAt: number[]) =>
    every(16, 0.2, 0.25).map((t, k) => ({ sound: openAt.includes(k) ? OPEN : CLOSED, atSec: t, voices: ['high'] as VoiceId[] }));

  test.each([
    ['one ringing hat among closed ones turns open', withOpen([5]), 1, [5]],
    ['a few ringing hats turn open', withOpen([3, 7, 11, 15]), 1, [3, 7, 11, 15]],
    ['a loop in which most hats ring is taken as closed hats', withOpen(every(12, 0, 1)), 1, []],
    // the lower median of two sustains is the smaller one, which the larger
    // must beat by 2.2 divided by the gain
    ['two equally ringing hats: none at gain 1', struck(OPEN, [0.2, 1.4]), 1, []],
    ['two equally ringing hats: none at gain 2', struck(OPEN, [0.2, 1.4]), 2, []],
    ['two equally ringing hats: both at gain 4', struck(OPEN, [0.2, 1.4]), 4, [0, 1]],
  ])('%s', (_name, shots, cymbalGain, openIdx) => {
    const seconds = Math.max(...shots.map((s) => s.atSec)) + 1;
    const hits = runPasses(seconds, shots, { cymbalGain });
    const open = hits.map((h, k) => (h.voices.includes('open') ? k : -1)).filter((k) => k >= 0);
    expect(open).toEqual(openIdx);
  });

  test('a snare hit whose hat rings keeps the snare and moves the hat velocity to the open hat', () => {
    const shots = withOpen([]);
    shots[6] = { sound: OPEN, atSec: shots[6].atSec, voices: ['mid', 'high'] };
    const { mono, hits } = scene(5, shots.map((s, k) => (k === 6 ? { ...s, vels: { mid: 70, high: 55 } } : s)));
    // the snare body under the open hat
    const snareSound = snare();
    const at = Math.round(hits[6].time * FS);
    for (let i = 0; i < snareSound.length && at + i < mono.length; i++) mono[at + i] += snareSound[i];
    cymbalPasses(hits, mono, FS, FULL);
    expect(hits[6].voices).toEqual(['mid', 'open']);
    expect(hits[6].vels).toEqual({ mid: 70, open: 55 });
    expect(hits[6].band).toBe('mid');
  });

  test('with the cymbals switched off no hat turns open', () => {
    const hits = runPasses(5, withOpen([5]), { cymbalsOn: false });
    expect(hits.every((h) => !h.voices.includes('open'))).toBe(true);
  });
});

describe('nothing to do', { timeout: SLOW }, () => {
  test.each([
    ['no hits', [] as Struck[]],
    ['only kicks and snares', [...struck(kick(), [0.2, 1.2], ['low']), ...struck(snare(), [0.7], ['mid'])]],
  ])('%s leaves the hits as they are', (_name, shots) => {
    const { mono, hits } = scene(2, shots);
    const before = JSON.stringify(hits);
    cymbalPasses(hits, mono, FS, FULL);
    expect(JSON.stringify(hits)).toBe(before);
  });

  test('silence and a broken sample rate change nothing', () => {
    const hits = scene(1, struck(CLOSED, [0.2, 0.5])).hits;
    const before = JSON.stringify(hits);
    cymbalPasses(hits, new Float32Array(FS), FS, FULL);
    cymbalPasses(hits, new Float32Array(0), FS, FULL);
    cymbalPasses(hits, new Float32Array(FS), NaN, FULL);
    expect(JSON.stringify(hits)).toBe(before);
  });
});

describe('through the detector', { timeout: SLOW }, () => {
  // Four bars of kick, snare and eighth hats at 120 BPM: a crash on the first bar, an
  // open hat at the end of the second, then three toms a second apart and a last crash.
  const loop = (() => {
    const shots: { sound: Float32Array; atSec: number }[] = [];
    const [K, S, H, O] = [kick(), snare(), hat(), OPEN];
    const C = crash(FS, 21, 0.6);
    for (let bar = 0; bar < 4; bar++) {
      for (let k = 0; k < 8; k++) {
        const t = 0.1 + bar * 2 + k * 0.25;
        if (bar === 3 && k >= 4) continue;
        shots.push({ sound: bar === 1 && k === 7 ? O : H, atSec: t });
        if (k % 4 === 0) shots.push({ sound: K, atSec: t });
        if (k % 4 === 2) shots.push({ sound: S, atSec: t });
      }
    }
    shots.push({ sound: C, atSec: 0.1 });
    [180, 126, 90].forEach((hz, k) => shots.push({ sound: tom(hz), atSec: 7.1 + k }));
    shots.push({ sound: K, atSec: 10.1 }, { sound: C, atSec: 10.1 });
    const x = place(12, shots);
    return { sampleRate: FS, length: x.length, duration: x.length / FS, numberOfChannels: 1, getChannelData: () => x };
  })();
  const FULL_VOICES: VoiceId[] = ['crash', 'open', 'ride', 'htom', 'mtom', 'ftom'];
  const found = (options: DetectorOptions) =>
    detectOnsets(loop, options)
      .onsets.filter((h) => h.voices.some((v) => FULL_VOICES.includes(v)))
      // Hits stand at their attacks: to the hundredth of a second, each reads where its drum was placed.
      .map((h) => [Math.round(h.time * 100) / 100, h.voices.filter((v) => FULL_VOICES.includes(v)).join('+')]);

  test.each([
    ['the full kit finds crashes, the open hat and three toms', { kit: 'full' }, [[0.1, 'crash'], [3.85, 'open'], [7.1, 'htom'], [8.1, 'mtom'], [9.1, 'ftom'], [10.1, 'crash']]],
    ['the groove kit finds none of them', { kit: 'groove' }, []],
    ['the toms switch off leaves the cymbals', { kit: 'full', voices: { toms: false } }, [[0.1, 'crash'], [3.85, 'open'], [10.1, 'crash']]],
    ['the cymbals switch off leaves the toms', { kit: 'full', voices: { cymbals: false } }, [[7.1, 'htom'], [8.1, 'mtom'], [9.1, 'ftom']]],
  ] as [string, DetectorOptions, [number, string][]][])('%s', (_name, options, expected) => {
    expect(found(options)).toEqual(expected);
  });
});
