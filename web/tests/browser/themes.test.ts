// Themes, the More menu and the first-run tour of the built page, in both engines.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { inEachEngine, type BrowserDriver } from './engines';
import { attr, click, count, pageErrors, saveScreenshot, text, uiScale, waitForSelector, waitForText } from './page';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
});

afterAll(async () => {
  await server?.close();
});

// Counts the window events the menu sends, from before the page's own scripts run.
const EVENT_COUNTER = `
  window.__events = { settings: 0, history: [] };
  addEventListener('tg-audio-settings', () => window.__events.settings++);
  addEventListener('tg-history-cmd', (e) => window.__events.history.push(e.detail));`;

async function open(d: BrowserDriver, query = '', firstRun = false): Promise<void> {
  server.firstRun = firstRun;
  server.headScript = FAKE_BRIDGE_SCRIPT + EVENT_COUNTER + 'try { localStorage.clear(); } catch (e) {}';
  await d.open(server.url + query);
  await waitForSelector(d, '.tgf-menu-btn', 60_000);
}

const MENU = '.tgf-menu-btn';
const stored = (d: BrowserDriver, key: string) => d.evaluate((k: string) => localStorage.getItem(k), key);

/** The colours that show whose palette is in force: the page's, the faceplate's ground and its accent. */
const colours = (d: BrowserDriver) =>
  d.evaluate(() => ({
    theme: document.documentElement.getAttribute('data-theme'),
    body: getComputedStyle(document.body).backgroundColor,
    faceplate: getComputedStyle(document.querySelector('.tgf')!).backgroundColor,
    card: getComputedStyle(document.querySelector('.tgf-card')!).backgroundColor,
    accent: getComputedStyle(document.querySelector('.tgf-seg:not(.tgf-seg--dim) button[data-on=true]')!).backgroundColor,
    dim: getComputedStyle(document.querySelector('.tgf-seg--dim button[data-on=true]')!).backgroundColor,
    vuLabel: getComputedStyle(document.querySelector('.tgvu-label')!).color,
  }));

// The dim segment pair lights in the faceplate's own grey under every theme.
const ORIGINAL = { theme: 'dark', body: 'rgb(13, 10, 7)', faceplate: 'rgb(10, 13, 19)', card: 'rgb(15, 18, 25)', accent: 'rgb(224, 164, 59)', dim: 'rgb(32, 38, 50)', vuLabel: 'rgb(224, 164, 59)' };

inEachEngine('themes and the More menu', (browser, engine) => {
  test('Crimson turns the accent red while the faceplate keeps its grounds, and is remembered', async () => {
    const d = browser();
    await open(d);
    expect(await colours(d)).toEqual(ORIGINAL);
    await click(d, MENU);
    expect(await attr(d, '.tgf-menu-theme[data-theme-key=dark]', 'data-on')).toBe('true');
    await click(d, { selector: '.tgf-menu-theme', contains: 'Crimson' });
    expect(await count(d, '.tgf-menu-panel')).toBe(0);
    expect(await colours(d)).toEqual({ ...ORIGINAL, theme: 'crimson', body: 'rgb(14, 8, 9)', accent: 'rgb(226, 62, 62)', vuLabel: 'rgb(226, 62, 62)' });
    expect(await stored(d, 'larder.theme')).toBe('crimson');
    await click(d, MENU);
    expect(await text(d, '.tgf-menu-theme[data-on=true]')).toBe('Crimson\u2713');
    expect(await pageErrors(d)).toEqual([]);
  }, 120_000);

  test('with storage that refuses the writes, a theme and a setting still take effect for the page', async () => {
    const d = browser();
    await open(d);
    server.headScript +=
      "const set = Storage.prototype.setItem; Storage.prototype.setItem = function (k, v) {" +
      "  if (k === 'larder.theme' || k === 'larder.thimblegroove.latency') throw new DOMException('full', 'QuotaExceededError');" +
      '  return set.call(this, k, v); };';
    await d.open(server.url);
    await waitForSelector(d, MENU, 60_000);
    await click(d, MENU);
    await click(d, { selector: '.tgf-menu-theme', contains: 'Crimson' });
    expect((await colours(d)).accent).toBe('rgb(226, 62, 62)');
    await click(d, MENU);
    await click(d, { selector: '[aria-label="Preview buffering"] button', text: 'Stable' });
    expect(await text(d, '[aria-label="Preview buffering"] button[data-on=true]')).toBe('Stable');
    expect(await d.evaluate(() => (window as any).__events.settings)).toBe(1);
    expect(await stored(d, 'larder.theme')).toBeNull();
    expect(await pageErrors(d)).toEqual([]);
  }, 120_000);

  test.each([
    ['?theme=nope', ORIGINAL],
    ['?theme=hybrid', { ...ORIGINAL, theme: 'hybrid' }],
    ['?theme=cool-light', { ...ORIGINAL, theme: 'cool-light', body: 'rgb(236, 238, 241)', accent: 'rgb(226, 163, 60)', vuLabel: 'rgb(226, 163, 60)' }],
  ])('the address %s draws its palette', async (query, wanted) => {
    const d = browser();
    await open(d, query);
    expect(await colours(d)).toEqual(wanted);
  }, 120_000);

  test('the menu offers four themes; under Hybrid none is checked; a click beside the panel closes it', async () => {
    const d = browser();
    await open(d, '?theme=hybrid');
    await click(d, MENU);
    expect(await d.evaluate(() => Array.from(document.querySelectorAll('.tgf-menu-theme')).map((b) => b.textContent))).toEqual(['Original', 'Aurora', 'Cool Light', 'Crimson']);
    expect(await count(d, '.tgf-menu-theme[data-on=true]')).toBe(0);
    await click(d, { selector: '.tgf-menu-item', contains: 'Redo' });
    expect(await count(d, '.tgf-menu-panel')).toBe(1);
    await d.pointer([{ type: 'move', x: 40, y: 400 }, { type: 'down' }, { type: 'up' }]);
    expect(await count(d, '.tgf-menu-panel')).toBe(0);
    expect(await d.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('hybrid');
  }, 120_000);

  test('choosing Stable buffering stores it and sends one settings event; the menu stays open', async () => {
    const d = browser();
    await open(d);
    await click(d, MENU);
    const stable = { selector: '[aria-label="Preview buffering"] button', text: 'Stable' };
    expect(await attr(d, '[aria-label="Preview buffering"] button[data-on=true]', 'title')).toBe('smallest buffers — snappiest keys, most CPU');
    await click(d, stable);
    expect(await stored(d, 'larder.thimblegroove.latency')).toBe('playback');
    expect(await d.evaluate(() => (window as any).__events.settings)).toBe(1);
    expect(await text(d, '[aria-label="Preview buffering"] button[data-on=true]')).toBe('Stable');
    expect(await count(d, '.tgf-menu-panel')).toBe(1);
  }, 120_000);

  test('with nothing to undo, Undo and Redo are disabled and pressing Undo sends nothing', async () => {
    const d = browser();
    await open(d);
    await click(d, MENU);
    const undo = { selector: '.tgf-menu-item', contains: 'Undo' };
    expect(await d.evaluate(() => Array.from(document.querySelectorAll('.tgf-menu-item')).filter((b) => /Undo|Redo/.test(b.textContent ?? '')).map((b) => [b.textContent, (b as HTMLButtonElement).disabled]))).toEqual([
      ['UndoCtrl+Z', true],
      ['RedoCtrl+Shift+Z', true],
    ]);
    await click(d, undo);
    expect(await d.evaluate(() => (window as any).__events.history)).toEqual([]);
    expect(await count(d, '.tgf-menu-panel')).toBe(1);
  }, 120_000);

  test('the tour opens on the first start, rings the capture button and is skipped for good', async () => {
    const d = browser();
    await open(d, '', true);
    await waitForText(d, '[data-testid=tour-count]', '1 / 9');
    expect(await text(d, '.tg-tour-title')).toBe('Steal the pocket');
    await click(d, { selector: '.tg-tour-btn', text: 'Next' });
    await waitForText(d, '[data-testid=tour-count]', '2 / 9');
    // The ring moves with a short transition; wait for it to come to rest on its target.
    const offset = () =>
      d.evaluate(() => {
        const ring = document.querySelector('[data-testid=tour-ring]')!.getBoundingClientRect();
        const target = document.querySelector('[data-tour=capture]') as HTMLElement;
        const box = target.getBoundingClientRect();
        const grow = (6 * box.width) / target.offsetWidth;
        return Math.max(
          Math.abs(ring.left - (box.left - grow)),
          Math.abs(ring.top - (box.top - grow)),
          Math.abs(ring.right - (box.right + grow)),
          Math.abs(ring.bottom - (box.bottom + grow)),
        );
      });
    await d.waitFor(() => !!document.querySelector('[data-testid=tour-ring]'));
    let worst = Infinity;
    for (let i = 0; i < 40 && worst > 1; i++) {
      await new Promise((r) => setTimeout(r, 50));
      worst = await offset();
    }
    expect(worst).toBeLessThanOrEqual(1);
    // The ring follows its target when the window changes size.
    await d.resize({ width: 1000, height: 700 });
    await d.waitFor(() => Math.abs(Number(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')) - Math.min(1000 / 1440, 700 / 988)) < 0.01);
    worst = Infinity;
    for (let i = 0; i < 40 && worst > 1; i++) {
      await new Promise((r) => setTimeout(r, 50));
      worst = await offset();
    }
    expect(worst).toBeLessThanOrEqual(1);
    if (engine === 'chromium') await saveScreenshot(d, 'tour-capture-chromium.png');

    // The pocket view is not on this screen: no ring, and the card stands near the bottom.
    await click(d, '[aria-label="step 5"]');
    await waitForText(d, '[data-testid=tour-count]', '5 / 9');
    // The ring is placed on the frame after the step changes.
    await d.waitFor(() => !document.querySelector('[data-testid=tour-ring]'), undefined, 5_000);
    const gap = await d.evaluate(() => innerHeight - document.querySelector('.tg-tour-card')!.getBoundingClientRect().bottom);
    const scale = await uiScale(d);
    expect(Math.abs(gap - 64 * scale)).toBeLessThanOrEqual(1);

    await click(d, { selector: '.tg-tour-btn', text: 'Skip' });
    expect(await count(d, '[data-testid=tour]')).toBe(0);
    expect(await stored(d, 'larder.thimblegroove.tour')).toBe('1');

    // A later start (the same storage) goes straight to the workspace.
    server.headScript = FAKE_BRIDGE_SCRIPT;
    server.firstRun = false;
    await d.evaluate(() => localStorage.removeItem('larder.theme'));
    await d.open(server.url);
    await waitForSelector(d, '.tgf-menu-btn', 60_000);
    expect(await count(d, '[data-testid=tour]')).toBe(0);
  }, 120_000);

  test('a file dropped during the tour reaches the screen beneath it, and the tour steps aside', async () => {
    const d = browser();
    await open(d, '', true);
    await waitForText(d, '[data-testid=tour-count]', '1 / 9');
    // The starter loop has landed, so nothing of the page's own start comes after the drop.
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    // Dropped as the editor's drop layer does: at a point, onto whatever is on top there.
    await d.evaluate(async () => {
      const body = await (await fetch('foundry-128-Fd3kR9wQ.wav')).blob();
      const dt = new DataTransfer();
      dt.items.add(new File([body], 'during-the-tour.wav', { type: 'audio/wav' }));
      const target = document.elementFromPoint(innerWidth / 2, innerHeight / 3)!;
      if (!target.closest('[data-testid=tour]')) throw new Error('the tour does not cover the point');
      for (const t of ['dragenter', 'dragover', 'drop'])
        target.dispatchEvent(new DragEvent(t, { bubbles: true, cancelable: true, clientX: innerWidth / 2, clientY: innerHeight / 3, dataTransfer: dt }));
    });
    await waitForText(d, '[data-testid=source] strong', 'during-the-tour.wav', 60_000);
    expect(await count(d, '[data-testid=tour]')).toBe(0);
    expect(await pageErrors(d)).toEqual([]);
  }, 120_000);

  if (engine === 'chromium') {
    test('screenshots of every theme', async () => {
      const d = browser();
      for (const key of ['dark', 'aurora', 'cool-light', 'crimson']) {
        await open(d, '?theme=' + key + '&tab=larder');
        await saveScreenshot(d, `theme-${key}-library.png`);
        await open(d, '?theme=' + key);
        await click(d, MENU);
        await saveScreenshot(d, `theme-${key}.png`);
      }
    }, 180_000);
  }
});
