import { describe, expect, test } from 'vitest';
import { mixDown } from '../../src/audition/mixDown';
import { renderMidi } from '../../src/audition/renderMidi';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { Onset, VoiceId } from '../../src/engine/types';
import type { KitBuffers } from '../../src/kit/resolveKit';

// 10 kHz keeps the arithmetic readable: 30 ms is 300 samples.
const RATE = 10000;
const silence = (seconds: number, channels = 1) =>
  makeAudioBuffer(Array.from({ length: channels }, () => new Float32Array(Math.round(seconds * RATE))), RATE);
/** A sample that holds one level for a second: what reaches the output is the gain and envelope. */
const flat = (value = 0.5, seconds = 1) => makeAudioBuffer([new Float32Array(Math.round(seconds * RATE)).fill(value)], RATE);

type Hit = Pick<Onset, 'time' | 'velocity' | 'band' | 'voices' | 'vels'>;
const hit = (time: number, voice: VoiceId, velocity = 127): Hit => ({ time, velocity, band: voice, voices: [voice], vels: { [voice]: velocity } });

const render = (hits: Hit[], kit: KitBuffers, seconds = 1, timeScale = 1, padLevels = {}) =>
  renderMidi({ onsets: hits }, silence(seconds), kit, padLevels, timeScale);

const FULL = 0.9 * 0.5; // 0.9 x (127/127)^1.5 x the flat sample's 0.5

describe('renderMidi choke', () => {
  test('an open hat followed 50 ms later by a closed hat fades out over 30 ms from the closed hat', () => {
    const out = render([hit(0.1, 'open'), hit(0.15, 'high')], { open: flat(), high: silence(1) }).getChannelData(0);
    expect(out[1000]).toBeCloseTo(FULL, 6);
    expect(out[1500]).toBeCloseTo(FULL, 6); // at the closed hat itself: still whole
    expect(out[1650]).toBeCloseTo(FULL * 0.5, 6); // half way through the fade
    expect(out[1799]).toBeCloseTo(FULL / 300, 6);
    expect(out[1800]).toBe(0);
  });

  test.each([
    { name: 'a closed hat 10 ms later does not choke', next: hit(0.11, 'high') },
    { name: 'a kick does not choke', next: hit(0.15, 'low') },
  ])('$name', ({ next }) => {
    const out = render([hit(0.1, 'open'), next], { open: flat(), high: silence(1), low: silence(1) }).getChannelData(0);
    expect(out[1999]).toBeCloseTo(FULL, 6);
  });

  test('an open hat is choked by a later open hat and only at the scaled time', () => {
    const out = render([hit(0.1, 'open'), hit(0.2, 'open')], { open: flat(0.25) }, 2, 0.5).getChannelData(0);
    // At half time the hats sit at 500 and 1000; the first fades over 1000..1300 under the second.
    const each = 0.9 * 0.25;
    expect(out[999]).toBeCloseTo(each, 6);
    expect(out[1150]).toBeCloseTo(each + each * 0.5, 6);
    expect(out[1300]).toBeCloseTo(each, 6);
  });
});

describe('renderMidi levels', () => {
  test.each([
    { velocity: 127, gain: 0.9 },
    { velocity: 300, gain: 0.9 }, // held to 127
    { velocity: 64, gain: 0.9 * Math.pow(64 / 127, 1.5) },
    { velocity: 0, gain: 0.9 * Math.pow(1 / 127, 1.5) }, // held to 1: quiet, not silent
    { velocity: -20, gain: 0.9 * Math.pow(1 / 127, 1.5) },
  ])('velocity $velocity plays at gain $gain', ({ velocity, gain }) => {
    const out = render([hit(0, 'mid', velocity)], { mid: flat(0.5) }).getChannelData(1);
    expect(out[10]).toBeCloseTo(gain * 0.5, 6);
  });

  test('a hit whose velocity is no number is left out', () => {
    const out = render([{ ...hit(0, 'mid'), vels: {}, velocity: NaN }], { mid: flat() }).getChannelData(0);
    expect(out.every((v) => v === 0)).toBe(true);
  });

  test('pad levels scale a voice and a silent pad leaves it out', () => {
    const out = render([hit(0, 'low'), hit(0.5, 'mid')], { low: flat(0.5, 0.1), mid: flat(0.5, 0.1) }, 1, 1, { low: -6, mid: -Infinity }).getChannelData(0);
    expect(out[10]).toBeCloseTo(FULL * Math.pow(10, -6 / 20), 6);
    expect(out[5010]).toBe(0);
  });

  test('several voices of one hit each play, and the sum is limited to 0.98', () => {
    const out = render([{ time: 0, velocity: 127, band: 'low', voices: ['low', 'mid', 'high'], vels: {} }], {
      low: flat(0.8),
      mid: flat(0.8),
      high: flat(0.4, 0.1),
    }).getChannelData(0);
    // 0.72 + 0.72 + 0.36 = 1.8 while the hat rings, then 1.44; scaled by 0.98 / 1.8.
    expect(out[10]).toBeCloseTo(0.98, 5);
    expect(out[2000]).toBeCloseTo(1.44 * (0.98 / 1.8), 5);
  });
});

describe('renderMidi kit fallbacks and bounds', () => {
  test('a side stick without a sample sounds with the snare, never with a further fallback', () => {
    const withSnare = render([hit(0, 'sidestick')], { mid: flat() }).getChannelData(0);
    expect(withSnare[10]).toBeCloseTo(FULL, 6);
    // china falls to crash, which is missing; ride is not tried
    const chained = render([hit(0, 'china')], { ride: flat() }).getChannelData(0);
    expect(chained.every((v) => v === 0)).toBe(true);
  });

  test('tails end at the buffer end and hits before the start keep only what lands inside', () => {
    const out = render([hit(0.95, 'low'), hit(-0.01, 'mid')], { low: flat(), mid: flat(0.5, 0.05) }, 1).getChannelData(0);
    expect(out.length).toBe(10000);
    expect(out[9999]).toBeCloseTo(FULL, 6);
    expect(out[0]).toBeCloseTo(FULL, 6); // the snare started 100 samples early
    expect(out[400]).toBe(0);
  });

  test.each([NaN, Infinity, 0, -1])('a time scale of %s renders silence', (timeScale) => {
    const out = render([hit(0.1, 'low')], { low: flat() }, 1, timeScale);
    expect(out.length).toBe(10000);
    expect(out.getChannelData(0).every((v) => v === 0)).toBe(true);
  });
});

describe('mixDown', () => {
  const levels = { loop: 0.5, midi: 2, master: 0.5 };
  test('the loop takes the loop level, other layers the MIDI level, a mono loop feeds both sides', () => {
    const loop = makeAudioBuffer([new Float32Array([0.4, 0.4, 0.4])], RATE);
    const midi = makeAudioBuffer([new Float32Array([0.1, 0.1]), new Float32Array([0.2, 0.2])], RATE);
    const click = makeAudioBuffer([new Float32Array([0.2, 0, 0, 0])], RATE);
    const out = mixDown([loop, midi], 'both', click, levels);
    expect(out.length).toBe(3);
    expect(out.numberOfChannels).toBe(2);
    expect(Array.from(out.getChannelData(0))).toEqual([0.1 + 0.1 + 0.1, 0.1 + 0.1, 0.1].map((v) => expect.closeTo(v, 6)));
    expect(out.getChannelData(1)[0]).toBeCloseTo(0.1 + 0.2 + 0.1, 6);
  });

  test('in groove mode the first layer is MIDI, and the sum is limited to 0.98', () => {
    const midi = makeAudioBuffer([new Float32Array([0.5, -1])], RATE);
    const out = mixDown([midi], 'groove', null, { loop: 0, midi: 1.5, master: 1.5 });
    expect(out.getChannelData(0)[1]).toBeCloseTo(-0.98, 6);
    expect(out.getChannelData(1)[0]).toBeCloseTo(0.98 / 2, 6);
  });
});
