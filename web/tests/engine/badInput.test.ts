import { describe, expect, test, vi } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { detectOnsets } from '../../src/engine/detectOnsets';
import { displayPeaks } from '../../src/engine/displayPeaks';
import { applyFeel } from '../../src/engine/feel';
import { fitGrid } from '../../src/engine/grid';
import { estimateTempo } from '../../src/engine/tempo';
import type { AudioBufferLike, DetectorOptions } from '../../src/engine/types';
import { FS, mix, rockBeat } from './synth';

// Whole-loop analyses: allow for a machine busy with other work.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

/** Every number reachable from a value, typed arrays included. */
function numbersIn(value: unknown, out: number[] = []): number[] {
  if (typeof value === 'number') out.push(value);
  else if (ArrayBuffer.isView(value)) out.push(...Array.from(value as Float32Array));
  else if (Array.isArray(value)) value.forEach((v) => numbersIn(v, out));
  else if (value && typeof value === 'object') Object.values(value).forEach((v) => numbersIn(v, out));
  return out;
}

function expectAllFinite(value: unknown): void {
  expect(numbersIn(value).filter((v) => !Number.isFinite(v))).toEqual([]);
}

const beat = () => mix(2 * FS, rockBeat(1, 11025, 1024));

function withSamples(samples: number[], at: number[]): Float32Array {
  const x = beat();
  for (const i of at) x[i] = samples[i % samples.length];
  return x;
}

const silentBuffers: [string, AudioBufferLike][] = [
  ['an empty buffer', makeAudioBuffer([new Float32Array(0)], FS)],
  ['a buffer without channels', makeAudioBuffer([], FS)],
  ['one silent sample', makeAudioBuffer([new Float32Array([0])], FS)],
  ['one second of silence', makeAudioBuffer([new Float32Array(FS), new Float32Array(FS)], FS)],
  ['only NaN samples', makeAudioBuffer([new Float32Array(FS).fill(Number.NaN)], FS)],
  ['only infinite samples', makeAudioBuffer([new Float32Array(FS).fill(Number.POSITIVE_INFINITY)], FS)],
];

describe('buffers without hits', () => {
  test.each(silentBuffers)('%s: no hits, zero flux, an empty grid', (_name, buffer) => {
    const r = detectOnsets(buffer);
    expect(r.onsets).toEqual([]);
    expect(r.flux.length).toBeGreaterThanOrEqual(1);
    expect(r.flux.every((v) => v === 0)).toBe(true);
    expect(r.fluxHopSec).toBe(256 / FS);
    expect(estimateTempo(buffer)).toBeUndefined();
    const g = fitGrid(buffer, 120, 4, { kit: 'full' });
    expect(g).toMatchObject({ onsets: [], gridPhase: 0, swingPct: 50, meanDevMs: 0, tightnessMs: 0, steps: 16 });
    expect(g.peaksHi).toHaveLength(720);
    expectAllFinite(g);
  });
});

const noisy: [string, AudioBufferLike][] = [
  ['NaN samples inside a loop', makeAudioBuffer([withSamples([Number.NaN], [0, 5000, 22050, 40000])], FS)],
  [
    'infinite samples inside a loop',
    makeAudioBuffer([withSamples([Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY], [10, 5001, 30000])], FS),
  ],
  ['samples at the single-precision limit', makeAudioBuffer([withSamples([3.4e38, -3.4e38], [20000, 20001, 50000])], FS)],
  ['samples of 1e30 everywhere', makeAudioBuffer([beat().map((v) => v * 1e30)], FS)],
  ['one loud sample', makeAudioBuffer([new Float32Array([0.5])], FS)],
  ['a few hundred samples', makeAudioBuffer([beat().subarray(1000, 1300)], FS)],
  ['denormal samples', makeAudioBuffer([beat().map((v) => v * 1e-40)], FS)],
  ['a very low sample rate', makeAudioBuffer([beat()], 3000)],
  ['a very high sample rate', makeAudioBuffer([beat()], 384000)],
];

describe('damaged or unusual audio', () => {
  test.each(noisy)('%s: no throw and no NaN anywhere', (_name, buffer) => {
    const r = fitGrid(buffer, 120, 4, { kit: 'full' });
    expectAllFinite(r);
    for (const o of r.onsets) expect(o.voices.length).toBeGreaterThan(0);
    const tempo = estimateTempo(buffer);
    if (tempo !== undefined) expect(tempo >= 70 && tempo < 180).toBe(true);
    expectAllFinite(applyFeel(r, 37, 140));
  });

  test('samples far beyond full scale are held at the limit', () => {
    const a = beat().map((v) => v * 1e30);
    const b = a.map((v) => Math.sign(v) * Math.min(Math.abs(v), 1e6));
    expect(detectOnsets(makeAudioBuffer([a], FS))).toEqual(detectOnsets(makeAudioBuffer([b], FS)));
  });

  test('non-finite samples count as silence', () => {
    const clean = beat();
    const damaged = clean.slice();
    damaged[5000] = Number.NaN;
    clean[5000] = 0;
    expect(detectOnsets(makeAudioBuffer([damaged], FS))).toEqual(detectOnsets(makeAudioBuffer([clean], FS)));
  });
});

const extremeOptions: [string, DetectorOptions][] = [
  ['huge sensitivity', { sensitivity: 1e300 }],
  ['negative infinite sensitivity', { sensitivity: Number.NEGATIVE_INFINITY }],
  ['infinite and NaN gains', { gains: { kick: Number.POSITIVE_INFINITY, snare: Number.NaN, hat: 1e300 } }],
  ['negative gains', { gains: { kick: -2, snare: -1e-9, hat: -5 } }],
  ['zero gains', { gains: { kick: 0, snare: 0, hat: 0 } }],
  [
    'extreme kit gains',
    { kit: 'full', cymbalGain: Number.POSITIVE_INFINITY, tomGain: -1, rideGain: Number.NaN },
  ],
  ['an unknown kit mode', { kit: 'orchestra' }],
  ['every switch off', { voices: { kick: false, snare: false, hat: false, toms: false, cymbals: false, ride: false } }],
];

describe('extreme options', () => {
  const buffer = makeAudioBuffer([beat()], FS);
  test.each(extremeOptions)('%s: no throw and no NaN', (_name, options) => {
    const r = fitGrid(buffer, 120, 4, options);
    expectAllFinite(r);
    for (const o of r.onsets) {
      expect(o.voices.length).toBeGreaterThan(0);
      expect(o.velocity >= 1 && o.velocity <= 127).toBe(true);
    }
  });

  test.each([
    [0, 4],
    [-120, 4],
    [Number.NaN, Number.NaN],
    [Number.POSITIVE_INFINITY, 0],
    [1e-300, 3],
    [1e300, 8],
    [120, 1e9],
  ])('a tempo of %s at division %s still gives a finite grid', (bpm, div) => {
    const r = fitGrid(buffer, bpm, div);
    expectAllFinite(r);
    expect(r.stepSec).toBeGreaterThan(0);
    expect(r.steps % (4 * r.gridDiv)).toBe(0);
  });

  test.each([
    [Number.NaN, 100],
    [Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY],
    [1e6, -1e6],
  ])('feel amounts %s / %s give finite hits', (timing, dynamics) => {
    const r = applyFeel(fitGrid(buffer, 120), timing, dynamics);
    expectAllFinite(r);
    r.onsets.forEach((o) => expect(o.velocity >= 1 && o.velocity <= 127).toBe(true));
  });

  test.each([0, -5, Number.NaN, 2.7, 100000])('display peaks with %s buckets', (k) => {
    const p = displayPeaks(buffer, k);
    expect(p.peaks.length).toBe(p.tone.length);
    expectAllFinite(p);
  });
});
