// A pad sounds in the same turn as its press: one the plug-in holds goes by its note alone, any
// other as the WAV text of its sample, made once per sample and gain from the kit already known.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createAuditionEngine, padAmp } from '../../src/audition/engine';
import { NO_INPUTS } from '../../src/audition/auditionCore';
import { cachedShotEncoder, SHOT_GAINS_KEPT } from '../../src/audition/nativePreview';
import type { AudioBufferLike, VoiceId } from '../../src/engine/types';
import type { PadLevels } from '../../src/kit/padLevels';
import { createHeldKit } from '../../src/midi/heldKit';
import { MIX_DEFAULT } from '../../src/shell/settings';
import { buffer, later, rig } from './fakeAudio';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const LEVELS: PadLevels = {};

/** The engine with the bridge, a preview that can play held pads, and the plug-in holding `held` (notes, gone up at `heldGains`). */
function setup(
  options: { held?: Partial<Record<VoiceId, number>>; heldGains?: Partial<Record<VoiceId, number>>; heldKey?: string; heldLevels?: PadLevels; levels?: PadLevels; padShots?: boolean } = {},
) {
  const r = rig({ bridge: true });
  const preview = r.deps.preview()!;
  const withPads = options.padShots === false ? preview : { ...preview, padShot: (m: object) => r.messages.push({ type: 'previewShot', ...m }) };
  r.deps.preview = () => withPads;
  const levels = options.levels ?? LEVELS;
  r.deps.padLevels = () => levels;
  const held = createHeldKit();
  held.clear(options.heldKey ?? 'session', options.heldLevels ?? levels);
  for (const [voice, note] of Object.entries(options.held ?? {})) held.hold(voice as VoiceId, note, options.heldGains?.[voice as VoiceId] ?? 1);
  r.deps.heldPad = (voice, key, at) => held.padOf(voice, key, at);
  const engine = createAuditionEngine(r.deps, MIX_DEFAULT);
  engine.update({ ...NO_INPUTS, current: buffer(2), kitKey: 'session', padLevels: levels });
  return { r, engine };
}

describe('a pad the plug-in holds', () => {
  test('goes by its note and the velocity\u2019s gain in the same turn as the press, with no sample and no kit to wait for', () => {
    const { r, engine } = setup({ held: { mid: 38 } });
    void engine.playPad('mid', 100);
    expect(r.messages).toEqual([{ type: 'previewShot', note: 38, gain: padAmp(100), fromSec: 0 }]);
    expect(r.deps.encode).not.toHaveBeenCalled();
    expect(r.deps.resolveKit).not.toHaveBeenCalled();
    expect(engine.padPings().at(-1)).toMatchObject({ band: 'mid', amp: padAmp(100) });
    expect(engine.state().litPad).toBe('mid');
  });

  // The pad at -6 dB went up multiplied by 0.501; at 0 dB it went up as it is.
  const MINUS_6 = Math.pow(10, -6 / 20);
  test.each<{ what: string; velocity: number; levels: PadLevels; heldGain: number; gain: number }>([
    { what: 'velocity 100 at 0 dB: its share of the sample', velocity: 100, levels: {}, heldGain: 1, gain: padAmp(100) },
    { what: 'velocity 127 at 0 dB: the sample as it is, as a pad within 0.12 of it plays', velocity: 127, levels: {}, heldGain: 1, gain: 1 },
    { what: 'velocity 127 with the pad at -6 dB: only the velocity’s share, the level being in the sample already', velocity: 127, levels: { mid: -6 }, heldGain: MINUS_6, gain: 0.9 },
    { what: 'velocity 64 with the pad at -6 dB', velocity: 64, levels: { mid: -6 }, heldGain: MINUS_6, gain: padAmp(64) },
  ])('is played as loud as the page would play it: $what', ({ velocity, levels, heldGain, gain }) => {
    const { r, engine } = setup({ held: { mid: 38 }, heldGains: { mid: heldGain }, levels });
    void engine.playPad('mid', velocity);
    expect(r.messages).toEqual([{ type: 'previewShot', note: 38, gain: expect.closeTo(gain, 9), fromSec: 0 }]);
  });

  test.each<{ what: string; held: Partial<Record<VoiceId, number>>; heldKey?: string; heldLevels?: PadLevels; padShots?: boolean }>([
    { what: 'it holds another kit', held: { mid: 38 }, heldKey: 'tomas-reyes' },
    { what: 'it holds the kit at other levels', held: { mid: 38 }, heldLevels: { mid: -6 } },
    { what: 'that pad did not go up', held: { low: 36 } },
    { what: 'the preview cannot play a held pad', held: { mid: 38 }, padShots: false },
  ])('when $what, the pad goes as its sample\u2019s WAV text', async ({ held, heldKey, heldLevels, padShots }) => {
    const { r, engine } = setup({ held, heldKey, heldLevels, padShots });
    await engine.playPad('mid', 127);
    expect(r.messages).toEqual([{ type: 'previewShot', base64: 'wav:' + r.kit.mid!.length + ':48000', fromSec: 0 }]);
  });
});

describe('a pad that goes as its sample', () => {
  test('waits only for a kit not yet known: once known, the next press sounds in its own turn', async () => {
    const { r, engine } = setup();
    const kit = later<typeof r.kit>();
    vi.mocked(r.deps.resolveKit).mockImplementationOnce(() => kit.promise);
    const first = engine.playPad('low', 127);
    expect(r.messages).toEqual([]);
    kit.resolve(r.kit);
    await first;
    expect(r.messages.length).toBe(1);
    void engine.playPad('mid', 127);
    expect(r.messages.length).toBe(2);
    expect(r.deps.resolveKit).toHaveBeenCalledTimes(1);
  });

  test('a kit known for an earlier choice is not played: the new choice is resolved first', async () => {
    const { r, engine } = setup();
    await engine.playPad('low', 127);
    const other = { low: buffer(0.5) };
    vi.mocked(r.deps.resolveKit).mockResolvedValue(other);
    engine.update({ ...NO_INPUTS, current: buffer(2), kitKey: 'other', padLevels: LEVELS });
    await engine.playPad('low', 127);
    expect(r.messages.at(-1)).toEqual({ type: 'previewShot', base64: 'wav:' + other.low.length + ':48000', fromSec: 0 });
  });

  test('pressed again at the same velocity it sends the text made the first time; another velocity gets its own', async () => {
    const { r, engine } = setup();
    await engine.playPad('mid', 100);
    await engine.playPad('mid', 100);
    await engine.playPad('mid', 100);
    expect(r.deps.encode).toHaveBeenCalledTimes(1);
    const scaled = vi.mocked(r.deps.encode).mock.calls[0][0];
    expect(scaled.getChannelData(0)[0]).toBeCloseTo(0.25 * padAmp(100), 6);
    await engine.playPad('mid', 60);
    expect(r.deps.encode).toHaveBeenCalledTimes(2);
    expect(new Set(r.messages.map((m) => m.base64)).size).toBe(1);
  });
});

describe('the WAV texts kept for a sample', () => {
  test(`at most ${SHOT_GAINS_KEPT} gains per sample, the one sent last kept longest; the sample itself once`, () => {
    const made: string[] = [];
    const encode = (b: AudioBufferLike) => {
      const text = 'wav@' + b.getChannelData(0)[0].toFixed(3);
      made.push(text);
      return text;
    };
    const scaled = (b: AudioBufferLike, g: number) => buffer(b.duration, b.sampleRate, b.getChannelData(0)[0] * g);
    const text = cachedShotEncoder(encode, scaled);
    const s = buffer(0.1, 48000, 1);
    for (const g of [1, 0.5, 0.4, 0.3, 0.2, 0.5, 0.1, 1, 0.5, 0.4]) text(s, g);
    // 0.5 came back before 0.1 pushed the oldest out, so 0.4 went instead; 1 is the sample itself.
    expect(made).toEqual(['wav@1.000', 'wav@0.500', 'wav@0.400', 'wav@0.300', 'wav@0.200', 'wav@0.100', 'wav@0.400']);
  });
});

describe('what the plug-in holds', () => {
  test('an upload begun for another kit or other levels leaves nothing held until its pads go up', () => {
    const held = createHeldKit();
    const levels: PadLevels = { low: -3 };
    expect(held.padOf('low', 'session', levels)).toBeNull();
    held.clear('session', levels);
    held.hold('low', 36, 0.7);
    expect(held.padOf('low', 'session', levels)).toEqual({ note: 36, gain: 0.7 });
    expect(held.padOf('low', 'session', { low: -3 })).toBeNull();
    expect(held.padOf('low', 'other', levels)).toBeNull();
    held.clear('other', levels);
    expect(held.padOf('low', 'other', levels)).toBeNull();
  });
});

