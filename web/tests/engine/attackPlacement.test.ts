import { describe, expect, test } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { detectOnsets } from '../../src/engine/detectOnsets';
import { fitGrid } from '../../src/engine/grid';
import { FS, hat, kick, snare } from './synth';

const FRAME = 256;
const WINDOW = 512;

function place(length: number, shots: { sound: Float32Array; at: number; gain?: number }[]): Float32Array {
  const x = new Float32Array(length);
  for (const { sound, at, gain = 1 } of shots) for (let i = 0; i < sound.length && at + i < length; i++) x[at + i] += gain * sound[i];
  return x;
}

const hitsOf = (x: Float32Array) => detectOnsets(makeAudioBuffer([x], FS), { kit: 'full' }).onsets;
const samplesOf = (seconds: number) => seconds * FS;

/** A snare that swells in over 8 ms instead of striking: a brush, or a hit smeared by a room. */
function softSnare(): Float32Array {
  const s = snare();
  const ramp = Math.round(0.008 * FS);
  return s.map((v, i) => (i < ramp ? (v * i) / ramp : v));
}

describe('a hit stands at the sample where its drum starts', () => {
  test.each([
    ['a snare on a frame boundary', 40 * FRAME],
    ['a snare a few samples into a frame', 40 * FRAME + 3],
    ['a snare in the middle of a frame', 40 * FRAME + 131],
  ])('%s', (_name, at) => {
    const hits = hitsOf(place(at + 20000, [{ sound: snare(), at }]));
    expect(hits).toHaveLength(1);
    // Within a tenth of a millisecond, not the frame's 11.6 ms.
    expect(Math.abs(samplesOf(hits[0].time) - at)).toBeLessThanOrEqual(4);
  });

  test.each([
    ['a kick', kick()],
    ['a hat', hat()],
  ])('%s, after a loud snare still ringing, a non-whole number of frames later', (_name, sound) => {
    const at = 40 * FRAME + 4417;
    const hits = hitsOf(place(at + 20000, [{ sound: snare(), at: 40 * FRAME }, { sound, at }]));
    const near = hits.filter((h) => Math.abs(samplesOf(h.time) - at) < 0.02 * FS);
    expect(near).toHaveLength(1);
    expect(Math.abs(samplesOf(near[0].time) - at)).toBeLessThanOrEqual(0.0002 * FS);
  });

  test('a soft attack lands on its swell and never outside the frame it was found in', () => {
    const at = 40 * FRAME + 77;
    const hits = hitsOf(place(at + 20000, [{ sound: softSnare(), at }]));
    expect(hits).toHaveLength(1);
    const t = samplesOf(hits[0].time);
    const frameStart = samplesOf(hits[0].frameTime!);
    expect(t).toBeGreaterThanOrEqual(frameStart);
    expect(t).toBeLessThan(frameStart + WINDOW);
    expect(t).toBeGreaterThanOrEqual(at);
    expect(t).toBeLessThanOrEqual(at + 0.008 * FS);
  });

  test('a flam gives one hit, on the grace note that starts it', () => {
    const at = 40 * FRAME + 50;
    const main = at + Math.round(0.025 * FS);
    const hits = hitsOf(place(main + 20000, [{ sound: snare(), at, gain: 0.5 }, { sound: snare(), at: main }]));
    expect(hits).toHaveLength(1);
    expect(Math.abs(samplesOf(hits[0].time) - at)).toBeLessThanOrEqual(4);
  });

  test('a soft grace note 50 ms ahead of a full stroke: two hits, each on its own stroke', () => {
    const at = 40 * FRAME + 50;
    const second = at + Math.round(0.05 * FS);
    const hits = hitsOf(place(second + 20000, [{ sound: snare(), at, gain: 0.4 }, { sound: snare(), at: second }]));
    expect(hits).toHaveLength(2);
    expect(Math.abs(samplesOf(hits[0].time) - at)).toBeLessThanOrEqual(4);
    expect(Math.abs(samplesOf(hits[1].time) - second)).toBeLessThanOrEqual(4);
  });
});

describe('a machine-tight loop at a tempo that fits no whole number of frames reads tight', () => {
  // 97.3 BPM: a sixteenth is 6799.1 samples, so every hit falls somewhere else in its frame.
  const bpm = 97.3;
  const sixteenth = (60 / bpm / 4) * FS;
  const start = 0.1037 * FS;
  const shots: { sound: Float32Array; at: number; gain?: number }[] = [];
  for (let step = 0; step < 32; step++) {
    const at = Math.round(start + step * sixteenth);
    if (step % 2 === 0) shots.push({ sound: hat(), at, gain: step % 4 === 0 ? 1 : 0.7 });
    if (step % 8 === 0) shots.push({ sound: kick(), at });
    if (step % 8 === 4) shots.push({ sound: snare(), at });
  }
  const a = fitGrid(makeAudioBuffer([place(Math.round(start + 34 * sixteenth), shots)], FS), bpm, 4, { kit: 'full' });

  test('every hit is found, on the grid, and the grid on the first downbeat', () => {
    expect(a.onsets).toHaveLength(16);
    expect(Math.abs(a.gridPhase * FS - start)).toBeLessThanOrEqual(0.0002 * FS);
    for (const o of a.onsets) expect(Math.abs(o.devMs)).toBeLessThanOrEqual(0.2);
  });

  test('tightness and push or drag are near nothing', () => {
    expect(a.tightnessMs).toBeLessThanOrEqual(0.2);
    expect(Math.abs(a.meanDevMs)).toBeLessThanOrEqual(0.2);
  });
});
