import { describe, expect, test } from 'vitest';
import { clusterByPitch, nameTomClusters, tomPass } from '../../src/engine/tomPass';
import { ringPitch } from '../../src/engine/ringPitch';
import type { Onset, VoiceId } from '../../src/engine/types';
import { FS, kick, noise, snare } from './synth';
import { scene, tom, type Struck } from './kitSynth';

// Signal fixtures are rendered and filtered per test; leave room on a loaded machine.
const SLOW = 30_000;

// The plain definition, lag by lag, to hold the fast path to.
function directPitch(x: Float32Array, fs: number, s: number): { lag: number; r: number } {
  const n = Math.round(0.06 * fs);
  let bestLag = 0;
  let best = 0;
  for (let L = Math.round(fs / 400); L <= Math.round(fs / 50); L++) {
    let xy = 0;
    let xx = 0;
    let yy = 0;
    for (let k = 0; k < n; k++) {
      xy += x[s + k] * x[s + k + L];
      xx += x[s + k] * x[s + k];
      yy += x[s + k + L] * x[s + k + L];
    }
    const r = xx > 0 && yy > 0 ? xy / Math.sqrt(xx * yy) : 0;
    if (r > best) {
      best = r;
      bestLag = L;
    }
  }
  return { lag: bestLag, r: best };
}

function sine(hz: number, seconds: number, decaySec = Infinity, fs = FS): Float32Array {
  const out = new Float32Array(Math.round(seconds * fs));
  for (let i = 0; i < out.length; i++) out[i] = Math.sin((2 * Math.PI * hz * i) / fs) * Math.exp(-i / fs / decaySec);
  return out;
}

describe('ring pitch', { timeout: SLOW }, () => {
  test.each([
    [90, 44100],
    [126, 44100],
    [180, 44100],
    [100, 48000],
    [250, 48000],
  ])('a steady %d Hz ring at %d Hz reads its pitch clearly', (hz, fs) => {
    const p = ringPitch(sine(hz, 0.5, 0.3, fs), fs, Math.round(0.04 * fs));
    expect(Math.abs(p.hz - hz)).toBeLessThan(hz * 0.005);
    expect(p.clarity).toBeGreaterThan(0.99);
  });

  test.each([
    ['a ring whose sampled period is fractional', sine(250, 0.5, 0.3), 250],
    ['a ring at 130 Hz', sine(130, 0.5, 0.3), 130],
  ])('%s reads the period, not a multiple that correlates a hair better', (_name, x, hz) => {
    const p = ringPitch(x, FS, 2000);
    expect(Math.abs(p.hz - hz)).toBeLessThan(hz * 0.01);
  });

  test.each([
    ['noise', (() => { const r = noise(3); return Float32Array.from({ length: FS }, () => r()); })()],
    ['a decaying tom with its click', tom(110)],
    ['two rings at once', sine(97, 1, 0.4).map((v, i) => v + 0.6 * Math.sin((2 * Math.PI * 151 * i) / FS))],
  ])('on %s the correlation matches the lag-by-lag sums', (_name, x) => {
    const start = 1800;
    const fast = ringPitch(x, FS, start);
    const direct = directPitch(x, FS, start);
    // the fast path may only move off the best lag to an equally good earlier peak
    expect(fast.clarity).toBeGreaterThan(direct.r - 1e-3);
    expect(FS / fast.hz).toBeLessThanOrEqual(direct.lag);
  });

  test.each([
    ['silence', new Float32Array(FS), 100],
    ['a window that does not fit twice before the end', sine(100, 0.1), 0],
    ['a negative start', sine(100, 1), -1],
  ])('%s gives no pitch', (_name, x, start) => {
    expect(ringPitch(x, FS, start)).toEqual({ hz: 0, clarity: 0 });
  });
});

describe('tom clusters and names', { timeout: SLOW }, () => {
  test.each([
    ['steps below the ratio stay one drum', [110, 80, 100, 90], [[80, 90, 100, 110]]],
    ['a step above 1.15 starts a new drum', [100, 120], [[100], [120]]],
    ['exactly 1.15 stays', [100, 115], [[100, 115]]],
    ['three drums', [180, 90, 126, 92, 178], [[90, 92], [126], [178, 180]]],
  ])('%s', (_name, pitches, expected) => {
    expect(clusterByPitch(pitches, (x) => x)).toEqual(expected);
  });

  test.each([
    ['one low drum', [[85]], ['ftom']],
    ['one middle drum', [[120]], ['mtom']],
    ['one high drum', [[150]], ['htom']],
    ['95 Hz is already a mid tom', [[95]], ['mtom']],
    ['140 Hz is already a high tom', [[140]], ['htom']],
    ['a cluster is named by its lower median', [[90, 94, 100, 120]], ['ftom']],
    ['two mid toms become mid and high', [[100], [120]], ['mtom', 'htom']],
    ['two high toms become mid and high', [[150], [180]], ['mtom', 'htom']],
    ['two floor toms become floor and mid', [[78], [92]], ['ftom', 'mtom']],
    ['two different names stay', [[90], [150]], ['ftom', 'htom']],
    ['three drums spread by rank', [[150], [175], [210]], ['ftom', 'mtom', 'htom']],
    ['four drums: the middle two are mid toms', [[80], [100], [130], [170]], ['ftom', 'mtom', 'mtom', 'htom']],
  ])('%s', (_name, clusters, expected) => {
    expect(nameTomClusters(clusters)).toEqual(expected);
  });
});

describe('tom pass', { timeout: SLOW }, () => {
  const K = kick();
  const S = snare();
  // Two bars of kick and snare, then the given shots a second apart from 4.2 s.
  function groove(extra: Struck[]): Struck[] {
    const out: Struck[] = [];
    for (let b = 0; b < 2; b++) {
      const t0 = 0.2 + b * 2;
      out.push(
        { sound: K, atSec: t0, voices: ['low'] },
        { sound: S, atSec: t0 + 0.5, voices: ['mid'] },
        { sound: K, atSec: t0 + 1, voices: ['low'] },
        { sound: S, atSec: t0 + 1.5, voices: ['mid'] },
      );
    }
    return [...out, ...extra];
  }
  const at = (k: number) => 4.2 + k;
  const runTom = (shots: Struck[], gain = 1): Onset[] => {
    const seconds = Math.max(...shots.map((s) => s.atSec)) + 1.2;
    const { mono, hits } = scene(seconds, shots);
    tomPass(hits, mono, FS, gain);
    return hits.filter((h) => h.time > 4);
  };
  const names = (hits: Onset[]) => hits.map((h) => h.voices.join('+'));

  test.each([
    [
      'three pitches become floor, mid and high tom',
      [
        { sound: tom(180), atSec: at(0), voices: ['mid'] as VoiceId[] },
        { sound: tom(126), atSec: at(1), voices: ['mid'] as VoiceId[] },
        { sound: tom(90), atSec: at(2), voices: ['low'] as VoiceId[] },
      ],
      ['htom', 'mtom', 'ftom'],
    ],
    [
      'one tom pitch is named by its pitch',
      [
        { sound: tom(126), atSec: at(0), voices: ['mid'] as VoiceId[] },
        { sound: tom(126), atSec: at(1), voices: ['mid'] as VoiceId[] },
      ],
      ['mtom', 'mtom'],
    ],
    ['a ring at 60 Hz is never a tom', [{ sound: tom(60, FS, 0.5), atSec: at(0), voices: ['low'] as VoiceId[] }], ['low']],
    ['a ring at 245 Hz is never a tom', [{ sound: tom(245, FS, 0.5), atSec: at(0), voices: ['mid'] as VoiceId[] }], ['mid']],
    [
      'a tom with another hit 90 ms later has no sustain window',
      [
        { sound: tom(126), atSec: at(0), voices: ['mid'] as VoiceId[] },
        { sound: S, atSec: at(0) + 0.09, voices: ['mid'] as VoiceId[] },
      ],
      ['mid', 'mid'],
    ],
    ['short kicks and snares stay kicks and snares', [{ sound: K, atSec: at(0), voices: ['low'] as VoiceId[] }], ['low']],
  ])('%s', (_name, extra, expected) => {
    expect(names(runTom(groove(extra)))).toEqual(expected);
  });

  test('a hit that was kick and snare at once becomes one tom with the kick velocity', () => {
    const hits = runTom(
      groove([
        { sound: tom(90), atSec: at(0), voices: ['low', 'mid', 'high'], vels: { low: 101, mid: 64, high: 30 } },
        { sound: tom(126), atSec: at(1), voices: ['mid'], vels: { mid: 77 } },
      ]),
    );
    expect(hits[0].voices).toEqual(['high', 'ftom']);
    expect(hits[0].vels).toEqual({ high: 30, ftom: 101 });
    expect(hits[0].band).toBe('ftom');
    expect(hits[1].vels).toEqual({ mtom: 77 });
  });

  test.each([
    ['fewer than two kick or snare hits', [{ sound: tom(126), atSec: 0.2, voices: ['mid'] as VoiceId[] }]],
    ['hats only', [0.2, 1.2].map((t) => ({ sound: tom(126), atSec: t, voices: ['high'] as VoiceId[] }))],
  ])('%s: no toms', (_name, shots) => {
    const { mono, hits } = scene(2.5, shots);
    tomPass(hits, mono, FS, 1);
    expect(hits.some((h) => h.voices.some((v) => v.endsWith('tom')))).toBe(false);
  });

  test('the tom gain moves the sustain threshold', () => {
    // A tom that rings too briefly for the default threshold and passes at a gain of 2.
    const shortTom = tom(126, FS, 0.07);
    const shots = groove([
      { sound: shortTom, atSec: at(0), voices: ['mid'] },
      { sound: shortTom, atSec: at(1), voices: ['mid'] },
    ]);
    expect(names(runTom(shots, 1))).toEqual(['mid', 'mid']);
    expect(names(runTom(shots, 2))).toEqual(['mtom', 'mtom']);
    expect(names(runTom(shots, 0.5))).toEqual(['mid', 'mid']);
  });
});
