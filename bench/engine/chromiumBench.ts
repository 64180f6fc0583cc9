// Time of the groove engine in Chromium (Debian's, headless, through playwright-core): the full
// analysis of 60 s of stereo 44.1 kHz audio (full-kit detection, tempo guess, grid fit) and the
// song map of a 4-minute song. The engine is bundled for the browser as the page build would,
// the audio is rendered here and handed to the page as raw samples. The first run of each case
// is reported on its own (the engine's code is not yet compiled then), the rest as a median.
// Usage: web/node_modules/.bin/tsx bench/engine/chromiumBench.ts [runs]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type * as Vite from '../../web/node_modules/vite/dist/node/index.js';
import { renderTestSong } from '../songFile';
import { fourMinuteSong } from '../../web/tests/engine/goldenCases';
import { launchChromium } from '../../web/tests/browser/driver/chromium';
import { startModuleServer } from '../../web/tests/browser/moduleServer';

const RATE = 44100;
const RUNS = Math.max(2, Number(process.argv[2]) || 7);
const webDir = fileURLToPath(new URL('../../web/', import.meta.url));

interface Timing {
  first: number;
  median: number;
  min: number;
  detail: string;
}

function summary(times: number[], detail: string): Timing {
  const rest = times.slice(1).sort((a, b) => a - b);
  return { first: times[0], median: rest[Math.floor((rest.length - 1) / 2)], min: rest[0], detail };
}

async function bundleEngine(dir: string): Promise<string> {
  // The bench lives outside web/, whose packages it borrows.
  const vite = (await import(join(webDir, 'node_modules/vite/dist/node/index.js'))) as typeof Vite;
  await vite.build({
    configFile: false,
    logLevel: 'warn',
    root: webDir,
    build: {
      outDir: dir,
      emptyOutDir: false,
      minify: true,
      lib: { entry: fileURLToPath(new URL('./browserEngine.ts', import.meta.url)), formats: ['iife'], name: 'TGEngine', fileName: () => 'engine.js' },
    },
  });
  return join(dir, 'engine.js');
}

interface PageResult {
  shared: number[];
  separate: number[];
  songMap: number[];
  hits: number;
  bpm: number;
  bars: number;
  userAgent: string;
}

// Plain JavaScript, run in the page as it stands: the TypeScript runner would add helpers of
// its own to a function handed over as code.
const PAGE_RUN = `async function (runs, rate) {
  await new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = '/files/engine.js';
    s.onload = resolve;
    s.onerror = () => reject(new Error('the engine bundle did not load'));
    document.head.append(s);
  });
  const E = window.TGEngine;
  async function load(name) {
    return new Float32Array(await (await fetch('/files/' + name)).arrayBuffer());
  }
  const left = await load('minute-left');
  const right = await load('minute-right');
  const songMono = await load('song-mono');
  const minute = E.makeAudioBuffer([left, right], rate);
  const song = E.makeAudioBuffer([songMono, songMono], rate);
  const shared = [];
  const separate = [];
  const songMap = [];
  let hits = 0;
  let bpm = 0;
  let bars = 0;
  for (let r = 0; r < runs; r++) {
    let t = performance.now();
    // As the analysis worker takes it: the display peaks on the detection walk.
    const input = E.detectionInput(minute, { displayBuckets: 720 });
    bpm = E.estimateTempoIn(input) ?? 120;
    hits = E.fitGridIn(input, bpm, 4, { kit: 'full' }).onsets.length;
    shared.push(performance.now() - t);
    t = performance.now();
    E.fitGrid(minute, E.estimateTempo(minute) ?? 120, 4, { kit: 'full' });
    separate.push(performance.now() - t);
  }
  for (let r = 0; r < Math.max(2, Math.ceil(runs / 2)); r++) {
    const t = performance.now();
    bars = E.analyzeSong(song, 120).bars;
    songMap.push(performance.now() - t);
  }
  return { shared, separate, songMap, hits, bpm, bars, userAgent: navigator.userAgent };
}`;

function bytesOf(x: Float32Array): Buffer {
  return Buffer.from(x.buffer, x.byteOffset, x.byteLength);
}

async function main(): Promise<void> {
  const dir = mkdtempSync(join(tmpdir(), 'tg-chromium-bench-'));
  try {
    await bundleEngine(dir);
    const song = renderTestSong();
    const minute = 60 * RATE;
    writeFileSync(join(dir, 'minute-left'), bytesOf(song.left.subarray(0, minute)));
    writeFileSync(join(dir, 'minute-right'), bytesOf(song.right.subarray(0, minute)));
    writeFileSync(join(dir, 'song-mono'), bytesOf(fourMinuteSong().getChannelData(0)));

    const server = await startModuleServer(dir);
    const driver = await launchChromium();
    try {
      await driver.open(`${server.origin}/`);
      // The page function travels as text and is compiled in the page, untouched by the TypeScript runner.
      const out = await driver.evaluate(
        ({ code, runs, rate }: { code: string; runs: number; rate: number }) =>
          (new Function(`return (${code})`)() as (r: number, f: number) => Promise<PageResult>)(runs, rate),
        { code: PAGE_RUN, runs: RUNS, rate: RATE },
      );
      const version = /Chrome\/([\d.]+)/.exec(out.userAgent)?.[1] ?? '?';
      console.log(`groove engine in Chromium ${version} (headless), ${RUNS} runs; load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
      console.log('case                                                first ms  median ms  min ms');
      const rows: Timing[] = [
        summary(out.shared, `60 s stereo: tempo + full-kit grid, one input (${out.hits} hits at ${out.bpm} BPM)`),
        summary(out.separate, '60 s stereo: estimateTempo + fitGrid (full kit)'),
        summary(out.songMap, `song map of a 4-minute stereo song (${out.bars} bars)`),
      ];
      for (const r of rows) {
        console.log(`${r.detail.padEnd(50)} ${r.first.toFixed(0).padStart(8)}  ${r.median.toFixed(0).padStart(9)}  ${r.min.toFixed(0).padStart(6)}`);
      }
    } finally {
      await driver.close();
      await server.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
