// The analysis in its worker, in both engines: the worker's results are the page's own,
// the demo loop's hits come through it, and of settings changed in quick succession the
// newest is the one shown.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startModuleServer, type ModuleServer } from './moduleServer';
import { repeatedTake, requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { inEachEngine, type BrowserDriver } from './engines';
import { attr, click, pageErrors, text, waitForSelector } from './page';

// The page's modules, served one by one from the sources.
const WORKER_MODULES = `
  import { decodeAudio } from '/src/formats/decodeAudio.js';
  import { createEngineRunner } from '/src/extract/engineClient.js';
  import { runJob } from '/src/extract/engineJobs.js';
  import { spareCopier } from '/src/extract/spareCopier.js';
  import { wavToBase64 } from '/src/formats/wav.js';
  window.__modules = { decodeAudio, createEngineRunner, runJob, spareCopier, wavToBase64 };`;

let dir: string;
let modules: ModuleServer;
let server: PageServer;

// Counts the workers the page starts and stops, ahead of the page's own scripts.
const WORKER_COUNTER =
  'window.__workers = { made: 0, terminated: 0 };' +
  'if (window.Worker) { const W = window.Worker; window.Worker = class extends W {' +
  ' constructor(a, b) { super(a, b); window.__workers.made++; }' +
  ' terminate() { window.__workers.terminated++; super.terminate(); } }; }';

beforeAll(async () => {
  requirePageBuild();
  dir = mkdtempSync(join(tmpdir(), 'tg-worker-'));
  // Thirteen times round a two-bar loop: long enough for a song map.
  writeFileSync(join(dir, 'song.wav'), repeatedTake('foundry-128-Fd3kR9wQ.wav', 13));
  modules = await startModuleServer(dir);
  server = await startPageServer();
  server.headScript = WORKER_COUNTER;
});

afterAll(async () => {
  await modules?.close();
  await server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function settledHits(d: BrowserDriver): Promise<number> {
  await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])');
  return Number((await text(d, '[data-testid=hit-count]'))!.replace(/\D+/g, ''));
}

/** A page of the served modules, with the engine's worker-side exports on `window.__modules`. */
async function openWorkerModules(d: BrowserDriver): Promise<void> {
    await d.open(modules.origin + '/');
    await d.evaluate((source: string) => {
      const s = document.createElement('script');
      s.type = 'module';
      s.textContent = source;
      document.head.appendChild(s);
    }, WORKER_MODULES);
    await d.waitFor(() => (window as any).__modules !== undefined, undefined, 30_000);
}

inEachEngine('the analysis worker', (browser) => {
  test('analysis, tempo and song map from the worker equal the direct call on the page', async () => {
    const d = browser();
    await openWorkerModules(d);
    const r = await d.evaluate(async () => {
      const { decodeAudio, createEngineRunner, runJob } = (window as any).__modules;
      const buffer = await decodeAudio(await (await fetch('/files/song.wav')).arrayBuffer());
      let made = 0;
      const runner = createEngineRunner(() => {
        made++;
        return new Worker('/src/extract/analysis.worker.js', { type: 'module' });
      });
      const options = { kit: 'full', sensitivity: 0.7, layered: true };
      const viaWorker = [
        await runner.analyze(buffer, 128, 4, options),
        await runner.estimateTempo(buffer),
        await runner.analyzeSong(buffer, 128),
      ];
      const direct = [
        runJob(buffer, { kind: 'analyze', bpm: 128, gridDiv: 4, options }),
        runJob(buffer, { kind: 'tempo' }),
        runJob(buffer, { kind: 'song', bpm: 128 }),
      ];
      runner.dispose();
      return { made, same: viaWorker.map((x, i) => JSON.stringify(x) === JSON.stringify(direct[i])), hits: direct[0].onsets.length, bars: direct[2].bars };
    });
    expect(r.made).toBeGreaterThan(0);
    expect(r.same).toEqual([true, true, true]);
    expect(r.hits).toBeGreaterThan(8);
    expect(r.bars).toBeGreaterThanOrEqual(24);
  }, 120_000);

  test('the WAV for the host project from the worker is the page\'s own text; a file decodes the same with its spare copy made in a worker', async () => {
    const d = browser();
    await openWorkerModules(d);
    await d.evaluate(() => {
      const w = window as any;
      const { decodeAudio, spareCopier } = w.__modules;
      w.__decoded = null;
      void (async () => {
        const fetched = () => fetch('/files/song.wav').then((r) => r.arrayBuffer());
        const bytes = await fetched();
        const plain = await decodeAudio(await fetched());
        const copier = spareCopier(() => new Worker('/src/extract/spareCopy.worker.js', { type: 'module' }));
        const viaWorker = await decodeAudio(bytes, undefined, copier);
        const viaFile = await decodeAudio(new File([await fetched()], 'song.wav', { type: 'audio/wav' }), undefined, copier);
        w.__decoded = { plain, viaWorker, viaFile, handedOver: bytes.byteLength === 0 };
      })();
    });
    await d.waitFor(() => (window as any).__decoded !== null, undefined, 60_000);
    const decoded = await d.evaluate(() => {
      const { plain, viaWorker, viaFile, handedOver } = (window as any).__decoded;
      const same = (a: AudioBuffer, b: AudioBuffer) =>
        a.numberOfChannels === b.numberOfChannels &&
        a.length === b.length &&
        Array.from({ length: a.numberOfChannels }, (_, c) => a.getChannelData(c).every((x, i) => Object.is(x, b.getChannelData(c)[i]))).every(Boolean);
      return { same: [same(plain, viaWorker), same(plain, viaFile)], handedOver };
    });
    expect(decoded).toEqual({ same: [true, true], handedOver: true });
    await d.evaluate(() => {
      const w = window as any;
      const { createEngineRunner, wavToBase64 } = w.__modules;
      w.__wav = null;
      void (async () => {
        const buffer = w.__decoded.plain;
        const runner = createEngineRunner(() => new Worker('/src/extract/analysis.worker.js', { type: 'module' }));
        const text = await runner.wavBase64(buffer);
        const page = wavToBase64(buffer);
        runner.dispose();
        w.__wav = { length: text.length, same: text.slice(0, text.length) === page, chars: page.length };
      })();
    });
    await d.waitFor(() => (window as any).__wav !== null, undefined, 60_000);
    const wav = await d.evaluate(() => (window as any).__wav);
    expect(wav.same).toBe(true);
    expect(wav.length).toBe(wav.chars);
    expect(wav.chars).toBeGreaterThan(2_000_000);
  }, 120_000);

  test('the demo loop is analysed in the worker; of settings changed quickly the newest is shown', async () => {
    const d = browser();
    await d.open(server.url);
    const all = await settledHits(d);
    expect(all).toBeGreaterThan(8);
    expect(server.requests.some((r) => r.endsWith('/analysis.worker.js'))).toBe(true);
    expect(await attr(d, '[data-testid=hit-count]', 'data-analysed-in')).toBe('worker');

    await click(d, '[aria-label="Hat detection on"]');
    await waitForSelector(d, '[aria-label="Hat detection off"]');
    const noHat = await settledHits(d);
    expect(noHat).toBeLessThan(all);

    const before = await d.evaluate(() => ({ ...(window as any).__workers }));
    // Each press in a task of its own, so each asks for its own analysis: on, off, on.
    await d.evaluate(async () => {
      const nextTask = () => new Promise((r) => setTimeout(r, 0));
      for (const now of ['off', 'on', 'off']) {
        (document.querySelector(`[aria-label="Hat detection ${now}"]`) as HTMLElement).click();
        await nextTask();
      }
    });
    await waitForSelector(d, '[aria-label="Hat detection on"]');
    expect(await settledHits(d)).toBe(all);
    const after = await d.evaluate(() => ({ ...(window as any).__workers }));
    // The older analyses were stopped, not finished: their workers went.
    expect(after.terminated).toBeGreaterThan(before.terminated);
    expect(after.made).toBeGreaterThan(before.made);
    expect(await pageErrors(d)).toEqual([]);
  }, 120_000);
});
