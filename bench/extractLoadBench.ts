// Time from handing the Extract screen a loop to its groove on screen, in Debian's Chromium
// and in WebKitGTK (the editor's engine) on the built page: the 11.7-second demo loop, and a 60-second file (which opens as a song
// map when it is long enough at its tempo). Each file is dropped onto the screen as a user
// would; the clock stops when the hit count or the song map is drawn.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repeatedTake, requirePageBuild, resourcesDir, startPageServer } from '../web/tests/browser/pageServer';
import { launchChromium } from '../web/tests/browser/driver/chromium';
import { launchWebKit } from '../web/tests/browser/driver/webkit';
import type { BrowserDriver } from '../web/tests/browser/driver/driver';

const RUNS = 3;

// Kept as text and made a function here: the bench runner's transpiler would add helpers
// that the page lacks.
const DROP_AND_WAIT = new Function(`return async (name) => {
  const blob = await (await fetch('capture.wav?bench=' + Math.random())).blob();
  const dt = new DataTransfer();
  dt.items.add(new File([blob], name, { type: 'audio/wav' }));
  const t0 = performance.now();
  const target = document.querySelector('.tgf-canvas');
  for (const t of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(t, { bubbles: true, cancelable: true, dataTransfer: dt }));
  return new Promise((resolve) => {
    const check = () => {
      const named = document.querySelector('[data-testid=source] strong')?.textContent === name;
      const busy = document.body.textContent.includes('Listening for transients');
      const hits = document.querySelector('[data-testid=hit-count]');
      const map = document.querySelector('[aria-label="Song map"]');
      if (named && !busy && (hits || map)) resolve({ ms: performance.now() - t0, shown: hits ? hits.textContent : 'song map' });
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}`)() as (name: string) => Promise<{ ms: number; shown: string }>;

async function measure(engine: string, browser: BrowserDriver, server: Awaited<ReturnType<typeof startPageServer>>): Promise<void> {
  await browser.open(server.url);
  await browser.waitFor(() => !!document.querySelector('[data-testid=hit-count]'), undefined, 120_000);
  const cases = [
    { label: 'demo loop, 11.7 s', wav: readFileSync(join(resourcesDir, 'embers-82-Em5vTc8N.wav')) },
    { label: 'file, 60 s', wav: repeatedTake('foundry-128-Fd3kR9wQ.wav', 8) },
  ];
  for (const c of cases) {
    server.capture = c.wav;
    const times: number[] = [];
    let shown = '';
    for (let run = 0; run < RUNS; run++) {
      const name = 'bench-' + run + '-' + c.label.replace(/\W+/g, '-') + '.wav';
      const r = await browser.evaluate(DROP_AND_WAIT, name);
      times.push(r.ms);
      shown = r.shown;
    }
    times.sort((a, b) => a - b);
    console.log(`extract load to groove in ${engine}, ${c.label}: median ${times[Math.floor(RUNS / 2)].toFixed(0)} ms (min ${times[0].toFixed(0)}, max ${times[RUNS - 1].toFixed(0)}); shows ${shown}`);
  }
}

async function main() {
  requirePageBuild();
  const server = await startPageServer();
  try {
    for (const [engine, launch] of [['chromium', launchChromium], ['webkit', launchWebKit]] as const) {
      const browser = await launch();
      try {
        await measure(engine, browser, server);
      } finally {
        await browser.close();
      }
    }
  } finally {
    await server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
