// The Extract screen in Chromium: loads, drops, settings that re-run the analysis, and
// controls driven by a real pointer under the page's zoom.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { repeatedTake, requirePageBuild, startPageServer, webDir, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { launchChromium } from './chromium';
import { DEMO_LOOPS } from '../../src/shell/loopList';

let server: PageServer;
let browser: { context: BrowserContext; close(): Promise<void> };
const artifacts = join(webDir, 'test-artifacts');

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function openLoaded(): Promise<{ page: Page; errors: string[] }> {
  const page = await browser.context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url);
  await page.waitForSelector('[data-testid=hit-count]', { timeout: 90_000 });
  return { page, errors };
}

const hitCount = async (page: Page) => Number((await page.textContent('[data-testid=hit-count]'))!.replace(/\D+/g, ''));
const stats = (page: Page) => page.textContent('[data-testid=groove-stats]');

/** Drops a file built in the page from a served file's bytes (or from text), as the OS would. */
async function drop(page: Page, name: string, type: string, from: { url: string } | { text: string }) {
  await page.evaluate(
    async ({ name, type, from }) => {
      const body = 'url' in from ? await (await fetch(from.url)).blob() : new Blob([from.text]);
      const dt = new DataTransfer();
      dt.items.add(new File([body], name, { type }));
      const target = document.querySelector('.tgf-canvas')!;
      for (const t of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(t, { bubbles: true, cancelable: true, dataTransfer: dt }));
    },
    { name, type, from },
  );
}

describe('the Extract screen in Chromium', () => {
  test('the demo loop loads: the Groove card shows its tempo and the Transients row its hit count', async () => {
    const { page, errors } = await openLoaded();
    const name = await page.textContent('[data-testid=source] strong');
    const loop = DEMO_LOOPS.find((l) => l.name === name)!;
    expect(loop).toBeDefined();
    expect(await page.inputValue('[aria-label="Source tempo"]')).toBe(String(loop.bpm));
    expect(await hitCount(page)).toBeGreaterThan(8);
    expect(await page.getAttribute('[data-testid=transients]', 'data-hits')).toBe(String(await hitCount(page)));
    expect(await stats(page)).toMatch(/Swing\d+\.\d%(Push|Drag)\d+\.\d msTightness±\d+\.\d msBars\d+ × 16/);

    // The faceplate fills the window exactly: the status bar sits on its bottom edge.
    const bottom = await page.evaluate(() => [document.querySelector('.tgf-status')!.getBoundingClientRect().bottom, innerHeight]);
    expect(Math.abs(bottom[0] - bottom[1])).toBeLessThanOrEqual(1);

    mkdirSync(artifacts, { recursive: true });
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(artifacts, 'extract-1200x852.png') });
    expect(errors).toEqual([]);
    await page.close();
  });

  test('a dropped WAV file is loaded and analysed at its estimated tempo; other drops change nothing', async () => {
    const { page, errors } = await openLoaded();
    const before = await page.textContent('[data-testid=source] strong');

    await drop(page, 'notes.txt', 'text/plain', { text: 'not audio' });
    expect(await page.textContent('[data-testid=status]')).toBe('Drop an audio file (wav, aiff, mp3, m4a, flac…).');
    await drop(page, 'empty.wav', 'audio/wav', { text: '' });
    expect(await page.textContent('[data-testid=status]')).toBe('That file is empty.');
    expect(await page.textContent('[data-testid=source] strong')).toBe(before);

    await drop(page, 'my-foundry.wav', 'audio/wav', { url: 'foundry-128-Fd3kR9wQ.wav' });
    await page.waitForFunction(() => document.querySelector('[data-testid=source] strong')?.textContent === 'my-foundry.wav');
    await page.waitForSelector('[data-testid=hit-count]', { timeout: 90_000 });
    expect(await page.textContent('.tgf-tempo-u')).toBe('BPM · est');
    const est = Number(await page.inputValue('[aria-label="Source tempo"]'));
    // The loop is at 128; the estimate may land on its half.
    expect([64, 128]).toContain(est);
    expect(await hitCount(page)).toBeGreaterThan(8);

    await drop(page, 'garbage.wav', 'audio/wav', { text: 'RIFF but not really' });
    await page.waitForSelector('[data-testid=extract-error]', { timeout: 60_000 });
    expect(await page.textContent('[data-testid=extract-error]')).toBe('Couldn\'t decode "garbage.wav" — is it an audio file?');
    expect(errors).toEqual([]);
    await page.close();
  });

  test('sensitivity, grid and tempo each re-run the analysis', async () => {
    const { page } = await openLoaded();
    const hits = await hitCount(page);
    const stats0 = await stats(page);

    await page.click('button:text-is("8T")');
    await page.waitForFunction(() => /× 12/.test(document.querySelector('[data-testid=groove-stats]')!.textContent!));

    // A press at the far left of the sensitivity slider asks for the fewest hits.
    const slider = (await page.locator('[aria-label="How quiet a hit can be and still count"]').boundingBox())!;
    await page.mouse.click(slider.x + 0.5, slider.y + slider.height / 2);
    await page.waitForFunction(() => document.querySelector('[data-testid=sensitivity]')!.textContent === '0');
    expect(await hitCount(page)).toBeLessThan(hits);

    const tempo = page.locator('[aria-label="Source tempo"]');
    await tempo.fill('300');
    await tempo.press('Enter');
    expect(await tempo.inputValue()).toBe('220');
    await tempo.fill('101');
    await tempo.press('Enter');
    expect(await tempo.inputValue()).toBe('101');
    expect(await stats(page)).not.toBe(stats0);
    await page.close();
  });

  test('under the page zoom, a slider press and a knob drag land where the pointer is', async () => {
    const { page } = await openLoaded();
    const zoom = Number(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')));
    expect(zoom).toBeCloseTo(1200 / 1440, 3);

    const slider = (await page.locator('[aria-label="How quiet a hit can be and still count"]').boundingBox())!;
    await page.mouse.click(slider.x + slider.width * 0.75, slider.y + slider.height / 2);
    await page.waitForFunction(() => document.querySelector('[data-testid=sensitivity]')!.textContent === '75');

    // 50 screen pixels upward are 60 design pixels: the Kick balance goes from 1 to 1.6.
    const knob = (await page.locator('[aria-label^="Kick — balance"]').boundingBox())!;
    await page.mouse.move(knob.x + knob.width / 2, knob.y + knob.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(knob.x + knob.width / 2, knob.y + knob.height / 2 - 10 * i);
    await page.mouse.up();
    expect(await page.locator('.tgf-kval').first().textContent()).toBe('160');
    await page.close();
  });

  test('kit mode and voice switches: groove mode hides the full-kit knobs and Fold; a switched-off voice disables its knob', async () => {
    const { page } = await openLoaded();
    expect(await page.locator('.tgf-klabel').allTextContents()).toEqual(['KICK', 'SNARE', 'HAT', 'TOMS', 'CYMBALS', 'RIDE']);
    expect(await page.locator('button:text-is("Fold")').count()).toBe(1);
    await page.click('button:text-is("Groove")');
    expect(await page.locator('.tgf-klabel').allTextContents()).toEqual(['KICK', 'SNARE', 'HAT']);
    expect(await page.locator('button:text-is("Fold")').count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('larder.thimblegroove.kitmode'))).toBe('groove');

    const hits = await hitCount(page);
    await page.click('[aria-label="Hat detection on"]');
    await page.waitForSelector('[aria-label="Hat detection off"]');
    expect(await page.getAttribute('[aria-label^="Hat — balance"]', 'tabindex')).toBe('-1');
    expect(await page.locator('.tgf-kval').nth(2).textContent()).toBe('off');
    expect(await hitCount(page)).toBeLessThan(hits);
    await page.click('button:text-is("Full kit")');
    await page.close();
  });

  test('the zoom widens the Transients view; the audition tempo field keeps its own limits', async () => {
    const { page } = await openLoaded();
    expect(await page.locator('button[title="fit the whole loop"]').count()).toBe(0);
    await page.click('button[title^="zoom in"]');
    await page.click('button[title^="zoom in"]');
    expect(await page.textContent('[data-testid=zoom]')).toBe('200%');
    const widths = await page.evaluate(() => {
      const s = document.querySelector('[data-testid=transients]')!.closest('.tgf-hscroll') as HTMLElement;
      return { scroll: s.scrollWidth, visible: s.clientWidth };
    });
    expect(widths.scroll).toBeGreaterThanOrEqual(widths.visible * 2 - 2);
    await page.click('button[title="fit the whole loop"]');
    expect(await page.textContent('[data-testid=zoom]')).toBe('100%');

    const tempo = Number(await page.inputValue('[aria-label="Source tempo"]'));
    const field = page.locator('[aria-label="Audition tempo"]');
    await field.fill('500');
    await field.press('Enter');
    expect(await field.inputValue()).toBe((tempo * 2).toFixed(1));
    await field.press('Shift+ArrowDown');
    expect(await field.inputValue()).toBe((tempo * 2 - 5).toFixed(1));
    await page.dblclick('.tgf-atempo-l');
    expect(await field.inputValue()).toBe(tempo.toFixed(1));
    await page.close();
  });

  test('a long take opens as a song map; a part of it opens in the editor and the map comes back', async () => {
    const page = await browser.context.newPage();
    server.headScript = FAKE_BRIDGE_SCRIPT;
    server.capture = repeatedTake('foundry-128-Fd3kR9wQ.wav', 6);
    try {
      await page.goto(server.url);
      await page.waitForSelector('[data-testid=hit-count]', { timeout: 90_000 });
      await page.evaluate(() => (window as any).__fromNative('tgFromNative', { capturing: false, seconds: 0, hostBpm: 128, captureId: 7 }));
      await page.waitForFunction(() => document.querySelector('[data-testid=source] strong')?.textContent?.startsWith('DAW capture 7'), null, { timeout: 90_000 });
      await page.click('button:text-is("Full")');
      await page.waitForSelector('[data-testid=song-overview]', { timeout: 120_000 });
      expect(await page.locator('[data-testid=hit-count]').count()).toBe(0);
      expect(await page.textContent('.tgf-badge')).toBe('DAW capture');

      await page.click('button:has-text("Open the whole song")');
      await page.waitForSelector('[data-testid=hit-count]', { timeout: 90_000 });
      expect(await page.textContent('.tgf-centre')).toContain('Whole song');
      await page.click('button:has-text("Song overview")');
      await page.waitForSelector('[data-testid=song-overview]');
    } finally {
      server.headScript = null;
      await page.close();
    }
  }, 300_000);
});
