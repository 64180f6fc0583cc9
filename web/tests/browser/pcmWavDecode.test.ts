// Plain PCM WAVs read in the copy worker instead of by the browser's decoder: in each engine
// every sample, the channel count, length and rate must be what the browser's own decoder
// gives for the same file, and files the reader does not take must decode as before.
import { expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { serveFixtures } from './fixtureServer';
import { inEachEngine, type BrowserDriver } from './engines';
import { pcmWavBytes } from '../../src/formats/pcmWav';

const MODULES = `
  import { decodeAudio } from '/src/formats/decodeAudio.js';
  import { spareCopier } from '/src/extract/spareCopier.js';
  window.__pcm = { decodeAudio, spareCopier };`;

// Files of every layout the reader takes: sox writes the 24-bit ones in the extensible form
// and the float ones with the short extension; ours are the plain forms, with values spread
// over the whole range (every 16-bit value, random 24-bit values and float bit patterns).
const TAKEN = [
  'sox-16-mono.wav',
  'sox-16-stereo.wav',
  'sox-24-mono.wav',
  'sox-24-stereo.wav',
  'sox-float-mono.wav',
  'sox-float-stereo.wav',
  'every-16.wav',
  'spread-24.wav',
  'spread-float.wav',
];

// Files the reader leaves to the browser: another rate, 8-bit, 32-bit integers, a data
// chunk longer than the file, and bytes that are no audio at all.
const LEFT = ['sox-16-48k.wav', 'sox-8-mono.wav', 'sox-32-int.wav', 'cut-short.wav', 'noise.bin'];

function makeFixtures(dir: string): void {
  const sox = (out: string, rate: number, channels: number, format: string[]) =>
    execFileSync('sox', ['-V1', '-n', '-r', String(rate), '-c', String(channels), ...format, join(dir, out), 'synth', '0.4', 'whitenoise', 'sine', '440', 'gain', '3']);
  sox('sox-16-mono.wav', 44100, 1, ['-b', '16']);
  sox('sox-16-stereo.wav', 44100, 2, ['-b', '16']);
  sox('sox-24-mono.wav', 44100, 1, ['-b', '24']);
  sox('sox-24-stereo.wav', 44100, 2, ['-b', '24']);
  sox('sox-float-mono.wav', 44100, 1, ['-b', '32', '-e', 'floating-point']);
  sox('sox-float-stereo.wav', 44100, 2, ['-b', '32', '-e', 'floating-point']);
  sox('sox-16-48k.wav', 48000, 2, ['-b', '16']);
  sox('sox-8-mono.wav', 44100, 1, ['-b', '8']);
  sox('sox-32-int.wav', 44100, 2, ['-b', '32', '-e', 'signed-integer']);
  let seed = 12345;
  const random = () => (seed = (Math.imul(seed, 1103515245) + 12345) | 0);
  const every = Int32Array.from({ length: 65536 }, (_, i) => ((i * 40503) & 0xffff) - 32768);
  writeFileSync(join(dir, 'every-16.wav'), pcmWavBytes('int16', 1, every));
  writeFileSync(join(dir, 'spread-24.wav'), pcmWavBytes('int24', 2, Int32Array.from({ length: 2 * 100_001 }, () => random() >> 8)));
  writeFileSync(join(dir, 'spread-float.wav'), pcmWavBytes('float32', 2, Int32Array.from({ length: 2 * 100_000 }, random)));
  const short = pcmWavBytes('int16', 2, Int32Array.from({ length: 2 * 20_000 }, () => random() >> 16));
  writeFileSync(join(dir, 'cut-short.wav'), short.subarray(0, short.length - 1001));
  execFileSync('sh', ['-c', `head -c 5000 /dev/urandom > "${join(dir, 'noise.bin')}"`]);
}

const fixtures = serveFixtures('tg-pcm-', makeFixtures);

interface Compared {
  /** The worker gave the channels back: the browser's decoder did not decode the file. */
  readInWorker: boolean;
  browser: { rate: number; channels: number; length: number } | { error: string };
  page: { rate: number; channels: number; length: number; real: boolean } | { error: string };
  /** Samples whose bits differ between the two. */
  differing: number;
}

async function compare(d: BrowserDriver, file: string): Promise<Compared> {
  await openModules(d);
  return d.evaluate(async (name: string) => {
    const { decodeAudio, spareCopier } = (window as any).__pcm;
    const bytes = await (await fetch('/files/' + name)).arrayBuffer();
    const shape = (b: AudioBuffer) => ({ rate: b.sampleRate, channels: b.numberOfChannels, length: b.length });
    let direct: AudioBuffer | null = null;
    let browser;
    try {
      direct = await new OfflineAudioContext(2, 1, 44100).decodeAudioData(bytes.slice(0));
      browser = shape(direct);
    } catch (e) {
      browser = { error: String(e) };
    }
    let readInWorker = false;
    const copier = spareCopier(() => new Worker('/src/extract/spareCopy.worker.js', { type: 'module' }));
    const watched = async (b: ArrayBuffer, scales: unknown) => {
      const back = await copier(b, scales);
      readInWorker = !!back.channels;
      return back;
    };
    let page;
    let differing = 0;
    try {
      const b: AudioBuffer = await decodeAudio(new File([bytes], name), undefined, watched);
      page = { ...shape(b), real: b instanceof AudioBuffer };
      if (direct) {
        for (let c = 0; c < Math.min(b.numberOfChannels, direct.numberOfChannels); c++) {
          const x = new Uint32Array(b.getChannelData(c).slice().buffer);
          const y = new Uint32Array(direct.getChannelData(c).slice().buffer);
          for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) differing++;
        }
      }
    } catch (e) {
      page = { error: String(e) };
    }
    return JSON.stringify({ readInWorker, browser, page, differing });
  }, file).then((text) => JSON.parse(text) as Compared);
}

/** The page of served modules, opened again in a browser started after a failure. */
async function openModules(d: BrowserDriver): Promise<void> {
  try {
    if (await d.evaluate(() => (window as any).__pcm !== undefined)) return;
  } catch {
    // No page yet: one is opened below.
  }
  await d.open(fixtures.origin + '/');
  await d.evaluate((source: string) => {
    const s = document.createElement('script');
    s.type = 'module';
    s.textContent = source;
    document.head.appendChild(s);
  }, MODULES);
  await d.waitFor(() => (window as any).__pcm !== undefined, undefined, 30_000);
}

inEachEngine('plain PCM WAVs read away from the page', (browser) => {
  test.each(TAKEN)('%s is read in the worker, every sample as the browser decodes it', async (file) => {
    const r = await compare(browser(), file);
    expect(r.browser).not.toHaveProperty('error');
    expect(r.page).toEqual({ ...r.browser, real: true });
    expect(r.differing).toBe(0);
    expect(r.readInWorker).toBe(true);
  }, 60_000);

  test.each(LEFT)('%s is left to the browser and decodes as it does', async (file) => {
    const r = await compare(browser(), file);
    expect(r.readInWorker).toBe(false);
    if ('error' in r.browser) expect(r.page).toHaveProperty('error');
    else {
      expect(r.page).toEqual({ ...r.browser, real: true });
      expect(r.differing).toBe(0);
    }
  }, 60_000);
});
