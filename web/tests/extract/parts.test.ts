import { describe, expect, test, vi } from 'vitest';
import { grooveTake, songPartBuffer, trimBuffer, type SongPart } from '../../src/extract/parts';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { SongGroove, SongMap } from '../../src/engine/songMap';

const raw = makeAudioBuffer([new Float32Array(10_000)], 1000);
const map = {} as SongMap;

describe('song parts', () => {
  const cut = makeAudioBuffer([new Float32Array(10)], 1000);
  const joined = makeAudioBuffer([new Float32Array(20)], 1000);
  test.each<[SongPart, string]>([
    [{ kind: 'fills' }, 'joined'],
    [{ kind: 'full' }, 'raw'],
    [{ kind: 'custom' }, 'raw'],
    [{ kind: 'groove', id: 'A', startBar: 8, bars: 4 }, 'cut'],
    [{ kind: 'fill', startBar: 15, bars: 1 }, 'cut'],
    [{ kind: 'other', id: 'o1', startBar: 0, bars: 2 }, 'cut'],
  ])('%j opens the %s audio', (part, which) => {
    const cuts = { cutBars: vi.fn(() => cut), joinFills: vi.fn(() => joined) };
    const b = songPartBuffer(raw, map, part, cuts);
    expect(b).toBe({ joined, raw, cut }[which]);
    if (which === 'cut') expect(cuts.cutBars).toHaveBeenCalledWith(raw, map, part.startBar, part.bars);
  });

  test('a groove take wraps around its sections and is capped at the loop length', () => {
    const g = { loopBars: 4, sections: [{ startBar: 0, bars: 8 }, { startBar: 20, bars: 2 }] } as unknown as SongGroove;
    expect(grooveTake(g, 0)).toEqual({ startBar: 0, bars: 4 });
    expect(grooveTake(g, 1)).toEqual({ startBar: 20, bars: 2 });
    expect(grooveTake(g, -1)).toEqual({ startBar: 20, bars: 2 });
    expect(grooveTake(g, 2, 2)).toEqual({ startBar: 0, bars: 2 });
  });

  test('a take or length that is not a number, or a groove with no sections, still opens bars inside the song', () => {
    const g = { loopBars: 4, sections: [{ startBar: 12, bars: 8 }, { startBar: 20, bars: 2 }] } as unknown as SongGroove;
    expect(grooveTake(g, NaN)).toEqual({ startBar: 12, bars: 4 });
    expect(grooveTake(g, Infinity)).toEqual({ startBar: 12, bars: 4 });
    expect(grooveTake(g, 1.7)).toEqual({ startBar: 20, bars: 2 });
    expect(grooveTake(g, 0, NaN)).toEqual({ startBar: 12, bars: 1 });
    const none = { loopBars: 2, sections: [] } as unknown as SongGroove;
    expect(grooveTake(none, 3)).toEqual({ startBar: 0, bars: 2 });
  });
});

describe('trim', () => {
  test('a selection shorter than 50 ms is not applied; the whole source within 1 ms is reused', () => {
    const cut = vi.fn(() => raw);
    expect(trimBuffer(raw, { a: 1, b: 1.049 }, cut)).toBeNull();
    expect(trimBuffer(raw, null, cut)).toBeNull();
    expect(trimBuffer(raw, { a: 0.0009, b: 9.9995 }, cut)).toBe(raw);
    expect(cut).not.toHaveBeenCalled();
    trimBuffer(raw, { a: 1, b: 3 }, cut);
    expect(cut).toHaveBeenCalledWith(raw, 1, 3);
  });
});
