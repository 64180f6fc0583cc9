// Time from handing the Extract screen a loop to its groove on screen, in Debian's Chromium
// on the built page: the 11.7-second demo loop, and a 60-second file (which opens as a song
// map when it is long enough at its tempo). Each file is dropped onto the screen as a user
// would; the clock stops when the hit count or the song map is drawn.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repeatedTake, requirePageBuild, resourcesDir, startPageServer } from '../web/tests/browser/pageServer';
import { launchChromium } from '../web/tests/browser/chromium';

const RUNS = 3;

// Kept as text: the bench runner's transpiler would add helpers that the page lacks.
const DROP_AND_WAIT = `async (name) => {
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
      const map = document.querySelector('[data-testid=song-map]');
      if (named && !busy && (hits || map)) resolve({ ms: performance.now() - t0, shown: hits ? hits.textContent : 'song map' });
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}`;

async function main() {
  requirePageBuild();
  const server = await startPageServer();
  const browser = await launchChromium();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.waitForSelector('[data-testid=hit-count]', { timeout: 120_000 });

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
        const r = (await page.evaluate(`(${DROP_AND_WAIT})(${JSON.stringify(name)})`)) as { ms: number; shown: string };
        times.push(r.ms);
        shown = r.shown;
      }
      times.sort((a, b) => a - b);
      console.log(`extract load to groove, ${c.label}: median ${times[Math.floor(RUNS / 2)].toFixed(0)} ms (min ${times[0].toFixed(0)}, max ${times[RUNS - 1].toFixed(0)}); shows ${shown}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
