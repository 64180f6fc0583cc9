import { afterEach, describe, expect, test, vi } from 'vitest';
import { decodeAudio, type DecoderContexts, type SpareCopier } from '../src/formats/decodeAudio';
import { spareCopier } from '../src/extract/spareCopier';
import { pcmChannels, pcmWavBytes, plainPcmLayout, type PcmScales } from '../src/formats/pcmWav';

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

/** What each try was handed: its buffer and its bytes as they were then. */
function recordingContexts(offline: 'ok' | 'fail', seen: { name: string; data: ArrayBuffer; bytes: number[] }[]): DecoderContexts {
  const make = (name: string, result: 'ok' | 'fail', rate: number) => ({
    decodeAudioData(data: ArrayBuffer) {
      seen.push({ name, data, bytes: Array.from(new Uint8Array(data)) });
      structuredClone(data, { transfer: [data] }); // taken, as engines do
      return result === 'ok' ? Promise.resolve({ sampleRate: rate } as AudioBuffer) : Promise.reject(new Error(name + ' cannot decode'));
    },
    async close() {},
  });
  return { offline: () => make('offline', offline, 44100), live: () => make('live', 'ok', 48000) };
}

/** A copier that hands the bytes through a transfer, as a worker does, and makes its spare there. */
const transferring = (withSpare: boolean): SpareCopier => async (bytes) => {
  const back = structuredClone(bytes, { transfer: [bytes] });
  return { bytes: back, spare: withSpare ? back.slice(0) : null };
};

describe('decoding with the spare copy made away from the page', () => {
  test.each([
    ['a spare from the copier', true],
    ['no spare from the copier (the page makes it)', false],
  ])('with %s, the first try decodes the bytes that came back and a failed one retries on a copy', async (_name, withSpare) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const seen: { name: string; data: ArrayBuffer; bytes: number[] }[] = [];
    const bytes = Uint8Array.from([1, 2, 3, 4, 5]).buffer;
    const b = await decodeAudio(bytes, recordingContexts('fail', seen), transferring(withSpare));
    expect(b.sampleRate).toBe(48000);
    expect(seen.map((t) => [t.name, t.bytes])).toEqual([
      ['offline', [1, 2, 3, 4, 5]],
      ['live', [1, 2, 3, 4, 5]],
    ]);
    expect(seen[0].data === seen[1].data).toBe(false);
  });

  test.each([
    ['the copier', transferring(true)],
    ['the page, when the copier cannot', (() => Promise.reject(new Error('no worker'))) as SpareCopier],
  ])('a file read on the page has its spare copy made by %s and decodes on a second try', async (_name, copier) => {
    const seen: { name: string; data: ArrayBuffer; bytes: number[] }[] = [];
    const handed: unknown[] = [];
    const watching: SpareCopier = (bytes) => {
      handed.push(bytes);
      return copier(bytes);
    };
    const b = await decodeAudio(new Blob([Uint8Array.from([6, 5, 4])]), recordingContexts('fail', seen), watching);
    expect(b.sampleRate).toBe(48000);
    expect(seen.map((t) => [t.name, t.bytes])).toEqual([
      ['offline', [6, 5, 4]],
      ['live', [6, 5, 4]],
    ]);
    // The copier gets bytes, never the file: a worker may not be able to read one.
    expect(handed.map((h) => h instanceof ArrayBuffer)).toEqual([true]);
  });

  test('a copier that cannot take the bytes leaves them to the page, which decodes a copy and keeps its own', async () => {
    const seen: { name: string; data: ArrayBuffer; bytes: number[] }[] = [];
    const bytes = Uint8Array.from([7, 8, 9]).buffer;
    const b = await decodeAudio(bytes, recordingContexts('ok', seen), () => Promise.reject(new Error('no worker')));
    expect(b.sampleRate).toBe(44100);
    expect(seen.map((t) => t.bytes)).toEqual([[7, 8, 9]]);
    expect(Array.from(new Uint8Array(bytes))).toEqual([7, 8, 9]);
  });

  test('bytes that went to a copier and never came back fail the decode with its error', async () => {
    const seen: { name: string; data: ArrayBuffer; bytes: number[] }[] = [];
    const lost: SpareCopier = async (bytes) => {
      structuredClone(bytes, { transfer: [bytes] });
      throw new Error('the copy worker failed');
    };
    await expect(decodeAudio(new ArrayBuffer(4), recordingContexts('ok', seen), lost)).rejects.toThrow('the copy worker failed');
    expect(seen).toEqual([]);
  });
});

// A stand-in for the browser's decoder that understands plain PCM WAVs, scaling 16-bit
// samples by 1/32767 as one engine nearly does; it logs the size of each file it decodes.
// `probeFails` makes it refuse the long probe files.
function pcmDecoder(log: number[], probeFails = false): DecoderContexts {
  const lut = Float32Array.from({ length: 65536 }, (_, i) => (i - 32768) / 32767);
  const decode = (data: ArrayBuffer) => {
    log.push(data.byteLength);
    const bytes = new Uint8Array(data);
    const layout = plainPcmLayout(bytes);
    const channels = layout && pcmChannels(bytes, layout, { int16: lut, int24: true, float32: true });
    const probe = !!layout && layout.frames > 1000;
    if (!channels || (probe && probeFails)) return Promise.reject(new Error('cannot decode'));
    return Promise.resolve({ sampleRate: 44100, numberOfChannels: channels.length, length: channels[0].length, getChannelData: (c: number) => channels[c] } as unknown as AudioBuffer);
  };
  return { offline: () => ({ decodeAudioData: decode }), live: () => ({ decodeAudioData: decode, close: async () => {} }) };
}

/** A copier that reads as the copy worker does, or gives channels of its own. */
function readingCopier(handed: (PcmScales | undefined)[], own?: Float32Array[]): SpareCopier {
  return async (bytes, scales) => {
    handed.push(scales);
    const view = new Uint8Array(bytes);
    const layout = plainPcmLayout(view);
    const channels = own ?? (scales && layout ? pcmChannels(view, layout, scales) : null);
    return channels ? { bytes, spare: null, channels } : { bytes, spare: bytes.slice(0) };
  };
}

describe('plain PCM WAVs read by the copier', () => {
  const song = () => pcmWavBytes('int16', 2, [-32768, 32767, 100, -100, 0, 1]);

  test('come back as channels scaled as the decoder scales them, which is asked only once, for its probe', async () => {
    const log: number[] = [];
    const handed: (PcmScales | undefined)[] = [];
    const contexts = pcmDecoder(log);
    const direct = await decodeAudio(song(), contexts);
    const first = await decodeAudio(new Blob([song()]), contexts, readingCopier(handed));
    const second = await decodeAudio(new Blob([song()]), contexts, readingCopier(handed));
    const probeSize = pcmWavBytes('int16', 2, new Int32Array(2 * 65536)).length;
    expect(log).toEqual([song().length, probeSize]);
    expect(handed.map((h) => Object.keys(h ?? {}))).toEqual([['int16'], ['int16']]);
    for (const b of [first, second]) {
      expect([b.sampleRate, b.numberOfChannels, b.length]).toEqual([44100, 2, 3]);
      expect([0, 1].map((c) => Array.from(b.getChannelData(c)))).toEqual([0, 1].map((c) => Array.from(direct.getChannelData(c))));
    }
  });

  test.each([
    { name: 'a file that is no plain PCM WAV', file: () => pcmWavBytes('int16', 2, [1, 2]).map((b, i) => (i === 24 ? 0x80 : b)), probeFails: false, decoded: 2 },
    { name: 'a WAV whose probe the decoder refuses', file: () => pcmWavBytes('int24', 1, [1, 2]), probeFails: true, decoded: 2 },
  ])('$name goes to the decoder with no scales for the copier', async ({ file, probeFails, decoded }) => {
    // Decodes: the first try and the live retry of a file the stand-in cannot read; or the
    // refused probe and the file itself.
    const log: number[] = [];
    const handed: (PcmScales | undefined)[] = [];
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await decodeAudio(new Blob([file()]), pcmDecoder(log, probeFails), readingCopier(handed)).catch(() => null);
    expect(handed).toEqual([undefined]);
    expect(log.length).toBe(decoded);
  });

  test('a browser without an offline context gives no scales and decodes the file on its live one', async () => {
    const log: number[] = [];
    const handed: (PcmScales | undefined)[] = [];
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const live = pcmDecoder(log).live;
    const contexts: DecoderContexts = {
      offline: () => {
        throw new Error('no OfflineAudioContext');
      },
      live,
    };
    const b = await decodeAudio(new Blob([song()]), contexts, readingCopier(handed));
    expect(handed).toEqual([undefined]);
    expect([b.numberOfChannels, b.length, log]).toEqual([2, 3, [song().length]]);
  });

  test.each([
    { name: 'three channels', channels: [new Float32Array(3), new Float32Array(3), new Float32Array(3)] },
    { name: 'channels of unequal length', channels: [new Float32Array(3), new Float32Array(2)] },
    { name: 'empty channels', channels: [new Float32Array(0)] },
  ])('channels the page cannot use ($name) are dropped and the bytes decoded', async ({ channels }) => {
    const log: number[] = [];
    const b = await decodeAudio(new Blob([song()]), pcmDecoder(log), readingCopier([], channels));
    expect([b.numberOfChannels, b.length]).toEqual([2, 3]);
    expect(log[log.length - 1]).toBe(song().length);
  });
});

describe('reading a dropped file', () => {
  // Over two pieces of reading, with an odd tail.
  const big = Uint8Array.from({ length: (2 << 20) + 3 }, (_, i) => (i * 2654435761) >>> 27);

  function comparing(seen: boolean[]): DecoderContexts {
    const decode = (data: ArrayBuffer) => {
      const got = new Uint8Array(data);
      seen.push(got.length === big.length && got.every((x, i) => x === big[i]));
      return Promise.resolve({ sampleRate: 44100 } as AudioBuffer);
    };
    return { offline: () => ({ decodeAudioData: decode }), live: () => ({ decodeAudioData: decode, close: async () => {} }) };
  }

  test('a song-sized file is read a piece at a time into the very bytes of the file', async () => {
    const seen: boolean[] = [];
    const slice = vi.spyOn(Blob.prototype, 'slice');
    await decodeAudio(new Blob([big]), comparing(seen), transferring(true));
    expect(seen).toEqual([true]);
    expect(slice).toHaveBeenCalledTimes(3);
  });

  test('a file whose pieces come up short (it changed while read) is read whole instead', async () => {
    const seen: boolean[] = [];
    class Shrinking extends Blob {
      slice(start?: number, end?: number): Blob {
        return start ? new Blob([big.subarray(start, (end ?? big.length) - 1)]) : super.slice(start, end);
      }
    }
    await decodeAudio(new Shrinking([big]), comparing(seen), transferring(true));
    expect(seen).toEqual([true]);
  });
});

/** Workers that act as the spare-copy worker does, through structured clones; `fails` before they are ready. */
function copyWorkers(fails = false) {
  const made: { handed: number; terminated: boolean }[] = [];
  const factory = () => {
    const record = { handed: 0, terminated: false };
    made.push(record);
    const w = {
      onmessage: null as ((e: MessageEvent) => void) | null,
      onerror: null as ((e: Event) => void) | null,
      postMessage(message: unknown, transfer: Transferable[]) {
        record.handed++;
        const bytes = structuredClone(message, { transfer }) as ArrayBuffer;
        void (async () => {
          const spare = bytes.slice(0);
          const back = structuredClone({ bytes, spare }, { transfer: [bytes, spare] });
          w.onmessage?.({ data: back } as MessageEvent);
        })();
      },
      terminate() {
        record.terminated = true;
      },
    };
    setTimeout(() => (fails ? w.onerror?.(new Event('error')) : w.onmessage?.({ data: 'ready' } as MessageEvent)), 0);
    return w;
  };
  return { factory, made };
}

describe('the spare-copy worker', () => {
  test('is handed the bytes once it runs, gives them back with an equal spare and goes', async () => {
    const { factory, made } = copyWorkers();
    const bytes = Uint8Array.from([3, 1, 4, 1, 5]).buffer;
    const back = await spareCopier(factory)(bytes);
    expect(bytes.byteLength).toBe(0);
    expect([Array.from(new Uint8Array(back.bytes)), Array.from(new Uint8Array(back.spare!))]).toEqual([[3, 1, 4, 1, 5], [3, 1, 4, 1, 5]]);
    expect(made).toEqual([{ handed: 1, terminated: true }]);
  });

  test('one that fails to start is never handed the bytes: they stay with the page', async () => {
    const { factory, made } = copyWorkers(true);
    const bytes = Uint8Array.from([2, 7]).buffer;
    await expect(spareCopier(factory)(bytes)).rejects.toThrow('the copy worker failed');
    expect(Array.from(new Uint8Array(bytes))).toEqual([2, 7]);
    expect(made).toEqual([{ handed: 0, terminated: true }]);
  });
});
