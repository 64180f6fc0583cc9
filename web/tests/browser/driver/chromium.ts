// Debian's Chromium through playwright-core, behind the scenarios' driver interface.
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DEFAULT_VIEWPORT, type BrowserDriver, type PointerStep, type Viewport } from './driver';
import { waitLimit } from './deadline';

const CHROMIUM = '/usr/bin/chromium';

const ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function requireChromium(): void {
  if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: tools/install-deps.sh installs chromium`);
}

/** Debian's Chromium with a fresh profile, removed again on close. */
export async function launchChromium(): Promise<BrowserDriver> {
  requireChromium();
  const profile = mkdtempSync(join(tmpdir(), 'tg-chromium-'));
  const context: BrowserContext = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    acceptDownloads: true,
    viewport: DEFAULT_VIEWPORT,
  });
  let page: Page | null = null;
  const current = (): Page => {
    if (!page) throw new Error('no page is open');
    return page;
  };

  const driver: BrowserDriver = {
    engine: 'chromium',
    async open(url: string, viewport: Viewport = DEFAULT_VIEWPORT) {
      // A new page for every scenario, as a fresh editor would load it; stored data stays.
      await page?.close();
      page = await context.newPage();
      await page.setViewportSize(viewport);
      await page.goto(url);
    },
    async resize(viewport: Viewport) {
      await current().setViewportSize(viewport);
    },
    // Playwright's own typing of page functions unboxes handles, which these never carry.
    evaluate<R, A>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R> {
      return current().evaluate(fn as (a: unknown) => R, arg);
    },
    async waitFor<A>(fn: (arg: A) => unknown, arg?: A, timeoutMs = 30_000) {
      await current().waitForFunction(fn as (a: unknown) => unknown, arg, { timeout: waitLimit(timeoutMs), polling: 100 });
    },
    async pointer(steps: PointerStep[]) {
      const mouse = current().mouse;
      for (const s of steps) {
        if (s.type === 'move') await mouse.move(s.x, s.y);
        else if (s.type === 'down') await mouse.down();
        else if (s.type === 'up') await mouse.up();
        else await current().waitForTimeout(s.ms);
      }
    },
    async doubleClick(x: number, y: number) {
      await current().mouse.dblclick(x, y);
    },
    async press(key: string) {
      await current().keyboard.press(key);
    },
    async type(text: string) {
      await current().keyboard.type(text);
    },
    async download(trigger: () => Promise<void>) {
      const started = current().waitForEvent('download', { timeout: waitLimit(10_000) });
      await trigger();
      return (await started).suggestedFilename();
    },
    async downloadFile(trigger: () => Promise<void>) {
      const started = current().waitForEvent('download', { timeout: waitLimit(10_000) });
      await trigger();
      const download = await started;
      return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
    },
    async setInputFiles(selector: string, paths: string[]) {
      await current().setInputFiles(selector, paths);
    },
    screenshot: () => current().screenshot(),
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
  return driver;
}
