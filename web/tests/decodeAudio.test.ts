import { afterEach, describe, expect, test, vi } from 'vitest';
import { decodeAudio, type DecoderContexts } from '../src/formats/decodeAudio';

type Style = 'callback' | 'promise' | 'both' | 'throws' | 'callback-then-promise-fails';

// A stand-in decoder that reports through the chosen completion style.
function context(result: 'ok' | 'fail', style: Style, rate: number, log: string[], name: string) {
  const buffer = { sampleRate: rate } as AudioBuffer;
  const error = new Error(`${name} cannot decode`);
  return {
    decodeAudioData(data: ArrayBuffer, ok?: (b: AudioBuffer) => void, fail?: (e: DOMException) => void): Promise<AudioBuffer> {
      log.push(`${name} decode ${data.byteLength}`);
      new Uint8Array(data).fill(0); // engines detach or consume the bytes they are given
      if (style === 'throws') throw error;
      if (style !== 'promise') queueMicrotask(() => (result === 'ok' ? ok?.(buffer) : fail?.(error as DOMException)));
      if (style === 'callback') return new Promise<AudioBuffer>(() => {});
      if (style === 'callback-then-promise-fails') return new Promise<AudioBuffer>((_, rej) => setTimeout(() => rej(new Error('late')), 0));
      return result === 'ok' ? Promise.resolve(buffer) : Promise.reject(error);
    },
    async close() {
      log.push(`${name} closed`);
    },
  };
}

function contexts(offline: ['ok' | 'fail', Style], live: ['ok' | 'fail', Style], log: string[]): DecoderContexts {
  return {
    offline: () => context(offline[0], offline[1], 44100, log, 'offline'),
    live: () => context(live[0], live[1], 48000, log, 'live'),
  };
}

afterEach(() => vi.restoreAllMocks());

describe('decoding audio files', () => {
  test.each(['callback', 'promise', 'both', 'callback-then-promise-fails'] as Style[])(
    'the offline decoder answers by %s: the result is at 44.1 kHz and no live context is made',
    async (style) => {
      const log: string[] = [];
      const b = await decodeAudio(new Uint8Array(10), contexts(['ok', style], ['ok', 'both'], log));
      expect(b.sampleRate).toBe(44100);
      expect(log).toEqual(['offline decode 10']);
    },
  );

  test.each(['callback', 'promise', 'both', 'throws'] as Style[])(
    'an offline failure reported by %s retries on a live context at its own rate, with a fresh copy, and closes it',
    async (style) => {
      const log: string[] = [];
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      const bytes = Uint8Array.from([1, 2, 3, 4, 5]);
      const b = await decodeAudio(bytes, {
        offline: () => context('fail', style, 44100, log, 'offline'),
        live: () => {
          const c = context('ok', 'both', 48000, log, 'live');
          const decode = c.decodeAudioData;
          c.decodeAudioData = (data, ok, fail) => {
            expect(Array.from(new Uint8Array(data))).toEqual([1, 2, 3, 4, 5]);
            return decode(data, ok, fail);
          };
          return c;
        },
      });
      expect(b.sampleRate).toBe(48000);
      expect(log).toEqual(['offline decode 5', 'live decode 5', 'live closed']);
      expect(warn).toHaveBeenCalledWith('offline decode failed, retrying on AudioContext:', expect.any(Error));
      expect(Array.from(bytes)).toEqual([1, 2, 3, 4, 5]);
    },
  );

  test('a second failure reaches the caller, after the live context is closed', async () => {
    const log: string[] = [];
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(decodeAudio(new ArrayBuffer(3), contexts(['fail', 'promise'], ['fail', 'callback'], log))).rejects.toThrow('live cannot decode');
    expect(log).toEqual(['offline decode 3', 'live decode 3', 'live closed']);
  });

  test('a browser without an offline context goes straight to the live one', async () => {
    const log: string[] = [];
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const b = await decodeAudio(new ArrayBuffer(4), {
      offline: () => {
        throw new Error('no OfflineAudioContext');
      },
      live: () => context('ok', 'promise', 48000, log, 'live'),
    });
    expect(b.sampleRate).toBe(48000);
  });
});
