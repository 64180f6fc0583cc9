// The update check and the Larder library in Chromium, against the catalogue stub: the page
// built with the stub as its content API, served behind a proxy that forwards the way the
// editor's does.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { launchChromium } from './chromium';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { startCatalogueStub, type CatalogueStub } from '../support/catalogueStub';
import { buildPageFor, TEST_WEB_HOST, type PageBuild } from '../support/pageBuild';

let stub: CatalogueStub;
let build: PageBuild;
let server: PageServer;
let plain: PageServer;
let offline: PageServer;
let browser: Awaited<ReturnType<typeof launchChromium>>;

beforeAll(async () => {
  requirePageBuild();
  stub = await startCatalogueStub();
  build = await buildPageFor(stub.origin + '/api');
  const catalogue = { apiBase: stub.apiBase, versionsAddress: stub.versionsAddress };
  server = await startPageServer({ dist: build.dir, catalogue });
  // The ordinary build names no catalogue or web host, whatever its proxy can reach.
  plain = await startPageServer({ catalogue });
  offline = await startPageServer();
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await plain?.close();
  await offline?.close();
  await stub?.close();
  build?.remove();
});

// Every media element that is asked to play, and the source it had then.
function recordPlays(): void {
  const w = window as any;
  w.__plays = [];
  w.__media = [];
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
    if (!w.__media.includes(this)) w.__media.push(this);
    w.__plays.push(this.src);
    return play.call(this);
  };
}

async function open(on: PageServer, query = '', bridge = true): Promise<{ page: Page; errors: string[] }> {
  on.headScript = bridge ? FAKE_BRIDGE_SCRIPT : null;
  const page = await browser.context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(recordPlays);
  await page.goto(on.url + query);
  return { page, errors };
}

const fromNative = (page: Page, id: string, payload: unknown) => page.evaluate(([i, p]) => (window as any).__fromNative(i, p), [id, payload] as const);
const coverTitles = (page: Page) => page.$$eval('.fp-cover .fp-cover-title', (els) => els.map((e) => e.textContent));
const lastMessage = (page: Page) => page.evaluate(() => (window as any).__bridgeLog.filter((e: any) => e.emit).at(-1)?.payload);
const playKeys = (page: Page) => page.$$eval('.fp-strip .fp-key--icon', (els) => els.map((e) => e.getAttribute('aria-label')));
const mediaState = (page: Page) =>
  page.evaluate(() => ({ count: (window as any).__media.length, src: (window as any).__media[0]?.src, paused: (window as any).__media[0]?.paused }));

describe('the update check', () => {
  test('a newer published version shows the update button, whose press asks the editor to open the plug-ins page', async () => {
    const { page, errors } = await open(server);
    await fromNative(page, 'tgFromNative', { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, version: '0.1.43' });
    const button = page.locator('.tg-update-btn');
    await button.waitFor({ timeout: 30_000 });
    expect(await button.textContent()).toBe('Update available · v0.1.44 ↗');
    expect(await button.getAttribute('title')).toBe('Version 0.1.44 is available — open Your Plug-Ins on The Larder');
    expect(await page.textContent('.tg-update-v')).toBe('v0.1.43');
    expect(server.requests.filter((r) => r.includes('versions.json'))).toEqual(['/larderdl/versions.json']);

    await button.click();
    expect(await lastMessage(page)).toEqual({ type: 'openExternal', url: TEST_WEB_HOST + '/?plugins' });
    expect(errors).toEqual([]);
    await page.close();
  }, 120_000);

  test('a build without a web host shows the running version alone, and so does an unreadable document', async () => {
    for (const [on, override] of [
      [plain, null],
      [server, { type: 'text/html', body: '<html>Bad gateway</html>' }],
    ] as const) {
      if (override) stub.overrides.set('/download/versions.json', override);
      try {
        const { page, errors } = await open(on);
        await fromNative(page, 'tgFromNative', { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, version: '0.1.43' });
        await page.waitForSelector('.tg-update-v');
        // The document has been asked for and answered by now.
        await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.name.includes('versions.json')));
        await page.waitForTimeout(300);
        expect(await page.locator('.tg-update-btn').count()).toBe(0);
        expect(await page.textContent('.tg-update-v')).toBe('v0.1.43');
        expect(errors).toEqual([]);
        await page.close();
      } finally {
        stub.overrides.delete('/download/versions.json');
      }
    }
  }, 120_000);
});

describe('the Larder library', () => {
  test('packs in priority order with the hidden ones left out; a pack plays one preview at a time and hands a loop to the workspace', async () => {
    stub.requests.length = 0;
    const { page, errors } = await open(server, '?tab=larder');
    await page.waitForSelector('.fp-cover', { timeout: 30_000 });
    expect(await coverTitles(page)).toEqual(['Porch Light Breaks', 'Backline Essentials', 'Dust Bowl Breaks', 'Midiland Grooves', 'Night Shift', 'First Steps Sampler']);
    expect(stub.requests).toContain('/api/releases?limit=200');
    // The catalogue's starter loops have replaced the demo loops in the loop list.
    await page.waitForFunction(() => document.querySelectorAll('[aria-label="Choose a loop"] option').length === 5);
    expect(await page.$$eval('[aria-label="Choose a loop"] option', (els) => els.map((e) => e.textContent))).toEqual([
      'Choose a loop…',
      'Stub Starter — Test Drummer · 120',
      'Second Starter — Test Drummer · 96',
      'Browse the Larder library…',
      'Open an audio file…',
    ]);
    // Covers are asked for at twice their 200 px on a display without a pixel ratio of its own.
    expect(await page.getAttribute('.fp-cover img', 'src')).toBe(stub.origin + '/art/porch-light-breaks.svg?width=200');

    await page.click('.fp-cover:has-text("Porch Light Breaks")');
    await page.waitForSelector('.fp-strip');
    expect(await page.textContent('.fp-pack-sub')).toBe('Mae Okafor · 2 loops');
    expect(await page.$$eval('.fp-strip-name', (els) => els.map((e) => e.textContent))).toEqual(['Porch Groove', 'porch_shuffle_120.wav']);
    expect(await page.$$eval('.fp-strip .fp-lcd', (els) => els.map((e) => e.textContent))).toEqual(['120 BPM', '120 BPM']);
    expect(await page.locator('.fp-strip').first().locator('svg rect').count()).toBe(72);

    const preview = (id: string) => stub.origin + '/api/assets/' + id + '/preview-audio';
    const keys = page.locator('.fp-strip .fp-key--icon');
    await keys.nth(0).click();
    await page.waitForFunction(() => (window as any).__media[0]?.currentTime > 0);
    expect(await playKeys(page)).toEqual(['Pause preview', 'Play preview']);
    expect(await mediaState(page)).toEqual({ count: 1, src: preview('a-1061'), paused: false });

    // Another loop takes over the one player.
    await keys.nth(1).click();
    expect(await playKeys(page)).toEqual(['Play preview', 'Pause preview']);
    expect(await mediaState(page)).toMatchObject({ count: 1, src: preview('a-1062') });

    // Space pauses and resumes it, unless the user is typing.
    await page.keyboard.press('Space');
    expect(await playKeys(page)).toEqual(['Play preview', 'Play preview']);
    expect(await mediaState(page)).toMatchObject({ paused: true });
    await page.keyboard.press('Space');
    expect(await playKeys(page)).toEqual(['Play preview', 'Pause preview']);
    expect(await mediaState(page)).toMatchObject({ paused: false });
    await page.evaluate(() => document.body.appendChild(Object.assign(document.createElement('input'), { id: 'probe' })));
    await page.focus('#probe');
    await page.keyboard.press('Space');
    expect(await playKeys(page)).toEqual(['Play preview', 'Pause preview']);

    // Back to the packs keeps the preview playing.
    await page.click('.fp-head .fp-key:has-text("Larder")');
    await page.waitForSelector('.fp-cover');
    expect(await mediaState(page)).toMatchObject({ paused: false });
    await page.click('.fp-cover:has-text("Porch Light Breaks")');
    await page.waitForSelector('.fp-strip');

    await page.locator('.fp-strip').first().locator('button:text-is("Extract groove")').click();
    await page.waitForFunction(() => document.querySelector('[data-testid=source] strong')?.textContent === 'Porch Groove', null, { timeout: 60_000 });
    expect(await page.getAttribute('[data-testid=source]', 'data-load-id')).toBe('1000001');
    expect(await page.textContent('[data-testid=loop-tag]')).toBe('Larder');
    expect(await page.locator('.fp-browser').count()).toBe(0);
    expect(await mediaState(page)).toMatchObject({ count: 1, paused: true });
    expect(server.requests).toContain('/larderapi/assets/a-1061/preview-audio');
    expect(errors).toEqual([]);
    await page.close();
  }, 150_000);

  test('ids with slashes and spaces stay one segment; a preview that cannot play lets go of its pause key', async () => {
    stub.requests.length = 0;
    stub.overrides.set('/api/assets/a%201091%2Flate/preview-audio', { status: 404, type: 'text/html', body: '<h1>gone</h1>' });
    try {
      const { page, errors } = await open(server, '?tab=larder', false);
      await page.click('.fp-cover:has-text("Night Shift")');
      await page.waitForSelector('.fp-strip');
      expect(stub.requests).toContain('/api/releases/p%2F109');
      expect(await page.textContent('.fp-strip .fp-lcd')).toBe('96 BPM');
      await page.click('.fp-strip .fp-key--icon');
      await page.waitForFunction(() => (window as any).__plays.length === 1);
      expect(await page.evaluate(() => (window as any).__plays)).toEqual([stub.origin + '/api/assets/a%201091%2Flate/preview-audio']);
      await page.waitForFunction(() => document.querySelector('.fp-strip .fp-key--icon')?.getAttribute('aria-label') === 'Play preview', null, { timeout: 15_000 });
      expect(await page.getAttribute('.fp-strip', 'data-on')).toBe('false');

      // A pack without audio loops says so.
      await page.click('.fp-head .fp-key:has-text("Larder")');
      await page.click('.fp-cover:has-text("Backline Essentials")');
      await page.waitForSelector('.fp-pack');
      expect(await page.textContent('.fp-pack .fp-message')).toBe('No audio loops in this pack.');
      expect(await page.textContent('.fp-pack-sub')).toBe('Rue Marsh · 0 loops');
      expect(errors).toEqual([]);
      await page.close();
    } finally {
      stub.overrides.clear();
    }
  }, 120_000);

  test.each([
    ['a releases answer that is no list gives an empty library', '{"releases":"soon"}', [], null],
    ['non-objects in the list are passed over', '[null, 7, "x", {"id":"p-1","title":"Kept","genre":"Loops and Samples"}]', ['Kept'], null],
    ['a pack that fails to load keeps the list under its message', null, ['Porch Light Breaks'], "Couldn't load that pack."],
  ] as const)('%s', async (_name, releases, titles, message) => {
    if (releases) stub.overrides.set('/api/releases', { body: releases });
    else {
      stub.overrides.set('/api/releases', { body: JSON.stringify([{ id: 'p-106', title: 'Porch Light Breaks', genre: 'Loops and Samples' }]) });
      stub.overrides.set('/api/releases/p-106', { body: '{"assets":' });
    }
    try {
      const { page, errors } = await open(server, '?tab=larder', false);
      await page.waitForFunction(() => !document.querySelector('.fp-message')?.textContent?.startsWith('Opening'), null, { timeout: 30_000 });
      if (!releases) await page.click('.fp-cover');
      if (message) await page.waitForSelector('.fp-message');
      expect(await coverTitles(page)).toEqual(titles);
      expect(await page.locator('.fp-message').count()).toBe(message ? 1 : 0);
      if (message) expect(await page.textContent('.fp-message')).toBe(message);
      expect(errors).toEqual([]);
      await page.close();
    } finally {
      stub.overrides.clear();
    }
  }, 120_000);

  test('reached from the menu and the loop list; without a catalogue it says it cannot reach it, and Close returns to the workspace', async () => {
    const { page, errors } = await open(offline, '', false);
    await page.waitForSelector('[data-testid=source] strong', { timeout: 60_000 });
    await page.click('[aria-label="More"]');
    await page.click('[role=menuitem]:text-is("Larder library")');
    await page.waitForSelector('.fp-message:text-is("Couldn\'t reach the Larder — check your connection.")', { timeout: 30_000 });
    await page.click('[aria-label="Close the Larder library"]');
    expect(await page.locator('.fp-browser').count()).toBe(0);
    await page.selectOption('[aria-label="Choose a loop"]', 'larder');
    await page.waitForSelector('.fp-browser');
    expect(errors).toEqual([]);
    await page.close();
  }, 120_000);
});
