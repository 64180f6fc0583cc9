import { describe, expect, test, vi } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import {
  bandAnalysis,
  bandBins,
  biquadFilter,
  blockLength,
  blockRms,
  frameCount,
  frameEnvelope,
  frameRms,
  monoMix,
  onePoleLowPass,
  onsetStrength,
  powerSpectrum,
  tiltOf,
} from '../../src/engine/frontEnd';
import { FS, kick, noise } from './synth';

// Whole-loop analyses: allow for a machine busy with other work.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

function sine(hz: number, n: number, fs = FS, amp = 0.5): Float32Array {
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) out[i] = amp * Math.sin((2 * Math.PI * hz * i) / fs);
  return out;
}

describe('frame and block grids', () => {
  test.each([
    [0, 1],
    [1, 1],
    [511, 1],
    [512, 1],
    [767, 1],
    [768, 2],
    [44100, 171],
  ])('%s samples have %s frames', (n, frames) => {
    expect(frameCount(n)).toBe(frames);
    expect(frameEnvelope(new Float32Array(n)).length).toBe(frames);
  });

  test('a signal shorter than a frame has one frame over the samples that exist', () => {
    const x = new Float32Array([3, 4]);
    expect(frameRms(x, 0)).toBeCloseTo(Math.sqrt(25 / 2), 6);
    expect(frameRms(x, 1)).toBe(0);
    expect(frameRms(new Float32Array(0), 0)).toBe(0);
  });

  test.each([
    [44100, 221],
    [48000, 240],
    [8000, 40],
    [100, 1],
  ])('a 5 ms block at %s Hz is %s samples', (fs, len) => {
    expect(blockLength(fs)).toBe(len);
  });

  test('blocks drop the trailing partial block', () => {
    const x = new Float32Array([1, 1, 2, 2, 3]);
    expect(Array.from(blockRms(x, 2))).toEqual([1, 2]);
    expect(blockRms(new Float32Array(1), 2).length).toBe(0);
  });
});

describe('mono mix', () => {
  test('equal channels give the channel itself; the mix is the channel mean', () => {
    const a = sine(440, 1000);
    expect(monoMix(makeAudioBuffer([a, a], FS))).toEqual(a);
    const b = new Float32Array([1, -1, 0.5]);
    const c = new Float32Array([0, 1, 0.25]);
    expect(Array.from(monoMix(makeAudioBuffer([b, c], FS)))).toEqual([0.5, 0, 0.375]);
  });

  test('non-finite samples are left out of the sum', () => {
    const b = new Float32Array([Number.NaN, 1, Number.POSITIVE_INFINITY]);
    const c = new Float32Array([1, 1, 1]);
    expect(Array.from(monoMix(makeAudioBuffer([b, c], FS)))).toEqual([0.5, 1, 0.5]);
  });
});

describe('filters', () => {
  test('the one-pole low-pass follows y += a (x − y) from 0', () => {
    const x = new Float32Array([1, 0, 1, 1]);
    const a = 1 - Math.exp((-2 * Math.PI * 1000) / FS);
    let y = 0;
    const expected = Array.from(x, (v) => (y += a * (v - y)));
    const got = onePoleLowPass(x, FS, 1000);
    expected.forEach((v, i) => expect(got[i]).toBeCloseTo(v, 6));
  });

  test.each([
    ['lp', 1],
    ['hp', 0],
  ])('a long constant signal through the %s biquad settles at %s', (kind, level) => {
    const y = biquadFilter(new Float32Array(20000).fill(1), kind, 500, FS);
    expect(y[19999]).toBeCloseTo(level, 4);
  });

  test('the biquad starts from rest with the cookbook coefficients', () => {
    const w = (2 * Math.PI * 1000) / FS;
    const alpha = Math.sin(w) / Math.SQRT2;
    const b0 = (1 - Math.cos(w)) / 2;
    const y = biquadFilter(new Float32Array([1, 0]), 'lp', 1000, FS);
    expect(y[0]).toBeCloseTo(b0 / (1 + alpha), 8);
    const y1 = (2 * b0 - -2 * Math.cos(w) * y[0]) / (1 + alpha);
    expect(y[1]).toBeCloseTo(y1, 7);
  });

  test.each([
    [100, 'lp', 0.7],
    [10000, 'lp', 0.02],
    [100, 'hp', 0.02],
    [5000, 'hp', 0.7],
  ])('a %s Hz sine through a 1 kHz %s keeps about %s of its level', (hz, kind, keep) => {
    const x = sine(hz, 20000);
    const y = biquadFilter(x, kind, 1000, FS);
    const rms = (s: Float32Array) => frameRms(s.subarray(10000), 0);
    const ratio = rms(y) / rms(x);
    if (keep > 0.5) expect(ratio).toBeGreaterThan(keep);
    else expect(ratio).toBeLessThan(keep);
  });
});

describe('power spectrum', () => {
  test('matches the discrete Fourier transform with kernel e^(−2πikn/N)', () => {
    const rnd = noise(3);
    const n = 64;
    const frame = Float32Array.from({ length: n }, () => rnd());
    const p = powerSpectrum(frame);
    expect(p.length).toBe(n / 2);
    for (let k = 0; k < n / 2; k++) {
      let re = 0;
      let im = 0;
      for (let t = 0; t < n; t++) {
        re += frame[t] * Math.cos((-2 * Math.PI * k * t) / n);
        im += frame[t] * Math.sin((-2 * Math.PI * k * t) / n);
      }
      expect(p[k]).toBeCloseTo(re * re + im * im, 3);
    }
  });
});

describe('band analysis', () => {
  test.each([
    [44100, { sub: [1, 5], body: [6, 26], crack: [42, 232], air: [279, 743], airLo: [163, 743] }],
    [32000, { sub: [2, 7], body: [8, 35], crack: [58, 320], air: [384, 1023], airLo: [224, 1023] }],
    [16000, { sub: [4, 14], body: [15, 70], crack: [115, 640], air: [768, 1023], airLo: [448, 1023] }],
  ])('band bins at %s Hz', (fs, bins) => {
    expect(bandBins(fs)).toEqual(bins);
  });

  test.each([
    [0, 0],
    [400, 0.2],
    [12400, 1],
    [40000, 1],
  ])('a centroid of %s Hz gives a tilt of %s', (hz, tilt) => {
    expect(tiltOf(hz)).toBeCloseTo(tilt, 10);
  });

  test('silence has no bands and a tilt of 0', () => {
    const r = bandAnalysis(new Float32Array(5000), FS, 100);
    expect(r.tilt).toBe(0);
    expect(Object.values(r.bands).every((v) => v === 0)).toBe(true);
  });

  test.each([
    [60, 'sub'],
    [300, 'body'],
    [2000, 'crack'],
    [9000, 'air'],
  ])('a %s Hz sine lands in the %s band', (hz, band) => {
    const r = bandAnalysis(sine(hz, 8192), FS, 1000);
    const entries = Object.entries(r.bands).filter(([k]) => k !== 'airLo');
    const loudest = entries.reduce((a, b) => (b[1] > a[1] ? b : a));
    expect(loudest[0]).toBe(band);
    expect(r.tilt).toBeCloseTo(tiltOf(hz), 1);
  });

  test('a hit within the last 2048 samples is read from the frame that ends at the end', () => {
    const x = sine(1000, 10000);
    for (let i = 9000; i < 10000; i++) x[i] *= 3;
    const atEnd = bandAnalysis(x, FS, 9500);
    const lastFrame = bandAnalysis(x, FS, 10000 - 2048 - Math.floor(0.002 * FS + 0.5));
    expect(atEnd).toEqual(lastFrame);
  });

  test('a signal shorter than 2048 samples is read from its start, padded with zeros', () => {
    const x = sine(1000, 1500);
    const padded = new Float32Array(4096);
    padded.set(x);
    expect(bandAnalysis(x, FS, 700)).toEqual(bandAnalysis(padded, FS, 0 - Math.floor(0.002 * FS + 0.5)));
  });
});

describe('onset strength', () => {
  test('silence has zero strength in every frame', () => {
    const s = onsetStrength(new Float32Array(10000), FS);
    expect(s.flux.length).toBe(frameCount(10000));
    expect(s.flux.every((v) => v === 0)).toBe(true);
  });

  test('a hit gives a strength of 1 at its onset frame region and stays within 0..1', () => {
    const x = new Float32Array(30000);
    x.set(kick(), 10240);
    const { flux } = onsetStrength(x, FS);
    const max = Math.max(...flux);
    expect(max).toBe(1);
    const peak = flux.indexOf(1);
    // The smoothed envelopes may lead the hit by two frames; the hit starts in frame 40.
    expect(peak).toBeGreaterThanOrEqual(37);
    expect(peak).toBeLessThanOrEqual(40);
    expect(flux.every((v) => v >= 0 && v <= 1)).toBe(true);
  });

  test('frame 0 carries the summed level of the first frame', () => {
    const x = sine(200, 3000);
    const s = onsetStrength(x, FS);
    const raw0 = s.low[0] + s.mid[0] + 1.5 * s.high[0];
    let max = raw0;
    for (let f = 1; f < s.flux.length; f++) {
      const r =
        Math.max(0, s.low[f] - s.low[f - 1]) +
        Math.max(0, s.mid[f] - s.mid[f - 1]) +
        1.5 * Math.max(0, s.high[f] - s.high[f - 1]);
      max = Math.max(max, r);
    }
    expect(s.flux[0]).toBeCloseTo(raw0 / max, 5);
  });
});
