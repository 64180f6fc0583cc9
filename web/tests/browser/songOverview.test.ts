// A long take in Chromium: the song overview maps it, a groove opens in the editor with its
// section bar, the takes wrap and the way back returns to the overview.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { requirePageBuild, startPageServer, webDir, type PageServer } from './pageServer';
import { launchChromium } from './chromium';
import { FILL, GROOVE_A, GROOVE_B, renderSong, repeat } from '../engine/songSynth';
import { writeWav } from '../engine/wavFile';

let server: PageServer;
let browser: { context: BrowserContext; close(): Promise<void> };
const artifacts = join(webDir, 'test-artifacts');

// 32 bars of 2 s from 0.1 s, 65.1 s in all: A and B take turns, seven bars each and a fill, and B ends it with eight.
function longTake(): Buffer {
  const bars = [...repeat(7, GROOVE_A), FILL, ...repeat(7, GROOVE_B), FILL, ...repeat(7, GROOVE_A), FILL, ...repeat(8, GROOVE_B)];
  const song = renderSong(bars, 120, 0.1, 1);
  return Buffer.from(writeWav([song.getChannelData(0)], song.sampleRate, 'float32'));
}

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  // served as capture.wav, dropped on the page as a file of its own
  server.capture = longTake();
  browser = await launchChromium();
  mkdirSync(artifacts, { recursive: true });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function dropLongTake(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const body = await (await fetch('capture.wav')).blob();
    const dt = new DataTransfer();
    dt.items.add(new File([body], 'long-take.wav', { type: 'audio/wav' }));
    const target = document.querySelector('.tgf-canvas')!;
    for (const t of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(t, { bubbles: true, cancelable: true, dataTransfer: dt }));
  });
}

const text = (page: Page, selector: string) => page.locator(selector).first().textContent();

describe('the song overview in Chromium', () => {
  test('a long take is mapped; a groove opens with its section bar, its takes wrap and back returns to the map', async () => {
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    try {
      await page.goto(server.url);
      await page.waitForSelector('[data-testid=hit-count]', { timeout: 90_000 });
      await dropLongTake(page);
      await page.waitForSelector('[data-testid=song-overview]', { timeout: 120_000 });

      expect(await text(page, '[data-testid=song-summary]')).toBe('1:05 · 32 bars. Found 2 grooves and 3 fills. Pick one to open it in the editor.');
      const segments = await page.locator('.tgf-song-seg').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
      expect(segments).toEqual([
        'Groove A · bar 1–7 · 0:00',
        'Fill · bar 8 · 0:14',
        'Groove B · bar 9–15 · 0:16',
        'Fill · bar 16 · 0:30',
        'Groove A · bar 17–23 · 0:32',
        'Fill · bar 24 · 0:46',
        'Groove B · bar 25–32 · 0:48',
      ]);
      // the first bar starts just after 0:00, so only 1:00 stands on the ruler, near the end
      expect(await page.locator('.tgf-song-ruler span').allTextContents()).toEqual(['1:00']);
      expect(await text(page, '[data-groove=A]')).toContain('Heard at 0:00, 0:32');
      // no audition engine is wired to this screen: nothing offers to listen
      expect(await page.locator('[aria-label^="Listen to"]').count()).toBe(0);

      // the strip selects: B lights its segment and its card, A goes dim
      await page.click('.tgf-song-seg[aria-label^="Groove B"]');
      expect(await page.getAttribute('[data-groove=B]', 'data-on')).toBe('true');
      expect(await page.getAttribute('[data-groove=A]', 'data-on')).toBe('false');
      expect(await page.locator('.tgf-song-seg[data-on=true]').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')))).toEqual(['Groove B · bar 9–15 · 0:16', 'Groove B · bar 25–32 · 0:48']);
      await page.click('.tgf-song-seg[aria-label^="Fill · bar 16"]');
      expect(await page.getAttribute('.tgf-song-fills', 'data-on')).toBe('true');
      await page.screenshot({ path: join(artifacts, 'song-overview-chromium.png') });

      await page.click('[data-groove=A] >> text=Open in editor');
      await page.waitForSelector('[data-testid=hit-count]', { timeout: 90_000 });
      const bar = '[data-testid=song-section-bar]';
      expect(await text(page, '[data-testid=song-part-name]')).toBe('Groove A');
      expect(await text(page, '[data-testid=song-part-detail]')).toBe('bars 1–8 of 32 · 0:00');
      expect(await page.locator(`${bar} [role=group] button`).allTextContents()).toEqual(['8 bars', '4 bars', '2 bars', '1 bar']);
      expect(await page.getAttribute(`${bar} button:text-is("8 bars")`, 'data-on')).toBe('true');
      await page.screenshot({ path: join(artifacts, 'song-section-bar-chromium.png') });

      await page.click(`${bar} button:has-text("Next take (1/2)")`);
      await page.waitForFunction(() => document.querySelector('[data-testid=song-part-detail]')?.textContent === 'bars 17–24 of 32 · 0:32');
      await page.waitForSelector('[data-testid=hit-count]', { timeout: 90_000 });
      await page.click(`${bar} button:has-text("Next take (2/2)")`);
      await page.waitForFunction(() => document.querySelector('[data-testid=song-part-detail]')?.textContent === 'bars 1–8 of 32 · 0:00');
      await page.click(`${bar} button:text-is("2 bars")`);
      await page.waitForFunction(() => document.querySelector('[data-testid=song-part-detail]')?.textContent === 'bars 1–2 of 32 · 0:00');
      expect(await page.locator(`${bar} button:has-text("Next take (1/2)")`).count()).toBe(1);

      await page.click(`${bar} button:has-text("Song overview")`);
      await page.waitForSelector('[data-testid=song-overview]');
      // a fresh overview starts from the first groove again
      expect(await page.getAttribute('[data-groove=A]', 'data-on')).toBe('true');

      await page.click('button[title="open the fill at bar 16"]');
      await page.waitForSelector(bar);
      expect(await text(page, '[data-testid=song-part-name]')).toBe('Fill');
      expect(await text(page, '[data-testid=song-part-detail]')).toBe('bar 16 of 32 · 0:30');
      await page.click(`${bar} button:has-text("Song overview")`);
      await page.click('button:has-text("Open the whole song (32 bars)")');
      await page.waitForFunction(() => document.querySelector('[data-testid=song-part-name]')?.textContent === 'Whole song');
      expect(await text(page, '[data-testid=song-part-detail]')).toBe('32 bars');
      expect(await page.locator(`${bar} .tgf-songbar-mini [data-in=true]`).count()).toBe(7);
      expect(errors).toEqual([]);
    } finally {
      await page.close();
    }
  }, 300_000);
});
