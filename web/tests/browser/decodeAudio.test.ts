import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium } from './chromium';
import { startModuleServer, type ModuleServer } from './moduleServer';

// Audio files made here by sox and the Debian encoders: what the page decodes, in the
// browser's own decoder, with the bytes of the page's own reader beside it.
let dir: string;
let server: ModuleServer;
let browser: Awaited<ReturnType<typeof launchChromium>>;
let page: Page;

function sox(out: string, rate: number, channels: number, seconds: number, extra: string[] = []) {
  execFileSync('sox', ['-n', '-r', String(rate), '-c', String(channels), ...extra, join(dir, out), 'synth', String(seconds), 'sine', '440', 'sine', '660', 'gain', '-6']);
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'tg-decode-'));
  sox('stereo48.wav', 48000, 2, 0.5, ['-b', '16']);
  sox('stereo44.wav', 44100, 2, 0.5, ['-b', '16']);
  sox('float32k.wav', 32000, 1, 0.3, ['-b', '32', '-e', 'floating-point']);
  sox('mono44.wav', 44100, 1, 0.25, ['-b', '16']);
  execFileSync('flac', ['-s', '-f', '-o', join(dir, 'mono44.flac'), join(dir, 'mono44.wav')]);
  execFileSync('lame', ['-S', '-b', '128', join(dir, 'stereo44.wav'), join(dir, 'stereo44.mp3')]);
  sox('mono22.wav', 22050, 1, 0.4, ['-b', '16']);
  execFileSync('oggenc', ['-Q', '-o', join(dir, 'mono22.ogg'), join(dir, 'mono22.wav')]);
  execFileSync('sh', ['-c', `head -c 5000 /dev/urandom > "${join(dir, 'noise.bin')}"`]);
  server = await startModuleServer(dir);
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.goto(server.origin + '/');
  await page.addScriptTag({
    type: 'module',
    content: `
      import * as decode from '/src/formats/decodeAudio.js';
      import * as wav from '/src/formats/wav.js';
      import * as cut from '/src/engine/loopCut.js';
      window.__engine = { ...decode, ...wav, ...cut };`,
  });
  await page.waitForFunction(() => (window as any).__engine !== undefined, null, { timeout: 30_000 });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

interface Decoded {
  rate: number;
  channels: number;
  length: number;
  head: number[];
}

async function decodeInPage(name: string): Promise<Decoded> {
  return page.evaluate(async (file) => {
    const bytes = await (await fetch('/files/' + file)).arrayBuffer();
    const b: AudioBuffer = await (window as any).__engine.decodeAudio(bytes);
    return { rate: b.sampleRate, channels: b.numberOfChannels, length: b.length, head: Array.from(b.getChannelData(0).subarray(1000, 1010)) };
  }, name);
}

describe('decoding audio files in Chromium', () => {
  test.each([
    ['16-bit WAV at 48 kHz, resampled to 44.1 kHz', 'stereo48.wav', 2, 0.5, 2],
    ['16-bit WAV at 44.1 kHz', 'stereo44.wav', 2, 0.5, 0],
    ['32-bit float WAV at 32 kHz', 'float32k.wav', 1, 0.3, 2],
    ['FLAC', 'mono44.flac', 1, 0.25, 0],
    ['MP3 (encoder delay and padding)', 'stereo44.mp3', 2, 0.5, 2 * 1152],
    ['Ogg Vorbis at 22.05 kHz', 'mono22.ogg', 1, 0.4, 1024],
  ])('%s', async (_name, file, channels, seconds, slack) => {
    const d = await decodeInPage(file);
    expect(d.rate).toBe(44100);
    expect(d.channels).toBe(channels);
    expect(Math.abs(d.length - seconds * 44100)).toBeLessThanOrEqual(slack);
    expect(d.head.some((x) => x !== 0)).toBe(true);
  }, 60_000);

  test('the browser and the page reader agree on a 44.1 kHz WAV sample for sample', async () => {
    const d = await decodeInPage('stereo44.wav');
    const own = await page.evaluate(async (text) => {
      const b: AudioBuffer | null = (window as any).__engine.readWavBase64(text);
      return b && { real: b instanceof AudioBuffer, head: Array.from(b.getChannelData(0).subarray(1000, 1010)) };
    }, readFileSync(join(dir, 'stereo44.wav')).toString('base64'));
    expect(own?.real).toBe(true);
    // Decoders scale 16-bit samples by 1/32768 or 1/32767: at most one step apart, while
    // neighbouring samples of the test tone differ by hundreds of steps.
    own!.head.forEach((x, i) => expect(Math.abs(x - d.head[i])).toBeLessThan(1 / 32768));
  }, 60_000);

  test('bytes no decoder understands reject after both tries', async () => {
    const outcome = await page.evaluate(async () => {
      const bytes = await (await fetch('/files/noise.bin')).arrayBuffer();
      try {
        await (window as any).__engine.decodeAudio(bytes);
        return 'decoded';
      } catch (e) {
        return 'rejected';
      }
    });
    expect(outcome).toBe('rejected');
  }, 60_000);

  test('an MP3 the offline decoder refuses arrives at the live context rate', async () => {
    const r = await page.evaluate(async () => {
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
        const liveRate = new AudioContext().sampleRate;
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
    const r = await page.evaluate(async () => {
      const e = (window as any).__engine;
      const bytes = await (await fetch('/files/stereo48.wav')).arrayBuffer();
      const src: AudioBuffer = await e.decodeAudio(bytes);
      const c: AudioBuffer = e.cutLoop(src, 0.1, 0.3);
      return { real: c instanceof AudioBuffer, rate: c.sampleRate, channels: c.numberOfChannels, length: c.length };
    });
    expect(r).toEqual({ real: true, rate: 44100, channels: 2, length: Math.floor(0.3 * 44100 + 0.5) - Math.floor(0.1 * 44100 + 0.5) });
  }, 60_000);
});
