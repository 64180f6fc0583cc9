// Audio files made here by sox and the Debian encoders: what the page decodes, in each
// engine's own decoder, with the bytes of the page's own reader beside it.
import { beforeAll, expect, test } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { serveFixtures } from './fixtureServer';
import { DECODE_CASES, ENGINE_MODULE, makeAudioFixtures } from './audioFixtures';
import { inEachEngine, type BrowserDriver } from './engines';

const fixtures = serveFixtures('tg-decode-', makeAudioFixtures);

interface Decoded {
  rate: number;
  channels: number;
  length: number;
  head: number[];
  error?: string;
}

function decodeInPage(d: BrowserDriver, name: string): Promise<Decoded> {
  return d.evaluate(async (file: string) => {
    const bytes = await (await fetch('/files/' + file)).arrayBuffer();
    try {
      const b: AudioBuffer = await (window as any).__engine.decodeAudio(bytes);
      return { rate: b.sampleRate, channels: b.numberOfChannels, length: b.length, head: Array.from(b.getChannelData(0).subarray(1000, 1010)) };
    } catch (e) {
      return { rate: 0, channels: 0, length: 0, head: [], error: String(e) };
    }
  }, name);
}

inEachEngine('decoding audio files', (browser, engine) => {
  beforeAll(async () => {
    const d = browser();
    await d.open(fixtures.origin + '/');
    await d.evaluate((source: string) => {
      const s = document.createElement('script');
      s.type = 'module';
      s.textContent = source;
      document.head.appendChild(s);
    }, ENGINE_MODULE);
    await d.waitFor(() => (window as any).__engine !== undefined, undefined, 30_000);
  }, 120_000);

  test.each(DECODE_CASES)('$name', async ({ file, channels, seconds, slack }) => {
    const r = await decodeInPage(browser(), file);
    expect(r.error).toBeUndefined();
    expect(r.rate).toBe(44100);
    expect(r.channels).toBe(channels);
    expect(Math.abs(r.length - seconds * 44100)).toBeLessThanOrEqual(slack);
    expect(r.head.some((x) => x !== 0)).toBe(true);
  }, 60_000);

  test('the browser and the page reader agree on a 44.1 kHz WAV sample for sample', async () => {
    const d = browser();
    const decoded = await decodeInPage(d, 'stereo44.wav');
    const own = await d.evaluate((text: string) => {
      const b: AudioBuffer | null = (window as any).__engine.readWavBase64(text);
      return b && { real: b instanceof AudioBuffer, head: Array.from(b.getChannelData(0).subarray(1000, 1010)) };
    }, readFileSync(join(fixtures.dir, 'stereo44.wav')).toString('base64'));
    expect(own?.real).toBe(true);
    // Decoders scale 16-bit samples by 1/32768 or 1/32767: at most one step apart, while
    // neighbouring samples of the test tone differ by hundreds of steps.
    own!.head.forEach((x, i) => expect(Math.abs(x - decoded.head[i])).toBeLessThan(1 / 32768));
  }, 60_000);

  // A project is saved and reopened only inside the editor, whose engine is WebKit; Chromium's
  // decoder reads positive 16-bit samples as steps of 1/32767, which no file written in steps
  // of 1/32768 could match.
  test.skipIf(engine !== 'webkit')('a loop the page saves and reopens comes back bit for bit, however often', async () => {
    const r = await browser().evaluate(async () => {
      const e = (window as any).__engine;
      // Loud and quiet samples of both signs, as a loud drum loop has them.
      const n = 44100;
      const make = (sign: number) => Float32Array.from({ length: n }, (_, i) => (sign * (32767 - ((i * 7919) % 65535))) / 32768);
      const first: Uint8Array = e.writeWav({ sampleRate: 44100, length: n, duration: 1, numberOfChannels: 2, getChannelData: (c: number) => (c ? make(-1) : make(1)) });
      let file = first;
      let changed = -1;
      for (let round = 0; round < 3 && changed < 0; round++) {
        const decoded: AudioBuffer = await e.decodeAudio(file.slice().buffer);
        file = e.writeWav(decoded);
        changed = file.length === first.length ? file.findIndex((b: number, i: number) => b !== first[i]) : 0;
        if (changed >= 0) changed = Math.max(changed, 0) + round * first.length;
      }
      return { changed, length: file.length };
    });
    expect(r).toEqual({ changed: -1, length: 44 + 44100 * 4 });
  }, 60_000);

  test('bytes no decoder understands reject after both tries', async () => {
    const r = await decodeInPage(browser(), 'noise.bin');
    expect(r.error).toBeDefined();
  }, 60_000);

  test('an MP3 the offline decoder refuses arrives at the live context rate', async () => {
    const r = await browser().evaluate(async () => {
      const w = window as any;
      const real = w.OfflineAudioContext;
      const warnings: string[] = [];
      const warn = console.warn;
      console.warn = (...a: unknown[]) => warnings.push(String(a[0]));
      w.OfflineAudioContext = class {
        decodeAudioData(): Promise<AudioBuffer> {
          return Promise.reject(new DOMException('refused', 'EncodingError'));
        }
      };
      try {
        const live = new AudioContext();
        const liveRate = live.sampleRate;
        void live.close();
        const bytes = await (await fetch('/files/stereo44.mp3')).arrayBuffer();
        const b: AudioBuffer = await w.__engine.decodeAudio(bytes);
        return { rate: b.sampleRate, liveRate, channels: b.numberOfChannels, warnings };
      } finally {
        w.OfflineAudioContext = real;
        console.warn = warn;
      }
    });
    expect(r.rate).toBe(r.liveRate);
    expect(r.channels).toBe(2);
    expect(r.warnings).toEqual(['offline decode failed, retrying on AudioContext:']);
  }, 60_000);

  test('a cut is a real audio buffer with the source channels and rate', async () => {
    const r = await browser().evaluate(async () => {
      const e = (window as any).__engine;
      const bytes = await (await fetch('/files/stereo48.wav')).arrayBuffer();
      const src: AudioBuffer = await e.decodeAudio(bytes);
      const c: AudioBuffer = e.cutLoop(src, 0.1, 0.3);
      return { real: c instanceof AudioBuffer, rate: c.sampleRate, channels: c.numberOfChannels, length: c.length };
    });
    expect(r).toEqual({ real: true, rate: 44100, channels: 2, length: Math.floor(0.3 * 44100 + 0.5) - Math.floor(0.1 * 44100 + 0.5) });
  }, 60_000);
});
