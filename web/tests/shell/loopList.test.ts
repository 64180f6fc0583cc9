import { describe, expect, test, vi } from 'vitest';
import { DEMO_LOOPS, fetchStarterLoops, loopOptions, starterItem, stepIndex, type LoopItem } from '../../src/shell/loopList';
import { loopTag, savedNoticeKeeper, statusText, type StatusInputs } from '../../src/shell/rootStatus';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const resources = fileURLToPath(new URL('../../../resources/', import.meta.url));

function answer(ok: boolean, body: unknown) {
  return async () => ({ ok, json: async () => (typeof body === 'string' ? JSON.parse(body) : body) });
}

describe('demo loops', () => {
  test.each(DEMO_LOOPS.map((l, i) => [i + 1, l] as const))('demo loop %i is an embedded 16-bit mono 44.1 kHz WAV of whole bars', (_i, loop) => {
    const file = new URL(loop.url).pathname.split('/').pop()!;
    expect(loop.name).toMatch(/^.+ — .+$/);
    expect(existsSync(resources + file)).toBe(true);
    const wav = readFileSync(resources + file);
    expect(wav.toString('latin1', 0, 4)).toBe('RIFF');
    expect(wav.readUInt16LE(22)).toBe(1); // channels
    expect(wav.readUInt32LE(24)).toBe(44100);
    expect(wav.readUInt16LE(34)).toBe(16);
    const seconds = wav.readUInt32LE(40) / 2 / 44100;
    const bars = (seconds * loop.bpm) / 240;
    expect(Math.abs(bars - Math.round(bars))).toBeLessThan(0.001);
    expect(Math.round(bars)).toBe(loop.bpm === 94 ? 2 : 4);
  });

  test('the four tempos are 94, 128, 82 and 82', () => {
    expect(DEMO_LOOPS.map((l) => l.bpm)).toEqual([94, 128, 82, 82]);
  });
});

describe('starter loops', () => {
  test('an entry becomes an item whose file is one encoded path segment', () => {
    expect(starterItem({ label: 'Dusty', bpm: 90, file: 'a b/c.wav', edits: { sensitivity: 0.4 }, extra: 1 })).toEqual({
      name: 'Dusty',
      bpm: 90,
      url: 'larderapi/plugin/starterloops/audio/a%20b%2Fc.wav',
      edits: { sensitivity: 0.4 },
    });
  });

  test.each([['.'], ['..'], [''], [undefined], [{ name: 'x.wav' }]])('an entry whose file is %j has no audio to fetch and is left out', async (file) => {
    expect(starterItem({ label: 'x', bpm: 80, file })).toBeNull();
    const list = await fetchStarterLoops(answer(true, { loops: [{ label: 'bad', bpm: 1, file }, { label: 'good', bpm: 2, file: 'g.wav' }] }));
    expect(list!.map((l) => l.name)).toEqual(['good']);
    expect(await fetchStarterLoops(answer(true, { loops: [{ label: 'bad', bpm: 1, file }] }))).toBeNull();
  });

  test('an entry without edits carries none', () => {
    expect(starterItem({ label: 'x', bpm: 80, file: 'x.wav' })).not.toHaveProperty('edits');
  });

  test.each([
    ['an empty list', answer(true, { loops: [] })],
    ['a list of non-objects', answer(true, { loops: [null, 3, 'x'] })],
    ['no list', answer(true, {})],
    ['a failed status', answer(false, { loops: [{ label: 'x', bpm: 1, file: 'x' }] })],
    ['a body that is not JSON', answer(true, '<html>')],
    ['no network', async () => Promise.reject(new Error('offline'))],
  ])('%s gives none', async (_name, fetchFn) => {
    expect(await fetchStarterLoops(fetchFn as never)).toBeNull();
  });

  test('entries keep the document order', async () => {
    const list = await fetchStarterLoops(answer(true, { loops: [{ label: 'b', bpm: 1, file: 'b' }, { label: 'a', bpm: 2, file: 'a' }] }));
    expect(list!.map((l) => l.name)).toEqual(['b', 'a']);
  });
});

describe('loop picker', () => {
  const list: LoopItem[] = ['A', 'B', 'C'].map((name, i) => ({ name, bpm: 90 + i, url: name }));

  test.each([
    ['forward from a source not in the list', 'DAW capture 3', 1, 0],
    ['back from a source not in the list', 'DAW capture 3', -1, 2],
    ['forward from nothing', undefined, 1, 0],
    ['forward from the last wraps', 'C', 1, 0],
    ['back from the first wraps', 'A', -1, 2],
    ['forward from the middle', 'B', 1, 2],
  ] as const)('%s', (_name, current, step, expected) => {
    expect(stepIndex(list, current, step)).toBe(expected);
  });

  test('an empty list steps nowhere', () => {
    expect(stepIndex([], 'A', 1)).toBeNull();
  });

  test('options list every loop with its tempo, then the library', () => {
    expect(loopOptions(list.slice(0, 1))).toEqual([
      { value: '0', label: 'A · 90' },
      { value: 'larder', label: 'Browse the Larder library…' },
    ]);
  });
});

describe('status line', () => {
  const base: StatusInputs = { saved: null, busy: false, capturing: false, loadId: null, hostBpm: 0 };
  test.each([
    [{ saved: { ok: true, filename: 'g.mid', path: '/home/ann/Downloads/g.mid' }, busy: true }, 'saved to Downloads › g.mid'],
    [{ saved: { ok: true, filename: 'g2.mid', path: '/home/ann/Music/Beats/g2.mid' } }, 'saved to Beats › g2.mid'],
    [{ saved: { ok: true, filename: 'g.mid', path: 'C:\\Users\\ann\\Desktop\\g.mid' } }, 'saved to Desktop › g.mid'],
    [{ saved: { ok: true, filename: 'g.mid', path: '' } }, 'saved g.mid'],
    [{ saved: { ok: true, filename: 'g.mid' } }, 'saved g.mid'],
    [{ saved: { ok: false, filename: 'g.mid' } }, "couldn't save g.mid"],
    [{ saved: { ok: false, filename: 'g.mid', path: '/d/g.mid', reason: 'read-only' } }, "couldn't save g.mid (read-only)"],
    [{ busy: true, capturing: true }, 'finding the loop…'],
    [{ capturing: true, loadId: -1 }, 'listening to the track…'],
    [{ capturing: true, noAudioInput: true }, 'no audio input — choose an input device in the audio settings'],
    [{ noAudioInput: true, loadId: 3, inHost: true }, 'play the DAW so the host tempo comes through'],
    [{ loadId: -21, hostBpm: 120 }, 'starter loop loaded — capture your track to steal its pocket'],
    [{ loadId: 3, hostBpm: 119.5 }, 'host tempo 120 BPM'],
    [{ loadId: 3, inHost: true }, 'play the DAW so the host tempo comes through'],
    [{ loadId: 3 }, 'capture records what comes in at the audio input'],
    [{ loadId: 3, inHost: false, hostBpm: 0 }, 'capture records what comes in at the audio input'],
    [{ loadId: 3, previewPlaying: true, noAudioOutput: true }, 'no audio output — nothing you play is heard; choose an output device in the audio settings'],
    [{ loadId: -1, busy: true, previewPlaying: true, noAudioOutput: true }, 'no audio output — nothing you play is heard; choose an output device in the audio settings'],
    [{ loadId: 3, previewPlaying: false, noAudioOutput: true }, 'capture records what comes in at the audio input'],
    [{ saved: { ok: false, filename: 'g.mid' }, previewPlaying: true, noAudioOutput: true }, "couldn't save g.mid"],
  ] as const)('%j shows %j', (over, text) => {
    expect(statusText({ ...base, ...over })).toBe(text);
  });

  test.each([
    [-1, false, 'Starter'],
    [1_000_001, true, 'Larder'],
    [3.04, true, 'DAW'],
    [500000, false, 'File'],
    [null, false, 'File'],
  ] as const)('source id %s (capture take %s) is tagged %s', (id, take, tag) => {
    expect(loopTag(id, take)).toBe(tag);
  });
});

describe('saved notice', () => {
  test('a notice arriving 5 s after another stays a full 8 s', () => {
    vi.useFakeTimers();
    try {
      const shown: (string | null)[] = [];
      const keep = savedNoticeKeeper((n) => shown.push(n ? n.filename : null), 8000);
      keep({ ok: true, filename: 'a.mid' });
      vi.advanceTimersByTime(5000);
      keep({ ok: true, filename: 'b.mid' });
      vi.advanceTimersByTime(7999);
      expect(shown).toEqual(['a.mid', 'b.mid']);
      vi.advanceTimersByTime(1);
      expect(shown).toEqual(['a.mid', 'b.mid', null]);
    } finally {
      vi.useRealTimers();
    }
  });
});
