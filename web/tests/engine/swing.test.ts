import { describe, expect, test } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { fitGrid } from '../../src/engine/grid';
import { swingPercent } from '../../src/engine/swing';
import { FS, hat, kick, snare } from './synth';

const BPM = 120;
const BEAT = 0.5;
const PHASE = 0.25;

/** Four bars of hits at these places within the beat (0..1), each beat alike. */
function bars(places: number[], extra: number[] = []): number[] {
  const times: number[] = [];
  for (let b = 0; b < 16; b++) for (const p of places) times.push(PHASE + (b + p) * BEAT);
  return [...times, ...extra.map((p) => PHASE + p * BEAT)].sort((x, y) => x - y);
}

const eighths = (swing: number) => [0, swing];
const sixteenths = (swing: number) => [0, swing / 2, 0.5, 0.5 + swing / 2];

describe('swing is read at the level where the off-beats are played', () => {
  test.each<[string, number[], number]>([
    ['straight eighths', bars(eighths(0.5)), 50],
    ['eighths at two thirds of the beat', bars(eighths(2 / 3)), 66.7],
    ['eighths swung to 60 %', bars(eighths(0.6)), 60],
    ['straight sixteenths', bars(sixteenths(0.5)), 50],
    ['sixteenths swung to 60 %', bars(sixteenths(0.6)), 60],
    ['sixteenths swung to two thirds', bars(sixteenths(2 / 3)), 66.7],
    ['sixteenths swung on the "e" alone', bars([0, 0.3, 0.5]), 60],
    ['swung eighths with one stray ghost note on an "e"', bars(eighths(2 / 3), [4.25]), 66.7],
    ['triplets', bars([0, 1 / 3, 2 / 3]), 50],
    ['no off-beats at all', bars([0]), 50],
  ])('%s', (_name, times, expected) => {
    expect(swingPercent(times, PHASE, BPM)).toBeCloseTo(expected, 1);
  });
});

describe('swing through the whole analysis, on the default sixteenth grid', () => {
  function loop(positions: number[], bpm: number): ReturnType<typeof makeAudioBuffer> {
    const beat = 60 / bpm;
    const start = 0.1037;
    const length = Math.round((start + 8 * beat + 1) * FS);
    const x = new Float32Array(length);
    const add = (s: Float32Array, t: number, g: number) => {
      const at = Math.round(t * FS);
      for (let i = 0; i < s.length && at + i < length; i++) x[at + i] += g * s[i];
    };
    for (let b = 0; b < 8; b++) {
      positions.forEach((p, k) => add(hat(), start + (b + p) * beat, k === 0 ? 1 : 0.7));
      add(b % 2 === 0 ? kick() : snare(), start + b * beat, 1);
    }
    return makeAudioBuffer([x], FS);
  }

  test.each<[string, number[], number]>([
    ['swung eighths at 60 %', eighths(0.6), 60],
    ['sixteenths swung to 60 %', sixteenths(0.6), 60],
    ['sixteenths swung to two thirds', sixteenths(2 / 3), 66.7],
  ])('%s at 97.3 BPM read within 2 points', (_name, positions, expected) => {
    const a = fitGrid(loop(positions, 97.3), 97.3, 4, { kit: 'full' });
    expect(Math.abs(a.swingPct - expected)).toBeLessThanOrEqual(2);
  });
});
