// The Keys lens's keyboard: which notes it spans, which voices are keys and which are buttons.
import { describe, expect, test } from 'vitest';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import type { VoiceId } from '../../src/engine/types';
import { BLACK_W, grooveLitVoices, keyboardLayout, WHITE_W } from '../../src/views/keys';

const map = (id: string) => EXPORT_MAPS.find((m) => m.id === id)!;

describe('the keyboard around the kick, snare and hat', () => {
  test.each([
    { map: 'gm', from: 35, to: 51, buttons: ['ride'] },
    { map: 'bfd', from: 23, to: 39, buttons: ['crash', 'ride'] },
  ])('$map: keys $from to $to, buttons $buttons', ({ map: id, from, to, buttons }) => {
    const { keys, buttons: b } = keyboardLayout(map(id).notes, map(id).laneNames);
    const notes = keys.map((k) => k.note).sort((x, y) => x - y);
    expect(notes[0]).toBe(from);
    expect(notes[notes.length - 1]).toBe(to);
    expect(notes.length).toBe(to - from + 1);
    expect(b.map((x) => x.voice)).toEqual(buttons);
  });

  test('General MIDI: the kick key is labelled with its lane and note; the ride, a button, leaves key 51 bare', () => {
    const { keys } = keyboardLayout(map('gm').notes, { ...map('gm').laneNames, low: 'Kickdrum' });
    expect(keys.find((k) => k.note === 36)).toMatchObject({ voice: 'low', label: 'KICKD 36', black: false });
    expect(keys.find((k) => k.note === 51)).toMatchObject({ voice: null, label: null });
  });

  test('black keys sit across the right edge of the white key below them, and are drawn after every white key', () => {
    // 35 B, 36 C, 37 C#: the C# straddles the edge between the second and third white keys.
    const { keys, width } = keyboardLayout(map('gm').notes, map('gm').laneNames);
    const cSharp = keys.find((k) => k.note === 37)!;
    expect(cSharp.black).toBe(true);
    expect(cSharp.x + BLACK_W / 2).toBe(2 * WHITE_W);
    const firstBlack = keys.findIndex((k) => k.black);
    expect(keys.slice(firstBlack).every((k) => k.black)).toBe(true);
    // 35..51 holds ten white keys.
    expect(width).toBe(10 * WHITE_W);
  });

  test('two voices on one note: the key takes the first of the lens order', () => {
    const notes: Partial<Record<VoiceId, number>> = { low: 36, mid: 38, high: 42, ftom: 38 };
    const { keys } = keyboardLayout(notes, {});
    expect(keys.find((k) => k.note === 38)!.voice).toBe('mid');
  });

  test('a map without a kick, snare or hat note gives no keyboard, only buttons', () => {
    const { keys, buttons } = keyboardLayout({ crash: 49, ride: 51 }, {});
    expect(keys).toEqual([]);
    expect(buttons.map((b) => b.voice)).toEqual(['crash', 'ride']);
  });
});

describe('the keys the groove lights while it plays', () => {
  const hits = [
    { time: 0.5, band: 'low' as VoiceId, voices: ['low', 'high'] as VoiceId[] },
    { time: 1.0, band: 'mid' as VoiceId },
    { time: 1.0, band: 'open' as VoiceId, voices: [] as VoiceId[] },
  ];
  test.each([
    { at: 0.4949, lit: [] },
    { at: 0.4951, lit: ['low', 'high'] },
    { at: 0.5, lit: ['low', 'high'] },
    { at: 0.5899, lit: ['low', 'high'] },
    { at: 0.5901, lit: [] },
    { at: 1.02, lit: ['mid', 'open'] },
    { at: NaN, lit: [] },
  ])('at $at s: $lit', ({ at, lit }) => {
    expect(grooveLitVoices(hits, at)).toEqual(lit);
  });
});
