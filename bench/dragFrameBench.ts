// One frame of a velocity drag in the Transients view of the built page, in Debian's Chromium:
// from the pointer's move to the edit, the analysis chain (edits, mutes and feel; detection
// stays cached), the redraw of every view that shows the hits and the layout after it. The
// source is a 37.5-second take opened whole, a few hundred hits. A drag stays smooth only
// while this is far under a 16 ms frame.
// Usage: web/node_modules/.bin/tsx bench/dragFrameBench.ts [moves] [page build folder, default web/dist]
// A second build (of another commit) beside this one makes a before-and-after on the same load.
import { loadavg } from 'node:os';
import { repeatedTake, requirePageBuild, startPageServer } from '../web/tests/browser/pageServer';
import { launchChromium } from '../web/tests/browser/driver/chromium';

const MOVES = Math.max(20, Number(process.argv[2]) || 300);
const DIST = process.argv[3];
const FRAME_MS = 16;
// Twenty bars at 128 BPM: short of a song map, so "Full" opens the whole take in the editor.
const TAKE = repeatedTake('foundry-128-Fd3kR9wQ.wav', 5);

// Kept as text and made functions here: the bench runner's transpiler would add helpers
// that the page lacks.
const DROP = new Function(`return async (name) => {
  const blob = await (await fetch('capture.wav?bench=' + Math.random())).blob();
  const dt = new DataTransfer();
  dt.items.add(new File([blob], name, { type: 'audio/wav' }));
  const target = document.querySelector('.tgf-canvas');
  for (const t of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(t, { bubbles: true, cancelable: true, dataTransfer: dt }));
}`)() as (name: string) => Promise<void>;

// Presses a hit near the middle and moves the pointer `moves` times; each move lands on
// another velocity, and the clock stops once the change is in the document and laid out.
const DRAG = new Function(`return async (moves) => {
  const hits = Array.from(document.querySelectorAll('.tgf-hit'));
  const hit = hits[Math.floor(hits.length / 2)];
  const area = hit.querySelector('.tgf-hit-area').getBoundingClientRect();
  const x = area.left + area.width / 2;
  const y = area.top + area.height / 2;
  const v0 = Number(hit.getAttribute('data-velocity'));
  const dir = v0 >= 64 ? 1 : -1;
  const view = hit.closest('svg');
  const init = (cy) => ({ bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, pointerType: 'mouse', button: 0, buttons: 1, clientX: x, clientY: cy });
  hit.querySelector('.tgf-hit-area').dispatchEvent(new PointerEvent('pointerdown', init(y)));
  const changed = () => new Promise((resolve) => {
    const timer = setTimeout(() => { observer.disconnect(); resolve(false); }, 2000);
    const observer = new MutationObserver(() => { clearTimeout(timer); observer.disconnect(); resolve(true); });
    observer.observe(view, { subtree: true, attributes: true, attributeFilter: ['data-velocity'] });
  });
  const step = async (dy) => {
    const seen = changed();
    const t0 = performance.now();
    window.dispatchEvent(new PointerEvent('pointermove', init(y + dir * dy)));
    const handled = performance.now() - t0;
    const ok = await seen;
    document.documentElement.getBoundingClientRect();
    void document.body.offsetHeight;
    return { ok, handled, total: performance.now() - t0 };
  };
  // Past the drag's dead zone first.
  await step(8);
  const frames = [];
  const handled = [];
  let missed = 0;
  for (let k = 0; k < moves; k++) {
    const r = await step(10 + 10 * (k % 5));
    if (!r.ok) { missed++; continue; }
    frames.push(r.total);
    handled.push(r.handled);
  }
  window.dispatchEvent(new PointerEvent('pointerup', init(y)));
  return { frames, handled, missed, hits: hits.length, velocity: Number(hit.getAttribute('data-velocity')), start: v0 };
}`)() as (moves: number) => Promise<{ frames: number[]; handled: number[]; missed: number; hits: number; velocity: number; start: number }>;

const at = (sorted: number[], p: number) => sorted[Math.min(sorted.length - 1, Math.floor(p * (sorted.length - 1)))];

async function main(): Promise<void> {
  if (!DIST) requirePageBuild();
  const server = await startPageServer({ dist: DIST });
  const browser = await launchChromium();
  try {
    await browser.open(server.url);
    await browser.waitFor(() => !!document.querySelector('[data-testid=hit-count]'), undefined, 120_000);
    server.capture = TAKE;
    await browser.evaluate(DROP, 'drag-bench-take.wav');
    // A take may open on a loop cut of it; "Full" then makes the whole take the source.
    await browser.waitFor(
      () => document.querySelector('[data-testid=source] strong')?.textContent === 'drag-bench-take.wav' && !!document.querySelector('[data-testid=hit-count]'),
      undefined,
      120_000,
    );
    await browser.evaluate(() => Array.from(document.querySelectorAll('button')).find((b) => b.textContent === 'Full')?.click());
    await browser.waitFor(() => document.querySelectorAll('.tgf-hit').length >= 200, undefined, 120_000);
    const r = await browser.evaluate(DRAG, MOVES);
    if (r.frames.length === 0) throw new Error('no move changed the velocity');
    const frames = [...r.frames].sort((a, b) => a - b);
    const handled = [...r.handled].sort((a, b) => a - b);
    const ua = await browser.evaluate(() => navigator.userAgent);
    console.log(`drag frame in ${/Chrome\/[\d.]+/.exec(ua)?.[0] ?? 'Chromium'}: ${r.hits} hits, ${frames.length} moves (${r.missed} without a change), velocity ${r.start} → ${r.velocity}`);
    console.log(
      `  move → edit → chain → redraw and layout: median ${at(frames, 0.5).toFixed(2)} ms, p95 ${at(frames, 0.95).toFixed(2)} ms, max ${frames[frames.length - 1].toFixed(2)} ms (frame ${FRAME_MS} ms)`,
    );
    console.log(`  of which the move's own handler: median ${at(handled, 0.5).toFixed(2)} ms, p95 ${at(handled, 0.95).toFixed(2)} ms`);
    console.log(`  load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
