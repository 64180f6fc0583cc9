// What a start plays: the loop, the groove through the kit, the click, and the one mixed buffer.
import { describe, expect, test, vi } from 'vitest';
import { finishMix, makeMix, sameKey, type MixKey } from '../../src/audition/auditionMix';
import type { AudioBufferLike, VoiceId } from '../../src/engine/types';
import { buffer } from './fakeAudio';

const LOOP = buffer(2, 48000, 0.1);
const KICK = buffer(0.1, 48000, 0.5);
const FINAL = { onsets: [{ time: 0, velocity: 127, band: 'low' as VoiceId, voices: ['low' as VoiceId], vels: {} }], gridPhase: 0 };

function key(over: Partial<MixKey> = {}): MixKey {
  return { current: LOOP, rate: 1, mode: 'both', final: FINAL, kitKey: 'k', padLevels: {}, click: false, tempo: 120, levels: { loop: 1, midi: 1, master: 1 }, ...over };
}

function deps() {
  return {
    stretchAt: vi.fn(async (b: AudioBufferLike, rate: number) => (rate === 1 ? b : buffer(b.duration / rate, b.sampleRate, 0.1))),
    resolveKit: vi.fn(async () => ({ low: KICK })),
    encode: vi.fn((b: AudioBufferLike) => 'wav:' + b.length),
  };
}

describe('the layers of a start', () => {
  test.each([
    { mode: 'loop' as const, layers: 1, kit: false, template: false },
    { mode: 'groove' as const, layers: 1, kit: true, template: true },
    { mode: 'both' as const, layers: 2, kit: true, template: true },
  ])('$mode: $layers layer(s); kit resolved: $kit', async ({ mode, layers, kit, template }) => {
    const d = deps();
    const made = (await makeMix(d, key({ mode }), false, () => true))!;
    expect(made.buffers.length).toBe(layers);
    expect(d.resolveKit).toHaveBeenCalledTimes(kit ? 1 : 0);
    expect(made.template !== null).toBe(template);
    if (mode !== 'loop') {
      // the kick at the top, at 0.9 x the sample at velocity 127
      expect(made.buffers.at(-1)!.getChannelData(0)[0]).toBeCloseTo(0.45, 6);
    }
    expect(made.mixed).toBeNull();
  });

  test('the MIDI layer takes the pad levels of the key and plays against the stretched loop', async () => {
    const d = deps();
    const made = (await makeMix(d, key({ mode: 'groove', rate: 2, padLevels: { low: -6 } }), false, () => true))!;
    expect(made.buffers[0].length).toBe(48000);
    expect(made.template!.rate).toBe(2);
    expect(made.buffers[0].getChannelData(0)[0]).toBeCloseTo(0.45 * Math.pow(10, -6 / 20), 6);
  });

  test('a groove without an analysis has no layers; a start that ended meanwhile gets nothing', async () => {
    expect(await makeMix(deps(), key({ mode: 'groove', final: null }), true, () => true)).toBeNull();
    let alive = true;
    const d = deps();
    d.stretchAt.mockImplementationOnce(async (b) => {
      alive = false;
      return b;
    });
    expect(await makeMix(d, key(), true, () => alive)).toBeNull();
    expect(d.resolveKit).not.toHaveBeenCalled();
  });

  test('with the mix: the layers at their levels over the master, limited, and encoded', async () => {
    const d = deps();
    const made = (await makeMix(d, key({ levels: { loop: 0.5, midi: 1, master: 1 } }), true, () => true))!;
    expect(made.mixed!.buffer.getChannelData(1)[0]).toBeCloseTo(0.1 * 0.5 + 0.45, 6);
    expect(made.mixed!.base64).toBe('wav:' + LOOP.length);
  });
});

test('the click follows the tempo over the rate and the grid phase, and is mixed in; without it there is none', () => {
  const d = deps();
  const plain = finishMix(d, [LOOP], null, key({ mode: 'loop' }), true);
  expect(plain.click).toBeNull();
  const clicked = finishMix(d, [LOOP], null, key({ mode: 'loop', click: true, final: { ...FINAL, gridPhase: 0.25 } }), true);
  const click = clicked.click!;
  expect(click.length).toBe(LOOP.length);
  // the first beat falls on the grid phase: silent before it, a click from it
  const at = (s: number) => Math.abs(click.getChannelData(0)[Math.round(s * 48000)]);
  expect(at(0.2)).toBe(0);
  expect(Math.max(...Array.from(click.getChannelData(0).subarray(12000, 12480)).map(Math.abs))).toBeGreaterThan(0.1);
  expect(clicked.mixed!.buffer).not.toEqual(plain.mixed!.buffer);
});

test.each<{ what: string; other: Partial<MixKey>; same: boolean }>([
  { what: 'nothing', other: {}, same: true },
  { what: 'the same levels in a new object', other: { levels: { loop: 1, midi: 1, master: 1 } }, same: true },
  { what: 'the kit', other: { kitKey: 'k2' }, same: false },
  { what: 'the pad levels (a new object)', other: { padLevels: {} }, same: false },
  { what: 'a mixer level', other: { levels: { loop: 1, midi: 0.9, master: 1 } }, same: false },
  { what: 'the rate', other: { rate: 1.5 }, same: false },
  { what: 'the click', other: { click: true }, same: false },
])('a start that differs in $what sends the ready mix: $same', ({ other, same }) => {
  const a = key();
  expect(sameKey(a, { ...a, ...other })).toBe(same);
});
