import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { demoRequests, requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { launchChromium } from './chromium';
import { DEMO_LOOPS } from '../../src/shell/loopList';
import { EXPECTED_BOOT_LOG, FAKE_BRIDGE_SCRIPT } from './fakeBridge';


let server: PageServer;
let browser: { context: BrowserContext; close(): Promise<void> };

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  browser = await launchChromium();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(withBridge: boolean): Promise<Page> {
  server.requests.length = 0;
  const page = await browser.context.newPage();
  server.headScript = withBridge ? FAKE_BRIDGE_SCRIPT : null;
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url);
  await page.waitForSelector('[data-testid=source] strong', { timeout: 60_000 });
  expect(errors).toEqual([]);
  return page;
}

describe('the built page in Chromium', () => {
  test('with the bridge: listeners, then ready, then a demo loop; shim members reach the bridge', async () => {
    const page = await open(true);
    const log = (await page.evaluate(() => (window as any).__bridgeLog)) as { listen?: string; emit?: string; payload?: any }[];
    expect(log.slice(0, 7)).toEqual(EXPECTED_BOOT_LOG);
    expect(demoRequests(server)).toHaveLength(1);
    expect(server.requests).toContain('/larderapi/plugin/starterloops');
    const name = await page.textContent('[data-testid=source] strong');
    expect(DEMO_LOOPS.map((l) => l.name)).toContain(name);
    expect(await page.textContent('[data-testid=loop-tag]')).toBe('Starter');

    await page.evaluate(() => (window as any).larderDesktop.preview.play({ offsetSec: 0.25 }));
    const last = await page.evaluate(() => (window as any).__bridgeLog.at(-1));
    expect(last).toEqual({ emit: 'tgToNative', payload: { type: 'previewPlay', offsetSec: 0.25 } });
    await page.close();
  }, 150_000);

  test('a native state with a new capture id imports that capture exactly once', async () => {
    const page = await open(true);
    const state = { capturing: false, seconds: 0, hostBpm: 128, captureId: 1 };
    await page.evaluate((s) => (window as any).__fromNative('tgFromNative', s), state);
    await page.evaluate((s) => (window as any).__fromNative('tgFromNative', s), state);
    // Decoding and the loop finder take a while on a busy machine.
    await page.waitForFunction(() => document.querySelector('[data-testid=source]')?.textContent?.includes('DAW capture 1'), null, {
      timeout: 90_000,
    });
    // Two passes of a 4-bar loop: the loop finder cuts a repeating stretch out of it.
    expect(await page.textContent('[data-testid=source] strong')).toMatch(/^DAW capture 1 · auto-loop [248] bars$/);
    await page.evaluate((s) => (window as any).__fromNative('tgFromNative', s), { ...state, hostBpm: 127 });
    await page.waitForTimeout(300);
    expect(server.requests.filter((r) => r.startsWith('/capture.wav'))).toEqual(['/capture.wav?id=1']);
    expect(await page.textContent('[data-testid=loop-tag]')).toBe('DAW');

    await page.click('button:text-is("Full")');
    await page.waitForFunction(() => document.querySelector('[data-testid=source] strong')?.textContent === 'DAW capture 1 (full take)');
    expect(await page.getAttribute('[data-testid=source]', 'data-load-id')).toBe('1.1');
    expect(server.requests.filter((r) => r.startsWith('/capture.wav'))).toHaveLength(1);

    // Stepping forward from a capture loads the first loop of the list.
    await page.click('[aria-label="Next starter loop"]');
    await page.waitForFunction((name) => document.querySelector('[data-testid=source] strong')?.textContent === name, DEMO_LOOPS[0].name);
    expect(await page.getAttribute('[data-testid=source]', 'data-load-id')).toBe('-11');
    expect(await page.textContent('[data-testid=loop-tag]')).toBe('Starter');
    expect(await page.locator('button:text-is("Full")').count()).toBe(0);
    await page.close();
  }, 150_000);

  test('starter loops from the catalogue replace the demo loops, file names encoded as one segment', async () => {
    server.starterLoops = { loops: [{ label: 'Night Bus — Catalogue Player', bpm: 94, file: 'night bus/take 1.wav', edits: { sensitivity: 0.5 } }] };
    try {
      const page = await open(false);
      expect(await page.textContent('[data-testid=source] strong')).toBe('Night Bus — Catalogue Player');
      expect(server.requests).toContain('/larderapi/plugin/starterloops/audio/night%20bus%2Ftake%201.wav');
      expect(demoRequests(server)).toEqual([]);
      await page.close();
    } finally {
      server.starterLoops = null;
    }
  }, 150_000);

  test('without a bridge: the page loads a demo loop on its own and exports become downloads', async () => {
    const page = await open(false);
    expect(demoRequests(server)).toHaveLength(1);
    expect(await page.textContent('[data-testid=status]')).toBe('starter loop loaded — capture your track to steal its pocket');
    expect(await page.evaluate(() => (window as any).larderDesktop.preview)).toBeUndefined();

    // Backspace is kept from the page outside text fields and still edits text in them.
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'probe-input';
      document.body.appendChild(input);
      window.addEventListener('keydown', (e) => ((window as any).__backspaceBlocked = e.defaultPrevented));
    });
    await page.focus('[aria-label="Next starter loop"]');
    await page.keyboard.press('Backspace');
    expect(await page.evaluate(() => (window as any).__backspaceBlocked)).toBe(true);
    await page.fill('#probe-input', 'ab');
    await page.keyboard.press('Backspace');
    expect(await page.inputValue('#probe-input')).toBe('a');
    expect(await page.evaluate(() => (window as any).__backspaceBlocked)).toBe(false);

    const download = page.waitForEvent('download', { timeout: 10_000 });
    await page.evaluate(() => (window as any).larderDesktop.saveMidi({ filename: 'groove.mid', base64: 'TVRoZA==' }));
    expect((await download).suggestedFilename()).toBe('groove.mid');

    // The page zooms its 1440 x 988 design into the 1200 x 852 window.
    expect(Number(await page.evaluate(() => document.documentElement.style.getPropertyValue('--ui-scale')))).toBeCloseTo(1200 / 1440, 3);
    await page.evaluate(() => document.fonts.ready);
    expect(await page.evaluate(() => document.fonts.check('16px "Archivo Black"') && document.fonts.check('13px Archivo'))).toBe(true);
    expect(server.requests.filter((r) => r.endsWith('.woff2')).length).toBeGreaterThan(0);
    await page.close();
  }, 150_000);
});
