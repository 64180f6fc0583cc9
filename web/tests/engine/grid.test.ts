import { beforeAll, describe, expect, test, vi } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { displayPeaks } from '../../src/engine/displayPeaks';
import { applyFeel } from '../../src/engine/feel';
import { detectionInput } from '../../src/engine/detectOnsets';
import { fitGrid, fitGridIn } from '../../src/engine/grid';
import { estimateTempo, refineBeat } from '../../src/engine/tempo';
import type { AnalysisResult } from '../../src/engine/types';
import { round } from '../../src/engine/voices';
import { EIGHTH, LOOP_BPM, rockLoop } from './fixtures';
import { FS, mix, rockBeat, type Placed } from './synth';

// Whole-loop analyses: allow for a machine busy with other work.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

const HOP = 256 / FS;

/** Tempo of a whole lag in frames, folded into [70, 180) and rounded to one decimal. */
function tempoOfLag(lag: number): number {
  let t = 60 / (lag * HOP);
  while (t < 70) t *= 2;
  while (t >= 180) t /= 2;
  return round(t * 10) / 10;
}

/** Snares every `period` seconds for `seconds`. */
function pulse(period: number, seconds: number): Float32Array {
  const placed: Placed[] = [];
  for (let t = 0.05; t < seconds - 0.3; t += period) placed.push({ drum: 'snare', at: round(t * FS) });
  return mix(round(seconds * FS), placed);
}

describe('tempo estimate', () => {
  test('the fixture loop, whose beat is a whole 86 frames, reads as that lag', () => {
    expect(estimateTempo(rockLoop().buffer)).toBe(tempoOfLag(86));
  });

  test.each([
    ['a pulse at 200 BPM is halved', 0.3, 100],
    ['a pulse at 60 BPM is doubled', 1, 120],
    ['a pulse at 100 BPM stays', 0.6, 100],
  ])('%s', (_name, period, bpm) => {
    const t = estimateTempo(makeAudioBuffer([pulse(period, 8)], FS));
    expect(t).toBeDefined();
    expect(Math.abs(t! - bpm)).toBeLessThan(1.5);
    expect(t! >= 70 && t! < 180).toBe(true);
    expect(round(t! * 10) / 10).toBe(t);
  });

  /** Four bars of a rock beat played exactly in time at `bpm`, each hit on its nearest sample. */
  function tightLoop(bpm: number): Float32Array {
    const eighth = (60 / bpm / 2) * FS;
    const start = 1000;
    const placed = rockBeat(4, 1, 0).map((p) => ({ ...p, at: start + round(p.at * eighth) }));
    return mix(round(start + 32 * eighth + 0.5 * FS), placed);
  }

  test.each([93, 120, 137.5])('a machine-tight loop at %s BPM, no whole number of frames a beat, reads as its own tempo', (bpm) => {
    const buffer = makeAudioBuffer([tightLoop(bpm)], FS);
    const t = estimateTempo(buffer)!;
    expect(Math.abs(t - bpm)).toBeLessThanOrEqual(0.05);
    // The groove measured at the estimate is the groove at the true tempo: no drift across the loop.
    expect(fitGrid(buffer, t, 4).tightnessMs).toBe(fitGrid(buffer, bpm, 4).tightnessMs);
  });

  // Hits as the detector gives them: times in seconds, velocities 1..127.
  const beats = (n: number, beat: number, at = (k: number) => 0.1 + k * beat) => Array.from({ length: n }, (_, k) => ({ time: at(k), velocity: 100 }));
  const swung = (n: number, beat: number) =>
    beats(n, beat).flatMap((h) => [h, { time: h.time + (2 / 3) * beat, velocity: 60 }]);

  test.each([
    ['hits on every beat, the rough beat 1 % long', beats(64, 0.5), 0.505, 0.5],
    ['a first hit the detector found 12 ms early', beats(16, 0.5, (k) => 0.1 + k * 0.5 - (k === 0 ? 0.012 : 0)), 0.498, 0.5],
    ['swung off-beats between the beats', swung(32, 0.6), 0.603, 0.6],
    ['a single hit: the rough beat stands', beats(1, 0.5), 0.505, 0.505],
    ['a flam on one beat line: the rough beat stands', beats(2, 0.5, (k) => 0.1 + k * 0.01), 0.505, 0.505],
  ])('refining the beat: %s', (_name, hits, rough, beat) => {
    expect(refineBeat(hits, rough)).toBeCloseTo(beat, 9);
  });

  test.each([
    ['shorter than the 190 BPM lag', round((54 * 256 + 256) * 1)],
    ['a single frame', 300],
  ])('a buffer %s has no estimate', (_name, n) => {
    const x = new Float32Array(n);
    for (let i = 0; i < n; i += 2000) x[i] = 1;
    expect(estimateTempo(makeAudioBuffer([x], FS))).toBeUndefined();
  });
});

describe('grid fit of the fixture loop', () => {
  let r: AnalysisResult;
  beforeAll(() => {
    r = fitGrid(rockLoop().buffer, LOOP_BPM, 4);
  });

  test('puts every eighth on its even sixteenth step, close to the grid', () => {
    expect(r.onsets.map((o) => o.gridIndex)).toEqual(r.onsets.map((_, e) => 2 * e));
    for (const o of r.onsets) expect(Math.abs(o.devMs)).toBeLessThan((3 * 256 * 1000) / FS);
  });

  test('measures deviations from the fitted phase', () => {
    expect(r.onsets[0].gridIndex).toBe(0);
    expect(r.stepSec).toBeCloseTo(EIGHTH / 2 / FS, 12);
    for (const o of r.onsets) {
      const e = o.time - (r.gridPhase + o.gridIndex * r.stepSec);
      expect(o.devMs).toBeCloseTo(1000 * e, 9);
      expect(o.devTicks).toBe(round(((e * r.bpm) / 60) * 960));
      expect(o.time - r.gridPhase).toBeGreaterThan(-r.stepSec / 2);
    }
    const mean = r.onsets.reduce((a, o) => a + o.devMs, 0) / r.onsets.length;
    expect(r.meanDevMs).toBeCloseTo(mean, 9);
    const sd = Math.sqrt(r.onsets.reduce((a, o) => a + (o.devMs - mean) ** 2, 0) / r.onsets.length);
    expect(r.tightnessMs).toBeCloseTo(sd, 9);
  });

  test('straight eighths swing 50 %; two bars cover 32 steps', () => {
    expect(Math.abs(r.swingPct - 50)).toBeLessThan(1.5);
    expect(r.steps).toBe(32);
    expect(r).toMatchObject({ bpm: LOOP_BPM, gridDiv: 4, fluxHopSec: HOP });
    expect(r.duration).toBe(rockLoop().buffer.length / FS);
    expect(r.peaksHi).toHaveLength(720);
    expect(r.tone).toHaveLength(720);
  });

  test('runs identically twice', () => {
    expect(fitGrid(rockLoop().buffer, LOOP_BPM, 4)).toEqual(r);
  });
});

describe('grid rules', () => {
  test('off-beats at two thirds of the beat swing about 66.7 %', () => {
    const r = fitGrid(rockLoop(1 / 3).buffer, LOOP_BPM, 3);
    expect(Math.abs(r.swingPct - 200 / 3)).toBeLessThan(1.5);
  });

  test.each([
    [63, 64],
    [64, 80],
    [15, 16],
  ])('at division 4 a last hit on step %s gives %s steps', (last, steps) => {
    // 120 BPM at division 4: a step is 0.125 s; the hits sit on frame starts so they land on the grid.
    const at = (step: number) => round((step * 0.125 * FS) / 256) * 256 + 2560;
    const x = mix(at(last) + FS, [
      { drum: 'snare', at: at(0) },
      { drum: 'snare', at: at(4) },
      { drum: 'snare', at: at(last) },
    ]);
    const r = fitGrid(makeAudioBuffer([x], FS), 120, 4);
    expect(r.onsets.map((o) => o.gridIndex)).toEqual([0, 4, last]);
    expect(r.steps).toBe(steps);
  });

  test('a one-bar loop whose last hit rounds onto the loop\'s end is one bar: that hit is the next pass\'s downbeat', () => {
    // A break at 166.7 BPM cut to 1.44 s, its last snare pushed so late it meets the end line.
    const step = 60 / 166.7 / 4;
    const hits: Placed[] = [0, 4, 8, 12, 15.55].map((k) => ({ drum: 'snare', at: round(k * step * FS) }));
    const r = fitGrid(makeAudioBuffer([mix(round(1.44 * FS), hits)], FS), 166.7, 4);
    expect(r.onsets.map((o) => o.gridIndex)).toEqual([0, 4, 8, 12, 16]);
    expect(r.steps).toBe(16);
  });

  test('a loop without hits has an empty one-bar grid', () => {
    const r = fitGrid(makeAudioBuffer([new Float32Array(FS)], FS), 97, 8);
    expect(r).toMatchObject({ onsets: [], gridPhase: 0, swingPct: 50, meanDevMs: 0, tightnessMs: 0, steps: 32 });
    expect(r.stepSec).toBeCloseTo(60 / 97 / 8, 12);
  });
});

describe('feel scaling', () => {
  let r: AnalysisResult;
  beforeAll(() => {
    r = fitGrid(rockLoop(0.1).buffer, LOOP_BPM, 4);
  });

  test('100 / 100 returns the very same result', () => {
    expect(applyFeel(r, 100, 100)).toBe(r);
  });

  test.each([0, 50, 150])('timing %s percent scales each deviation from its grid time', (pct) => {
    const f = applyFeel(r, pct, 100);
    const t = pct / 100;
    f.onsets.forEach((o, i) => {
      const src = r.onsets[i];
      const gridTime = src.time - src.devMs / 1000;
      expect(o.time).toBeCloseTo(Math.max(0, gridTime + (src.devMs * t) / 1000), 12);
      expect(o.devMs).toBeCloseTo(src.devMs * t, 12);
      expect(o.devTicks).toBe(round(src.devTicks * t));
      expect(o.gridIndex).toBe(src.gridIndex);
      expect(o.velocity).toBe(src.velocity);
    });
    expect(f.meanDevMs).toBeCloseTo(r.meanDevMs * t, 12);
    expect(f.tightnessMs).toBeCloseTo(r.tightnessMs * t, 12);
    expect(f.swingPct).toBe(r.swingPct);
    expect(r.onsets[1].devMs).not.toBe(0);
  });

  test.each([0, 40, 150])('dynamics %s percent scales each velocity about the mean', (pct) => {
    const f = applyFeel(r, 100, pct);
    const m = r.onsets.reduce((a, o) => a + o.velocity, 0) / r.onsets.length;
    const scale = (v: number) => Math.min(127, Math.max(1, round(m + ((v - m) * pct) / 100)));
    f.onsets.forEach((o, i) => {
      const src = r.onsets[i];
      expect(o.velocity).toBe(scale(src.velocity));
      for (const [voice, v] of Object.entries(src.vels)) expect(o.vels[voice as keyof typeof o.vels]).toBe(scale(v!));
      expect(o.time).toBeCloseTo(src.time, 12);
    });
    if (pct === 0) expect(new Set(f.onsets.map((o) => o.velocity)).size).toBe(1);
  });

  test('the source result is left untouched', () => {
    const before = JSON.stringify(r.onsets);
    applyFeel(r, 0, 0);
    expect(JSON.stringify(r.onsets)).toBe(before);
  });
});

describe('display peaks', () => {
  test('a silent buffer has zero peaks with a mid tone', () => {
    const p = displayPeaks(makeAudioBuffer([new Float32Array(1000)], FS), 10);
    expect(p.peaks).toEqual(new Array(10).fill(0));
    expect(p.tone).toEqual(new Array(10).fill(0.5));
  });

  test('peaks are normalised to the loudest bucket; bass is dark and fizz is bright', () => {
    const n = 8820;
    const x = new Float32Array(2 * n);
    for (let i = 0; i < n; i++) x[i] = 0.2 * Math.sin((2 * Math.PI * 50 * i) / FS);
    for (let i = n; i < 2 * n; i++) x[i] = 0.8 * (i % 2 === 0 ? 1 : -1);
    const p = displayPeaks(makeAudioBuffer([x], FS), 2);
    expect(p.peaks[0]).toBeCloseTo(0.25, 3);
    expect(p.peaks[1]).toBe(1);
    expect(p.tone[0]).toBeLessThan(0.2);
    expect(p.tone[1]).toBeGreaterThan(0.95);
  });

  test('a result of a run on a kept detection input is its own: changing it changes no later run', () => {
    const buffer = rockLoop().buffer;
    const input = detectionInput(buffer);
    const first = fitGridIn(input, LOOP_BPM, 4, { kit: 'full' });
    first.peaksHi.fill(0);
    first.tone.fill(0);
    expect(fitGridIn(input, LOOP_BPM, 4, { kit: 'full' })).toEqual(fitGrid(buffer, LOOP_BPM, 4, { kit: 'full' }));
  });

  const leadingSilence = (): Float32Array => {
    const x = new Float32Array(3 * FS + 77);
    x.set(rockLoop().buffer.getChannelData(0).subarray(0, 2 * FS), FS + 13);
    return x;
  };
  test.each([
    ['a stereo loop', () => { const x = rockLoop().buffer.getChannelData(0); return [x, x.map((v, i) => v * Math.cos(i / 900))]; }, [720, 7, 1]],
    ['sound after a second of silence', () => [leadingSilence()], [720, 13]],
    // A silent signal whose length is no whole number of hops: its last hop is read twice.
    ['a silent signal', () => [new Float32Array(1000)], [10, 1000]],
    ['a signal of one sample per bucket', () => [new Float32Array([0.5, -1, 0.25, 0.125])], [4]],
  ] as const)('the peaks of %s taken on the detection walk equal the peaks read on their own', (_, channels, counts) => {
    const buffer = makeAudioBuffer(channels(), FS);
    for (const k of counts) expect(detectionInput(buffer, { displayBuckets: k }).peaks.get(k)).toEqual(displayPeaks(buffer, k));
  });

  test('a signal with fewer samples than buckets leaves its peaks to the grid, which reads them as on their own', () => {
    const buffer = makeAudioBuffer([new Float32Array([0.5, -1, 0.25])], FS);
    const input = detectionInput(buffer, { displayBuckets: 720 });
    expect(input.peaks.size).toBe(0);
    const peaks = displayPeaks(buffer, 720);
    expect(fitGridIn(input, 120)).toMatchObject({ peaksHi: peaks.peaks, tone: peaks.tone });
  });

  test('more buckets than samples still read one sample each', () => {
    const x = new Float32Array([0.5, -1, 0.25]);
    const p = displayPeaks(makeAudioBuffer([x], FS), 6);
    expect(p.peaks).toEqual([0.5, 0.5, 1, 1, 0.25, 0.25]);
  });
});
