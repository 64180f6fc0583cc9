import { describe, expect, test } from 'vitest';
import { audioSettings } from '../../src/audition/audioSettings';
import { renderWav, type WavRenderInput } from '../../src/audition/wavRender';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { Onset, VoiceId } from '../../src/engine/types';
import { settingKey, type StorageLike } from '../../src/shell/settings';

const RATE = 10000;
const flat = (value: number, frames: number) => makeAudioBuffer([new Float32Array(frames).fill(value)], RATE);
const hit = (time: number, voice: VoiceId): Pick<Onset, 'time' | 'velocity' | 'band' | 'voices' | 'vels'> => ({ time, velocity: 127, band: voice, voices: [voice], vels: {} });

const input = (over: Partial<WavRenderInput> = {}): WavRenderInput => ({
  current: flat(0.4, 1000),
  analysis: { onsets: [hit(0.05, 'low')] },
  kit: { low: flat(0.5, 100) },
  padLevels: {},
  mix: { loop: 1, midi: 1, master: 1 },
  ...over,
});

describe('WAV renders', () => {
  test('wav-midi is the groove through the kit at the loop length, scaled by the MIDI and master levels', () => {
    const out = renderWav('wav-midi', input({ mix: { loop: 0, midi: 0.5, master: 1.5 } }))!;
    expect(out.length).toBe(1000);
    expect(out.getChannelData(0)[499]).toBe(0);
    expect(out.getChannelData(1)[520]).toBeCloseTo(0.9 * 0.5 * 0.75, 6);
  });

  test('a pad level change renders the groove again with the new level', () => {
    const quieter = renderWav('wav-midi', input({ padLevels: { low: -6 } }))!;
    expect(quieter.getChannelData(0)[520]).toBeCloseTo(0.45 * Math.pow(10, -6 / 20), 6);
  });

  test('wav-both puts a mono loop in both channels under the groove and limits the sum to 0.98', () => {
    const out = renderWav('wav-both', input({ mix: { loop: 1, midi: 2, master: 1 } }))!;
    expect(out.numberOfChannels).toBe(2);
    // loop 0.4 + the kick's 0.45 at level 2: 1.3 at the peak, scaled by 0.98 / 1.3
    const g = 0.98 / 1.3;
    expect(out.getChannelData(0)[520]).toBeCloseTo(1.3 * g, 6);
    expect(out.getChannelData(1)[10]).toBeCloseTo(0.4 * g, 6);
  });

  test('wav-loop is the loop scaled by its levels, with no limit', () => {
    const out = renderWav('wav-loop', input({ mix: { loop: 1.5, midi: 1, master: 1.5 } }))!;
    expect(out.getChannelData(0)[0]).toBeCloseTo(0.9, 6);
    const same = input();
    expect(renderWav('wav-loop', same)).toBe(same.current);
  });

  test.each([
    ['wav-midi', input({ analysis: null })],
    ['wav-both', input({ analysis: null })],
    ['wav-loop', input({ current: null })],
  ] as const)('%s without what it needs is none', (id, given) => {
    expect(renderWav(id, given)).toBeNull();
  });
});

describe('audio settings', () => {
  const store = (entries: Record<string, string>): StorageLike => ({ getItem: (k) => entries[k] ?? null, setItem: (k, v) => void (entries[k] = v) });

  test.each([
    [{}, 'interactive', true, 1],
    [{ latency: 'balanced', midiin: '0', velcurve: 'soft' }, 'balanced', false, 0.7],
    [{ latency: 'Balanced', midiin: 'false', velcurve: 'hard' }, 'interactive', true, 1.45],
    [{ latency: 'playback', midiin: '1', velcurve: 'HARD' }, 'playback', true, 1],
  ])('stored %j reads as %s, MIDI in %s, curve %s', (stored, latency, midiIn, curve) => {
    const entries = Object.fromEntries(Object.entries(stored).map(([k, v]) => [settingKey(k), v]));
    const settings = audioSettings(store(entries));
    expect([settings.latency(), settings.midiIn(), settings.velCurve()]).toEqual([latency, midiIn, curve]);
  });

  test('every read takes the stored value of that moment', () => {
    const entries: Record<string, string> = {};
    const settings = audioSettings(store(entries));
    expect(settings.latency()).toBe('interactive');
    entries[settingKey('latency')] = 'playback';
    expect(settings.latency()).toBe('playback');
  });
});
