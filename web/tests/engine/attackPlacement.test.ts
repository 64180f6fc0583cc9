import { describe, expect, test } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { detectOnsets } from '../../src/engine/detectOnsets';
import { fitGrid } from '../../src/engine/grid';
import { crash, openHat } from './kitSynth';
import { FS, hat, kick, noise, snare } from './synth';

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

/**
 * A kick whose beater presses the head for `leadSec` before it slaps: a smooth swell to 30 dB
 * below the strike, then the kick. The drum starts where the swell does.
 */
function kickWithLeadIn(leadSec = 0.004): Float32Array {
  const body = kick();
  const lead = Math.round(leadSec * FS);
  const top = 0.9 * Math.pow(10, -30 / 20);
  const out = new Float32Array(lead + body.length);
  for (let i = 0; i < lead; i++) out[i] = (top * (1 - Math.cos((Math.PI * i) / lead))) / 2;
  out.set(body, lead);
  return out;
}

/** Two partials 20 Hz apart, as a tom's ring beats, at a level far below a snare's strike. */
function beatingRing(length: number, db: number): Float32Array {
  const g = 0.5 * Math.pow(10, db / 20);
  return Float32Array.from({ length }, (_, i) => g * (Math.sin((2 * Math.PI * 400 * i) / FS) + Math.sin((2 * Math.PI * 420 * i) / FS)));
}

/** White noise 70 dB below full scale: no recording is silent. */
function hiss(length: number): Float32Array {
  const r = noise(3);
  return Float32Array.from({ length }, () => 0.0003 * r());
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

  test.each([
    ['over hiss', [] as { sound: Float32Array; at: number; gain?: number }[]],
    ['over the ring of an open hat struck 100 ms before', [{ sound: openHat(), at: 40 * FRAME + 77 - Math.round(0.1 * FS) }]],
    ['over the ring of a crash struck 300 ms before', [{ sound: crash(), at: 40 * FRAME + 77 - Math.round(0.3 * FS) }]],
  ])('a kick that swells for 4 ms before it slaps stands where the swell starts, %s', (_name, before) => {
    const at = 40 * FRAME + 77;
    const length = at + 20000;
    const hits = hitsOf(place(length, [{ sound: hiss(length), at: 0 }, ...before, { sound: kickWithLeadIn(), at }]));
    const near = hits.filter((h) => Math.abs(samplesOf(h.time) - at) < 0.02 * FS);
    expect(near).toHaveLength(1);
    // The first millisecond of the swell is buried in a ring; the slap is 4 ms on.
    const t = samplesOf(near[0].time);
    expect(t).toBeGreaterThanOrEqual(at);
    expect(t).toBeLessThanOrEqual(at + 0.0015 * FS);
  });

  test.each([
    ['after a hat', [{ sound: hat(), at: 40 * FRAME + 77 - Math.round(0.09 * FS) }]],
    ['after a hat and a kick', [{ sound: hat(), at: 40 * FRAME + 77 - Math.round(0.09 * FS) }, { sound: kick(), at: 40 * FRAME + 77 - Math.round(0.18 * FS) }]],
  ])('a kick struck with a soft hat stands on the hat, whose tick comes 5 ms before the slap, %s', (_name, before) => {
    const at = 40 * FRAME + 77;
    const hits = hitsOf(place(at + 20000, [...before, { sound: hat(), at, gain: 0.3 }, { sound: kickWithLeadIn(0.005), at }]));
    const near = hits.filter((h) => Math.abs(samplesOf(h.time) - at) < 0.02 * FS);
    expect(near).toHaveLength(1);
    expect(Math.abs(samplesOf(near[0].time) - at)).toBeLessThanOrEqual(4);
  });

  test.each([0, 50, 131, 200])('a snare over a tom ring that beats stands on its strike, %i samples into a frame', (offset) => {
    const at = 40 * FRAME + offset;
    const length = at + 20000;
    const hits = hitsOf(place(length, [{ sound: beatingRing(length, -30), at: 0 }, { sound: snare(), at }]));
    const near = hits.filter((h) => Math.abs(samplesOf(h.time) - at) < 0.02 * FS);
    expect(near).toHaveLength(1);
    expect(Math.abs(samplesOf(near[0].time) - at)).toBeLessThanOrEqual(4);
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
