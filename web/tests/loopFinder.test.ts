import { describe, expect, test } from 'vitest';
import { findLoop, findLoopIn, loopCorrelation, pickLoop, type LoopFinderResult } from '../src/engine/loopFinder';
import type { DetectorResult, Onset } from '../src/engine/types';
import { makePcmBuffer } from '../src/engine/pcmBuffer';
import { FS, mix, rockBeat, type Placed } from './engine/synth';

const H = 256 / FS;
const BPM = 120;
const BAR = 2; // seconds at 120 BPM

function onset(time: number, velocity: number): Onset {
  return {
    time, velocity, amp: velocity / 127, tilt: 0.5, band: 'low', voices: ['low'], vels: { low: velocity },
    scores: { kick: 1, snare: 0, hat: 0 }, origin: 'wide', bands: { sub: 1, body: 0, crack: 0, air: 0, airLo: 0 },
  };
}

// An onset strength with a spike pattern per bar; bar k uses patterns[k % patterns.length].
function fluxOf(bars: number, patterns: number[][]): Float32Array {
  const flux = new Float32Array(Math.floor((bars * BAR) / H));
  for (let b = 0; b < bars; b++) {
    for (const pos of patterns[b % patterns.length]) {
      const f = Math.floor(((b + pos) * BAR) / H);
      if (f < flux.length) flux[f] = 1;
    }
  }
  return flux;
}

const detection = (flux: Float32Array, onsets: Onset[]): DetectorResult => ({ flux, onsets, fluxHopSec: H });

describe('repeat correlation', () => {
  test.each([
    ['identical stretches', [1, 2, 3, 1, 2, 3], 0, 3, 3, 1],
    ['mirrored stretches', [1, 2, 3, 3, 2, 1], 0, 3, 3, -1],
    ['a flat stretch has no correlation', [1, 1, 1, 1, 2, 3], 0, 3, 3, 0],
    ['a stretch past the end has none', [1, 2, 3, 1, 2], 0, 3, 3, 0],
    ['an empty stretch has none', [1, 2, 3], 0, 1, 0, 0],
  ])('%s', (_name, series, a, b, n, want) => {
    expect(loopCorrelation(Float32Array.from(series), a, b, n)).toBeCloseTo(want, 9);
  });

  test('it is the Pearson correlation', () => {
    const x = [0.2, 0.9, 0.1, 0.4, 0.7];
    const y = [0.3, 0.8, 0.3, 0.2, 0.9];
    const mx = x.reduce((s, v) => s + v) / 5;
    const my = y.reduce((s, v) => s + v) / 5;
    const sxy = x.reduce((s, v, i) => s + (v - mx) * (y[i] - my), 0);
    const want = sxy / Math.sqrt(x.reduce((s, v) => s + (v - mx) ** 2, 0) * y.reduce((s, v) => s + (v - my) ** 2, 0));
    expect(loopCorrelation(Float32Array.from([...x, ...y]), 0, 5, 5)).toBeCloseTo(want, 6);
  });
});

describe('choosing among windows', () => {
  const c = (bars: number, score: number, startSec = 0): LoopFinderResult => ({ startSec, endSec: startSec + bars * BAR, bars, score });

  test.each([
    ['8 bars at 0.80 against 4 bars at 0.84: the longer, within 0.07', [c(8, 0.8), c(4, 0.84)], 8],
    ['8 bars at 0.76 against 4 bars at 0.84: the better', [c(8, 0.76), c(4, 0.84)], 4],
    ['2 bars best, 4 bars close behind, 8 bars far off', [c(8, 0.5), c(4, 0.9), c(2, 0.95)], 4],
    ['a close longer window still needs more than 0.35', [c(8, 0.35), c(4, 0.4)], 4],
    ['the first of equal scores wins', [c(4, 0.9, 1), c(4, 0.9, 2)], 4],
  ])('%s', (_name, list, bars) => {
    expect(pickLoop(list, [8, 4, 2])?.bars).toBe(bars);
  });

  test('the first window with the best score of its bar count is returned', () => {
    expect(pickLoop([c(4, 0.9, 1), c(4, 0.9, 2), c(4, 0.5, 3)], [8, 4, 2])?.startSec).toBe(1);
  });

  test.each([
    ['no window above 0.35', [c(8, 0.3), c(4, 0.35), c(2, -1)]],
    ['no window at all', []],
  ])('%s: no loop', (_name, list) => {
    expect(pickLoop(list, [8, 4, 2])).toBeNull();
  });
});

describe('finding a loop in an onset strength', () => {
  const A = [0, 0.25, 0.5, 0.75];
  const B = [0, 0.125, 0.375, 0.625, 0.875];

  test('a capture without hits has no loop', () => {
    expect(findLoopIn(detection(fluxOf(8, [A]), []), 16, BPM)).toBeNull();
  });

  test('a capture of exactly four bars is scored against itself, half against half', () => {
    // Bars alternate A, B: one bar later never matches, the two halves do.
    const flux = fluxOf(4, [A, B]);
    const loop = findLoopIn(detection(flux, [onset(0, 127)]), 4 * BAR, BPM);
    expect(loop).not.toBeNull();
    expect(loop!.bars).toBe(4);
    expect(loop!.score).toBeGreaterThan(0.9);
    expect(loop!.startSec).toBe(0);
  });

  test('a window that repeats after itself wins over one that does not', () => {
    // Two bars of filler, then a two-bar phrase repeated: the phrase start is the loop.
    const noise = [0.1, 0.45, 0.7];
    const flux = fluxOf(10, [noise, [0.3, 0.9], A, B, A, B, A, B, A, B]);
    const onsets = [onset(0.1 * BAR, 127), onset(2 * BAR, 127), onset(3 * BAR, 127)];
    const loop = findLoopIn(detection(flux, onsets), 10 * BAR, BPM, [2]);
    expect(loop!.bars).toBe(2);
    expect(loop!.startSec).toBeCloseTo(2 * BAR - 0.005, 9);
  });

  test('only hits of at least 65 % of the loudest start a window, moved 5 ms earlier but not before 0', () => {
    const flux = fluxOf(8, [A, B]);
    const quietAtOne = [onset(0.002, 60), onset(2 * BAR, 100)];
    expect(findLoopIn(detection(flux, quietAtOne), 8 * BAR, BPM, [2])!.startSec).toBeCloseTo(2 * BAR - 0.005, 9);
    expect(findLoopIn(detection(flux, [onset(0.002, 100)]), 8 * BAR, BPM, [2])!.startSec).toBe(0);
  });

  test('a window may end a few frames past the onset strength', () => {
    const flux = fluxOf(4, [A]);
    const start = 2 * BAR + 2 * H;
    const loop = findLoopIn(detection(flux, [onset(start + 0.005, 127)]), 4 * BAR, BPM, [2]);
    expect(loop?.startSec).toBeCloseTo(start, 9);
  });

  test('a forced count of one bar scores only starts with a bar of audio after the window', () => {
    const flux = fluxOf(4, [A]);
    expect(findLoopIn(detection(flux, [onset(3 * BAR, 127)]), 4 * BAR, BPM, [1])).toBeNull();
    const loop = findLoopIn(detection(flux, [onset(2 * BAR, 127)]), 4 * BAR, BPM, [1]);
    expect(loop?.bars).toBe(1);
    expect(loop?.startSec).toBeCloseTo(2 * BAR - 0.005, 9);
  });

  test('bar counts whose window is too short for the frame grid are skipped', () => {
    const flux = fluxOf(4, [A]);
    // At 60,000 BPM a bar is 4 ms: fewer than two frames.
    expect(findLoopIn(detection(flux, [onset(0, 127)]), 4 * BAR, 60000)).toBeNull();
    expect(findLoopIn(detection(flux, [onset(0, 127)]), 4 * BAR, 0)).toBeNull();
  });

  test('a small misalignment of the repeat is absorbed by the shift search', () => {
    const flux = fluxOf(8, [A, B]);
    // Move the second half three frames earlier.
    // Unshifted, the smoothed spikes would overlap by two frames of five.
    const half = Math.floor((4 * BAR) / H) - 1;
    const shifted = new Float32Array(flux.length);
    shifted.set(flux.subarray(0, half));
    shifted.set(flux.subarray(half + 3), half);
    const loop = findLoopIn(detection(shifted, [onset(0, 127)]), 8 * BAR, BPM, [4]);
    expect(loop!.score).toBeGreaterThan(0.9);
  });
});

describe('finding a loop in audio', () => {
  test('a two-bar phrase played four times after some loose hits opens as an 8-bar loop at the phrase', () => {
    const eighth = Math.round((0.25 * FS * 120) / BPM);
    const lead = Math.round(0.7 * FS);
    const placed: Placed[] = [
      { drum: 'hat', at: Math.round(0.1 * FS), gain: 0.3 },
      { drum: 'hat', at: Math.round(0.37 * FS), gain: 0.3 },
    ];
    for (let rep = 0; rep < 4; rep++) {
      const at = lead + rep * 2 * 8 * eighth;
      placed.push(...rockBeat(1, eighth, at));
      // The second bar of the phrase has extra kicks, so the phrase is two bars long.
      placed.push(...rockBeat(1, eighth, at + 8 * eighth), { drum: 'kick', at: at + 11 * eighth }, { drum: 'kick', at: at + 13 * eighth });
    }
    const length = lead + 8 * 8 * eighth + Math.round(0.3 * FS);
    const buffer = makePcmBuffer([mix(length, placed)], FS)!;
    const loop = findLoop(buffer, BPM);
    expect(loop).not.toBeNull();
    expect(loop!.bars).toBe(8);
    expect(Math.abs(loop!.startSec - (0.7 - 0.005))).toBeLessThan(0.012);
    expect(loop!.endSec - loop!.startSec).toBeCloseTo(8 * BAR, 9);
    expect(loop!.score).toBeGreaterThan(0.35);
  });

  test('silence has no loop', () => {
    expect(findLoop(makePcmBuffer([new Float32Array(FS * 4)], FS)!, BPM)).toBeNull();
  });
});
