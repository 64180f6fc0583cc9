import { beforeAll, describe, expect, test, vi } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { bandScore, decideVoices, detectOnsets, velocityCurve } from '../../src/engine/detectOnsets';
import { biquadFilter } from '../../src/engine/frontEnd';
import type { DetectorOptions, DetectorResult, VoiceScores } from '../../src/engine/types';
import { round } from '../../src/engine/voices';
import { rockLoop, type Loop } from './fixtures';
import { FS, mix, noise } from './synth';

// Whole-loop analyses: allow for a machine busy with other work.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

describe('velocity curve', () => {
  test.each([
    [1, 127],
    [0.5, round(127 * 0.5 ** 0.6)],
    [0.1, round(127 * 0.1 ** 0.6)],
    [0, 1],
    [1e-9, 1],
    [2, 127],
    [-1, 1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 127],
  ])('velocityCurve(%s) is %s', (x, v) => {
    expect(velocityCurve(x)).toBe(v);
  });
});

describe('band score', () => {
  // Loudest reference 1: the floor is 0.012 / (max(0.01, gain) × multiplier).
  test.each([
    ['value below its reference scores their ratio', 0.2, 0.5, 1, 1, 0.4],
    ['value above its reference scores 1', 0.9, 0.5, 1, 1, 1],
    ['reference below the floor scores 0', 0.01, 0.011, 1, 1, 0],
    ['a higher gain lowers the floor', 0.005, 0.011, 2, 1, 0.005 / 0.011],
    ['a tiny gain counts as 0.01', 0.5, 0.9, 0, 1, 0],
    ['an infinite multiplier never floors', 0.0001, 0.0002, 1, Infinity, 0.5],
    ['a zero reference that escapes the floor scores 0', 0.1, 0, 1, Infinity, 0],
  ])('%s', (_name, value, reference, gain, multiplier, expected) => {
    expect(bandScore(value, reference, 1, gain, multiplier)).toBeCloseTo(expected, 12);
  });
});

describe('voice decision', () => {
  const ones = { kick: 1, snare: 1, hat: 1 };
  test.each<[string, VoiceScores, boolean, string, string[]]>([
    ['equal scores: kick wins', { kick: 0.5, snare: 0.5, hat: 0.5 }, true, 'low', ['low', 'mid', 'high']],
    ['equal snare and hat: snare wins', { kick: 0.1, snare: 0.5, hat: 0.5 }, false, 'mid', ['mid']],
    ['strong kick raises the snare threshold', { kick: 0.9, snare: 0.6, hat: 0 }, true, 'low', ['low']],
    ['ordinary kick keeps it', { kick: 0.8, snare: 0.6, hat: 0 }, true, 'low', ['low', 'mid']],
    ['strong kick with a very strong snare', { kick: 0.9, snare: 0.76, hat: 0 }, true, 'low', ['low', 'mid']],
    ['nothing passes: the primary alone', { kick: 0.1, snare: 0.2, hat: 0.25 }, true, 'high', ['high']],
    ['thresholds are strict', { kick: 0.35, snare: 0.4, hat: 0.3 }, true, 'mid', ['mid']],
    ['not layered: the primary alone', { kick: 0.9, snare: 0.95, hat: 1 }, false, 'high', ['high']],
  ])('%s', (_name, scores, layered, primary, voices) => {
    const d = decideVoices(scores, ones, layered);
    expect(d.primary).toBe(primary);
    expect(d.voices).toEqual(voices);
  });

  test('gains weight the scores before the thresholds', () => {
    expect(decideVoices({ kick: 0.3, snare: 0.3, hat: 0.3 }, { kick: 2, snare: 1, hat: 0.5 }, true)).toEqual({
      primary: 'low',
      voices: ['low'],
    });
  });
});

describe('the fixture loop', () => {
  let loop: Loop;
  let result: DetectorResult;
  beforeAll(() => {
    loop = rockLoop();
    result = detectOnsets(loop.buffer);
  });

  test('finds every hit once, in the frame that holds its onset or up to two frames before', () => {
    const frames = result.onsets.map((o) => round((o.time * FS) / 256));
    expect(frames).toHaveLength(loop.expected.length);
    frames.forEach((f, i) => {
      const onsetFrame = loop.expected[i].at / 256;
      expect(f).toBeGreaterThanOrEqual(onsetFrame - 3);
      expect(f).toBeLessThanOrEqual(onsetFrame);
      expect(result.onsets[i].time).toBeCloseTo((f * 256) / FS, 12);
    });
  });

  test('gives each hit the voices of the drums that sound in it', () => {
    expect(result.onsets.map((o) => o.voices)).toEqual(loop.expected.map((e) => e.voices));
    for (const o of result.onsets) {
      expect(Object.keys(o.vels).sort()).toEqual([...o.voices].sort());
      for (const v of Object.values(o.vels)) expect(Number.isInteger(v) && v! >= 1 && v! <= 127).toBe(true);
    }
  });

  test('velocities follow the amplitude of the loudest hit', () => {
    const top = Math.max(...result.onsets.map((o) => o.amp));
    for (const o of result.onsets) expect(o.velocity).toBe(velocityCurve(o.amp / top));
    expect(result.onsets.some((o) => o.velocity === 127)).toBe(true);
  });

  test('hands back the onset strength on the 256-sample grid', () => {
    expect(result.fluxHopSec).toBe(256 / FS);
    expect(result.flux.length).toBe(Math.floor((loop.buffer.length - 512) / 256) + 1);
  });

  test('runs identically twice', () => {
    expect(detectOnsets(loop.buffer)).toEqual(result);
    expect(detectOnsets(loop.buffer, { kit: 'full' })).toEqual(detectOnsets(loop.buffer, { kit: 'full' }));
  });

  test.each<[string, DetectorOptions, (r: DetectorResult) => void]>([
    [
      'not layered: one voice per hit, the primary one',
      { layered: false },
      (r) => r.onsets.forEach((o) => expect(o.voices).toEqual([o.band])),
    ],
    [
      'hat off: hat-only hits are dropped, a kick-and-hat hit keeps the kick',
      { voices: { hat: false } },
      (r) => {
        expect(r.onsets.map((o) => o.voices)).toEqual(
          loop.expected.filter((e) => e.voices.length > 1).map((e) => e.voices.filter((v) => v !== 'high')),
        );
        r.onsets.forEach((o) => {
          expect(o.vels.high).toBeUndefined();
          expect(o.voices).toContain(o.band);
        });
      },
    ],
    [
      'kick gain 0: no hit carries the kick',
      { gains: { kick: 0 } },
      (r) => {
        expect(r.onsets.length).toBeGreaterThan(0);
        r.onsets.forEach((o) => expect(o.voices).not.toContain('low'));
      },
    ],
    [
      'every family off: no hits',
      { voices: { kick: false, snare: false, hat: false } },
      (r) => expect(r.onsets).toEqual([]),
    ],
  ])('%s', (_name, options, check) => {
    check(detectOnsets(loop.buffer, options));
  });
});

describe('peak picking', () => {
  test('two hits 30 ms apart give one hit', () => {
    const at = 10240;
    const x = mix(40000, [
      { drum: 'snare', at },
      { drum: 'snare', at: at + round(0.03 * FS) },
    ]);
    const hits = detectOnsets(makeAudioBuffer([x], FS)).onsets;
    expect(hits).toHaveLength(1);
  });

  test.each([
    [100, false],
    [160, true],
  ])('a softer hit %s ms after a loud one passes the wide pass\'s masking: %s', (ms, found) => {
    const at = 10240;
    const second = at + round((ms / 1000) * FS);
    const x = mix(second + 30000, [
      { drum: 'snare', at },
      { drum: 'snare', at: second, gain: 0.42 },
    ]);
    const r = detectOnsets(makeAudioBuffer([x], FS));
    const near = r.onsets.filter((o) => Math.abs(o.time * FS - second) < 4 * 256);
    expect(near.some((o) => o.origin === 'wide')).toBe(found);
    if (!found) {
      // What the wide pass skipped: a strength peak below the first hit's decayed strength.
      const first = round((r.onsets[0].frameTime! * FS) / 256);
      const frames = near.map((o) => round((o.frameTime! * FS) / 256));
      for (const f of frames) {
        const d = ((f - first) * 256) / FS;
        expect(r.flux[f]).toBeLessThan(r.flux[first] * Math.exp(-d / 0.075));
      }
    }
  });

  test('a quiet hit after a loud one is found only at high sensitivity', () => {
    const x = mix(FS, [
      { drum: 'kick', at: 2560 },
      { drum: 'hat', at: 2560 + 11008, gain: 0.1 },
    ]);
    const b = makeAudioBuffer([x], FS);
    expect(detectOnsets(b, { sensitivity: 0 }).onsets).toHaveLength(1);
    expect(detectOnsets(b, { sensitivity: 1 }).onsets).toHaveLength(2);
  });

  test.each<[string, DetectorOptions, DetectorOptions]>([
    ['above 1 is clamped to 1', { sensitivity: 5 }, { sensitivity: 1 }],
    ['below 0 is clamped to 0', { sensitivity: -3 }, { sensitivity: 0 }],
    ['missing counts as 0.65', {}, { sensitivity: 0.65 }],
    ['not a number counts as 0.65', { sensitivity: Number.NaN }, { sensitivity: 0.65 }],
  ])('sensitivity %s', (_name, a, b) => {
    const x = mix(FS, [
      { drum: 'kick', at: 2560 },
      { drum: 'hat', at: 2560 + 11008, gain: 0.1 },
      { drum: 'snare', at: 30000, gain: 0.3 },
    ]);
    const buffer = makeAudioBuffer([x], FS);
    expect(detectOnsets(buffer, a)).toEqual(detectOnsets(buffer, b));
  });
});

describe('dark hats', () => {
  // Kicks with a 4 kHz ring 60 ms after each: the wide pass is masked, the 6 kHz band hears
  // almost nothing of the ring next to one bright click, the 3.5 kHz band hears it well.
  function darkLoop(ringGain: number): Float32Array {
    const len = 5 * FS;
    const kicks = Array.from({ length: 16 }, (_, k) => 0.5 + 0.25 * k);
    const x = mix(len, kicks.map((t) => ({ drum: 'kick' as const, at: round(t * FS) })));
    const add = (s: Float32Array, at: number) => {
      for (let i = 0; i < s.length && at + i < len; i++) x[at + i] += s[i];
    };
    const rnd = noise(99);
    let click: Float32Array = Float32Array.from({ length: 2000 }, (_, i) => rnd() * Math.exp(-i / FS / 0.003));
    click = biquadFilter(biquadFilter(click, 'hp', 9000, FS), 'hp', 9000, FS);
    add(click, round(0.1 * FS));
    const ring = Float32Array.from(
      { length: 8000 },
      (_, i) => ringGain * Math.sin((2 * Math.PI * 4000 * i) / FS) * Math.exp(-i / FS / 0.1),
    );
    for (const t of kicks) add(ring, round((t + 0.06) * FS));
    return x;
  }

  test('when the 3.5 kHz pass finds hats, every hit reads its air band from 3.5 kHz', () => {
    const r = detectOnsets(makeAudioBuffer([darkLoop(0.1)], FS));
    expect(r.onsets.filter((o) => o.origin === 'hat').length).toBeGreaterThan(0);
    r.onsets.forEach((o) => expect(o.bands.air).toBe(o.bands.airLo));
  });

  test('without the rings the air band stays at 6 kHz', () => {
    const r = detectOnsets(makeAudioBuffer([darkLoop(0)], FS));
    expect(r.onsets.some((o) => o.bands.air !== o.bands.airLo)).toBe(true);
  });
});
