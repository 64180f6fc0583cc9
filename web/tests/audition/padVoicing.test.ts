// A pad play: the sample it sounds and how loud, the pad meters' pings and peaks, the lit pad.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { onPadPing } from '../../src/audition/padPings';
import { createPadLights, padAmp, padSound, samplePeaks } from '../../src/audition/padVoicing';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { KitBuffers } from '../../src/kit/resolveKit';
import { buffer } from './fakeAudio';

describe('how loud a pad plays', () => {
  test.each([
    { velocity: 127, amp: 0.9 },
    { velocity: 200, amp: 0.9 },
    { velocity: 0, amp: 0.9 * Math.pow(1 / 127, 1.5) },
    { velocity: NaN, amp: 0.9 * Math.pow(100 / 127, 1.5) },
  ])('velocity $velocity gives $amp', ({ velocity, amp }) => {
    expect(padAmp(velocity)).toBeCloseTo(amp, 12);
  });

  const KIT: KitBuffers = { low: buffer(0.1, 48000, 0.5), mid: buffer(0.1, 48000, 0.25) };

  test.each<{ what: string; voice: 'low' | 'mid' | 'clap'; velocity: number; levels: Record<string, number>; from: string; gain: number | null }>([
    // 0.9 is within 0.12 of 1: the sample as it is
    { what: 'velocity 127 at 0 dB', voice: 'mid', velocity: 127, levels: {}, from: 'mid', gain: null },
    { what: 'velocity 100 at 0 dB', voice: 'mid', velocity: 100, levels: {}, from: 'mid', gain: 0.9 * Math.pow(100 / 127, 1.5) },
    { what: 'velocity 127 with the pad at -6 dB', voice: 'low', velocity: 127, levels: { low: -6 }, from: 'low', gain: 0.9 * Math.pow(10, -6 / 20) },
    { what: 'velocity 127 with the pad at +1 dB (gain 1.01)', voice: 'low', velocity: 127, levels: { low: 1 }, from: 'low', gain: null },
    { what: 'a clap, which falls back to the snare', voice: 'clap', velocity: 127, levels: {}, from: 'mid', gain: null },
  ])('$what', ({ voice, velocity, levels, from, gain }) => {
    const pad = padSound(KIT, levels, voice, velocity)!;
    const sample = KIT[from as 'low' | 'mid']!;
    expect(pad.sample).toBe(sample);
    if (gain === null) {
      expect(pad.sound).toBe(sample);
    } else {
      expect(pad.sound).not.toBe(sample);
      expect(pad.sound.getChannelData(0)[0]).toBeCloseTo(sample.getChannelData(0)[0] * gain, 6);
      // the kit's own buffer is left as it was
      expect(sample.getChannelData(0)[0]).toBe(from === 'low' ? 0.5 : 0.25);
    }
    expect(pad.amp).toBeCloseTo(padAmp(velocity), 12);
  });

  test('a pad with no sample and none under its fallback voice plays nothing', () => {
    expect(padSound(KIT, {}, 'crash', 100)).toBeNull();
  });
});

describe('the pad meters\u2019 sample peaks', () => {
  test('every voice the kit sounds, itself or through its fallback, gets its sample\u2019s largest value over all channels', () => {
    const stereo = makeAudioBuffer([new Float32Array([0.1, -0.3]), new Float32Array([0.6, 0.2])], 48000);
    const peaks = samplePeaks({ low: buffer(0.01, 48000, -0.89), mid: stereo, crash: buffer(0.01, 48000, 0.5) });
    // Float32 samples: 0.89 and 0.6 as they are stored
    const f = (x: number) => Math.fround(x);
    expect(peaks).toEqual({ low: f(0.89), mid: f(0.6), clap: f(0.6), sidestick: f(0.6), crash: 0.5, china: 0.5 });
  });

  test('an empty kit gives no peaks', () => {
    expect(samplePeaks({})).toEqual({});
  });
});

describe('pings and the lit pad', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function lights() {
    let now = 0;
    const changes = { count: 0 };
    const pads = createPadLights({ setTimeout: (fn, ms) => setTimeout(fn, ms), now: () => now }, () => changes.count++);
    return { pads, changes, at: (ms: number) => (now = ms) };
  }

  test('a ping wakes the sleeping meters and joins the shared list; pings older than 3 s leave it in place', () => {
    const { pads, at } = lights();
    const list = pads.pings;
    const woken = vi.fn();
    const leave = onPadPing(woken);
    pads.ping('low', 0.9);
    at(2000);
    pads.ping('mid', 0.5);
    at(3500);
    pads.ping('high', 0.2);
    leave();
    expect(woken).toHaveBeenCalledTimes(3);
    expect(pads.pings).toBe(list);
    expect(list).toEqual([
      { band: 'mid', amp: 0.5, at: 2000 },
      { band: 'high', amp: 0.2, at: 3500 },
    ]);
  });

  test('a pad lights for 140 ms; one lit after it keeps its light past the first one\u2019s time', async () => {
    const { pads, changes } = lights();
    pads.light('low');
    expect(pads.lit()).toBe('low');
    await vi.advanceTimersByTimeAsync(100);
    pads.light('mid');
    await vi.advanceTimersByTimeAsync(60);
    expect(pads.lit()).toBe('mid');
    await vi.advanceTimersByTimeAsync(80);
    expect(pads.lit()).toBeNull();
    expect(changes.count).toBe(3);
  });
});
