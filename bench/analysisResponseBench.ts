// How long the page's main thread is held while a 4-minute song is analysed in the Extract
// screen, with a pointer dragging a knob all the while: the longest main-thread task the
// browser reports (longtask entries over 50 ms; none means every task was shorter) and the
// longest wait of a pointer move before the page heard it. Debian's Chromium, the built page.
// `--dist <folder>` measures another page build (an older one, to compare).
import { repeatedTake, requirePageBuild, startPageServer } from '../web/tests/browser/pageServer';
import { launchChromium } from '../web/tests/browser/driver/chromium';

const SONG_SECONDS = 240;
// The demo loop is two bars at 128 BPM.
const LOOP_SECONDS = (2 * 4 * 60) / 128;
const KNOB = '[aria-label^="Kick — balance"]';

// Kept as text and made a function here: the bench runner's transpiler would add helpers
// that the page lacks.
const START = new Function(`return async (name) => {
  const w = window;
  w.__bench = { longest: 0, tasks: 0, moves: 0, worstMove: 0, done: null };
  addEventListener('pointermove', (e) => {
    w.__bench.moves++;
    w.__bench.worstMove = Math.max(w.__bench.worstMove, performance.now() - e.timeStamp);
  }, true);
  const blob = await (await fetch('capture.wav?bench=' + Math.random())).blob();
  // Watched from here on: fetching the file is the bench's own work, not the page's.
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      w.__bench.tasks++;
      w.__bench.longest = Math.max(w.__bench.longest, e.duration);
    }
  }).observe({ type: 'longtask' });
  const dt = new DataTransfer();
  dt.items.add(new File([blob], name, { type: 'audio/wav' }));
  const t0 = performance.now();
  const target = document.querySelector('.tgf-canvas');
  for (const t of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(t, { bubbles: true, cancelable: true, dataTransfer: dt }));
  const check = () => {
    const named = document.querySelector('[data-testid=source] strong')?.textContent === name;
    const busy = document.body.textContent.includes('Listening for transients');
    const hits = document.querySelector('[data-testid=hit-count]:not([aria-busy=true])');
    const map = document.querySelector('[aria-label="Song map"]');
    if (named && !busy && (hits || map)) w.__bench.done = { ms: performance.now() - t0, shown: map ? 'song map' : hits.textContent };
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}`)() as (name: string) => Promise<void>;

interface Figures {
  longest: number;
  tasks: number;
  moves: number;
  worstMove: number;
  done: { ms: number; shown: string } | null;
}

async function main() {
  const at = process.argv.indexOf('--dist');
  const dist = at > 0 ? process.argv[at + 1] : undefined;
  if (!dist) requirePageBuild();
  const server = await startPageServer({ dist });
  server.capture = repeatedTake('foundry-128-Fd3kR9wQ.wav', Math.ceil(SONG_SECONDS / LOOP_SECONDS));
  const d = await launchChromium();
  try {
    await d.open(server.url);
    await d.waitFor(() => !!document.querySelector('[data-testid=hit-count]'), undefined, 120_000);
    const knob = await d.evaluate((sel: string) => {
      const r = document.querySelector(sel)!.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }, KNOB);
    await d.evaluate(START, 'bench-song-4min.wav');
    // Up and down on the knob, a move every frame, until the song is shown.
    await d.pointer([{ type: 'move', x: knob.x, y: knob.y }, { type: 'down' }]);
    let figures: Figures;
    let step = 0;
    const until = Date.now() + 180_000;
    for (;;) {
      if (Date.now() > until) throw new Error('the song was not shown within 3 minutes');
      const moves = Array.from({ length: 20 }, () => {
        step++;
        return [
          { type: 'move' as const, x: knob.x, y: knob.y - 20 * Math.sin(step / 6) },
          { type: 'pause' as const, ms: 16 },
        ];
      }).flat();
      await d.pointer(moves);
      figures = await d.evaluate(() => (window as any).__bench as Figures);
      if (figures.done) break;
    }
    await d.pointer([{ type: 'up' }]);
    const f = figures!;
    console.log(
      `analysis of a ${SONG_SECONDS}-second song in the Extract screen (chromium${dist ? ', ' + dist : ''}): ` +
        `shown after ${f.done!.ms.toFixed(0)} ms (${f.done!.shown}); ` +
        `longest main-thread task ${f.tasks === 0 ? 'under 50 ms (no long task)' : f.longest.toFixed(0) + ' ms'} ` +
        `(${f.tasks} tasks over 50 ms); ${f.moves} pointer moves heard, the slowest ${f.worstMove.toFixed(0)} ms after it happened`,
    );
  } finally {
    await d.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
