// The Extract screen in the editor's own engine: a dropped file is analysed, and real
// pointer input on a slider and a knob lands where it is under the page zoom, whose
// rectangles WebKit reports in unzoomed pixels.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { requirePageBuild, startPageServer, webDir, type PageServer } from './pageServer';
import { launchWebKit, requireWebKit, type WebKitSession } from './webkit';

let server: PageServer;
let browser: WebKitSession;

beforeAll(async () => {
  requirePageBuild();
  requireWebKit();
  server = await startPageServer();
  server.headScript = null;
  browser = await launchWebKit();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const HITS_SHOWN = "return !!document.querySelector('[data-testid=hit-count]')";

/** Centre of an element in pointer coordinates, checked against what the engine finds there. */
async function centreOf(selector: string): Promise<{ x: number; y: number }> {
  const at = await browser.run<{ x: number; y: number; hit: boolean }>(
    `const el = document.querySelector(arguments[0]);
     const r = el.getBoundingClientRect();
     const z = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')) || 1;
     const x = Math.round((r.left + r.width / 2) * z), y = Math.round((r.top + r.height / 2) * z);
     const found = document.elementFromPoint(x, y);
     return { x, y, hit: !!found && (found === el || el.contains(found)) };`,
    selector,
  );
  expect(at.hit).toBe(true);
  return { x: at.x, y: at.y };
}

const pointer = (actions: unknown[]) => [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }];

describe('the Extract screen in WebKitGTK', () => {
  test('a dropped WAV file is loaded and analysed', async () => {
    await browser.goto(server.url);
    await browser.waitFor(HITS_SHOWN, 90_000);
    await browser.run(
      `fetch('foundry-128-Fd3kR9wQ.wav').then((r) => r.blob()).then((b) => {
         const dt = new DataTransfer();
         dt.items.add(new File([b], 'dropped-foundry.wav', { type: 'audio/wav' }));
         const t = document.querySelector('.tgf-canvas');
         for (const type of ['dragenter', 'dragover', 'drop']) t.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
       });`,
    );
    await browser.waitFor("return document.querySelector('[data-testid=source] strong')?.textContent === 'dropped-foundry.wav' && !!document.querySelector('[data-testid=hit-count]')", 90_000);
    const hits = await browser.run<string>("return document.querySelector('[data-testid=hit-count]').textContent");
    expect(Number(hits.replace(/\D+/g, ''))).toBeGreaterThan(8);
    expect(await browser.run<string>("return document.querySelector('.tgf-tempo-u').textContent")).toBe('BPM · est');
    // WebKit resolves viewport units under zoom differently; the faceplate must still end at the window's bottom.
    const edges = await browser.run<number[]>(
      "const z = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')) || 1; return [document.querySelector('.tgf-status').getBoundingClientRect().bottom * z, innerHeight];",
    );
    expect(Math.abs(edges[0] - edges[1])).toBeLessThanOrEqual(2);
    const artifacts = join(webDir, 'test-artifacts');
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, 'extract-webkit.png'), await browser.screenshot());
  });

  test('a slider press and a knob drag under the page zoom', async () => {
    await browser.goto(server.url);
    await browser.waitFor(HITS_SHOWN, 90_000);
    const zoom = await browser.run<number>("return parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')) || 1");
    // The window is smaller than the design, so the page is zoomed and the conversion matters.
    expect(zoom).toBeLessThan(0.99);

    const slider = await browser.run<{ left: number; width: number; y: number }>(
      `const r = document.querySelector('[aria-label="How quiet a hit can be and still count"]').getBoundingClientRect();
       const z = arguments[0];
       return { left: r.left * z, width: r.width * z, y: (r.top + r.height / 2) * z };`,
      zoom,
    );
    const x = Math.round(slider.left + slider.width * 0.75);
    await browser.actions(pointer([{ type: 'pointerMove', x, y: Math.round(slider.y) }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]));
    const expectedSens = Math.round(((x - slider.left) / slider.width) * 100);
    expect(Math.abs(expectedSens - 75)).toBeLessThanOrEqual(1);
    await browser.waitFor(`return document.querySelector('[data-testid=sensitivity]').textContent === '${expectedSens}'`, 10_000);

    const c = await centreOf('[aria-label^="Kick — balance"]');
    const steps = [1, 2, 3, 4, 5].map((i) => ({ type: 'pointerMove', x: c.x, y: c.y - 10 * i, duration: 20 }));
    await browser.actions(pointer([{ type: 'pointerMove', x: c.x, y: c.y }, { type: 'pointerDown', button: 0 }, ...steps, { type: 'pointerUp', button: 0 }]));
    // 50 pointer pixels are 50 / zoom design pixels of the knob's 200 for the whole range.
    const expected = String(Math.round((0.5 + 50 / zoom / 200) * 200));
    await browser.waitFor(`return document.querySelector('.tgf-kval').textContent === '${expected}'`, 10_000);
  });
});
