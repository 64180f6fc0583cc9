// The Extract screen in both engines: loads, drops, settings that re-run the analysis, and
// controls driven by a real pointer under the page's zoom.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { repeatedTake, requirePageBuild, startPageServer, webDir, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { DEMO_LOOPS } from '../../src/shell/loopList';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import { inEachEngine, type BrowserDriver } from './engines';
import { FS, hatGroove } from '../engine/synth';
import { writeWav } from '../engine/wavFile';
import {
  boxOf,
  centre,
  click,
  count,
  doubleClick,
  dropFile,
  fill,
  pageErrors,
  pressAt,
  attr,
  text,
  texts,
  uiScale,
  value,
  waitForSelector,
  waitForText,
} from './page';

let server: PageServer;
const artifacts = join(webDir, 'test-artifacts');

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  server.headScript = null;
});

afterAll(async () => {
  await server?.close();
});

const SOURCE = '[data-testid=source] strong';
const SENSITIVITY = '[aria-label="How quiet a hit can be and still count"]';

async function openLoaded(d: BrowserDriver): Promise<void> {
  await d.open(server.url);
  await waitForSelector(d, '[data-testid=hit-count]', 90_000);
}

/** The hit count once the analysis of the newest settings is shown. */
async function hitCount(d: BrowserDriver): Promise<number> {
  await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])');
  return Number((await text(d, '[data-testid=hit-count]'))!.replace(/\D+/g, ''));
}
const stats = (d: BrowserDriver) => text(d, '[data-testid=groove-stats]');

/** A WAV file whose header is right and whose data chunk is empty. */
function wavWithoutSamples(): number[] {
  const b = Buffer.alloc(44);
  b.write('RIFF', 0, 'ascii');
  b.writeUInt32LE(36, 4);
  b.write('WAVEfmt ', 8, 'ascii');
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(44100, 24);
  b.writeUInt32LE(88200, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36, 'ascii');
  b.writeUInt32LE(0, 40);
  return Array.from(b);
}

/** The editor's web view at its smallest and largest window sizes, and the page's design size. */
const SMALLEST = { width: 864, height: 593 };
const LARGEST = { width: 2880, height: 1976 };
const DESIGN = { width: 1440, height: 988 };

interface Layout {
  /** Faceplate elements in design pixels, in document order. */
  boxes: { name: string; x: number; y: number; w: number; h: number }[];
  /** Texts that wrap, are cut without an ellipsis, run into a neighbour or leave their card. */
  faults: string[];
}

/** Reads the faceplate's layout in design pixels and looks for text that does not fit. */
function layout(d: BrowserDriver): Promise<Layout> {
  return d.evaluate(() => {
    const scale = Number(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')) || 1;
    const name = (e: Element) => {
      const own = (e.getAttribute('aria-label') ?? e.textContent ?? '').trim().slice(0, 24);
      return e.tagName.toLowerCase() + '.' + Array.from(e.classList).join('.') + '"' + own + '"';
    };
    const box = (e: Element) => {
      const r = e.getBoundingClientRect();
      return { x: r.left / scale, y: r.top / scale, w: r.width / scale, h: r.height / scale };
    };
    const canvas = document.querySelector('.tgf')!;
    const parts = Array.from(
      canvas.querySelectorAll(
        '.tgf-header > *, .tgf-card, .tgf-title > *, .tgf-row > *, .tgf-ends span, .tgf-seg button, .tgf-stat, .tgf-slider, .tgf-knob, .tgf-klabel, .tgf-kval, .tgf-foot, .tgf-status > *, .tgf-lens',
      ),
    );
    const boxes = parts.map((e) => ({ name: name(e), ...box(e) }));

    const faults: string[] = [];
    const texts = Array.from(canvas.querySelectorAll('button, span, .tgf-foot, .tgf-srctitle, .tgf-stat-l, .tgf-stat-v')).filter(
      (e) => e.children.length === 0 && (e.textContent ?? '').trim() !== '' && (e as HTMLElement).offsetParent !== null,
    );
    for (const e of texts) {
      const el = e as HTMLElement;
      const style = getComputedStyle(el);
      // One line: every piece of the text sits on the same line box.
      const range = document.createRange();
      range.selectNodeContents(el);
      const tops = new Set(Array.from(range.getClientRects()).filter((r) => r.width > 0).map((r) => Math.round(r.top / scale)));
      if (tops.size > 1) faults.push('wraps: ' + name(el));
      if (el.scrollWidth > el.clientWidth + 1 && style.textOverflow !== 'ellipsis' && style.overflow !== 'visible') faults.push('cut: ' + name(el));
    }
    // Neighbours in a row never overlap, and what a card holds stays inside it.
    for (const row of Array.from(canvas.querySelectorAll('.tgf-header, .tgf-title, .tgf-row, .tgf-ends, .tgf-seg'))) {
      const kids = Array.from(row.children).filter((k) => (k as HTMLElement).offsetParent !== null && !k.classList.contains('tgf-flex'));
      for (let i = 1; i < kids.length; i++) {
        const a = box(kids[i - 1]);
        const b = box(kids[i]);
        if (a.x + a.w > b.x + 0.5) faults.push('overlaps: ' + name(kids[i - 1]) + ' / ' + name(kids[i]));
      }
    }
    for (const card of Array.from(canvas.querySelectorAll('.tgf-card'))) {
      const c = box(card);
      for (const t of Array.from(card.querySelectorAll('button, span, .tgf-foot'))) {
        if ((t as HTMLElement).offsetParent === null || t.closest('.tgf-hscroll')) continue;
        const b = box(t);
        if (b.w > 0 && (b.x < c.x - 0.5 || b.y < c.y - 0.5 || b.x + b.w > c.x + c.w + 0.5 || b.y + b.h > c.y + c.h + 0.5)) faults.push('leaves its card: ' + name(t));
      }
    }
    return { boxes, faults };
  });
}

async function saveScreenshot(d: BrowserDriver, name: string): Promise<void> {
  mkdirSync(artifacts, { recursive: true });
  await d.evaluate(() => document.fonts.ready.then(() => true));
  writeFileSync(join(artifacts, name), await d.screenshot());
}

inEachEngine('the Extract screen', (browser, engine) => {
  test('the demo loop loads: the Groove card shows its tempo and the Transients row its hit count', async () => {
    const d = browser();
    await openLoaded(d);
    const name = await text(d, SOURCE);
    const demo = DEMO_LOOPS.find((l) => l.name === name)!;
    expect(demo).toBeDefined();
    expect(await value(d, '[aria-label="Source tempo"]')).toBe(String(demo.bpm));
    expect(await hitCount(d)).toBeGreaterThan(8);
    expect(await attr(d, '[data-testid=transients]', 'data-hits')).toBe(String(await hitCount(d)));
    expect(await stats(d)).toMatch(/Swing\d+\.\d%(Push|Drag)\d+\.\d msTightness±\d+\.\d msBars\d+ × 16/);
    // The MIDI Out hint begins with the export map's own line.
    expect(await d.evaluate(() => Array.from(document.querySelectorAll('.tgf-title')).find((t) => t.textContent?.startsWith('MIDI Out'))?.querySelector('.tgf-hint')?.textContent)).toBe(
      EXPORT_MAPS[0].hint + ' · click selects (shift adds, drag = lasso) · drag moves · double-click adds · Ctrl+Z undoes',
    );

    // The faceplate fills the window exactly: the status bar sits on its bottom edge, also
    // in WebKit, whose viewport units are already zoomed.
    const status = await boxOf(d, '.tgf-status');
    const bottom = await d.evaluate(() => innerHeight);
    expect(Math.abs(status.y + status.height - bottom)).toBeLessThanOrEqual(engine === 'chromium' ? 1 : 2);

    await saveScreenshot(d, `extract-${engine}-1200x852.png`);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('a dropped WAV file is loaded and analysed at its estimated tempo; other drops change nothing', async () => {
    const d = browser();
    await openLoaded(d);
    const before = await text(d, SOURCE);

    await dropFile(d, 'notes.txt', 'text/plain', { text: 'not audio' });
    await waitForText(d, '[data-testid=status]', 'Drop an audio file (wav, aiff, mp3, m4a, flac…).');
    await dropFile(d, 'empty.wav', 'audio/wav', { text: '' });
    await waitForText(d, '[data-testid=status]', 'That file is empty.');
    expect(await text(d, SOURCE)).toBe(before);

    await dropFile(d, 'my-foundry.wav', 'audio/wav', { url: 'foundry-128-Fd3kR9wQ.wav' });
    await waitForText(d, SOURCE, 'my-foundry.wav');
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    expect(await text(d, '.tgf-tempo-u')).toBe('BPM · est');
    const est = Number(await value(d, '[aria-label="Source tempo"]'));
    // The loop is at 128; the estimate may land on its half.
    expect([64, 128]).toContain(est);
    expect(await hitCount(d)).toBeGreaterThan(8);

    // The user's own file is no starter loop.
    expect(await text(d, '[data-testid=loop-tag]')).toBe('File');
    const groove = await stats(d);

    // Files that are no audio, or audio without a sample, leave the groove as it was.
    await dropFile(d, 'garbage.wav', 'audio/wav', { text: 'RIFF but not really' });
    await waitForText(d, '[data-testid=status]', 'Couldn\'t decode "garbage.wav" — is it an audio file?', 60_000);
    // Engines either refuse to decode it or decode it to no samples; it is refused either way.
    await dropFile(d, 'silence.wav', 'audio/wav', { bytes: wavWithoutSamples() });
    await d.waitFor(
      () => ['That file holds no audio.', 'Couldn\'t decode "silence.wav" — is it an audio file?'].includes(document.querySelector('[data-testid=status]')?.textContent ?? ''),
      undefined,
      60_000,
    );
    expect(await text(d, SOURCE)).toBe('my-foundry.wav');
    expect(await value(d, '[aria-label="Source tempo"]')).toBe(String(est));
    expect(await stats(d)).toBe(groove);
    expect(await count(d, '[data-testid=extract-error]')).toBe(0);
    // Once the notices are gone, the status bar no longer speaks of a starter loop.
    await waitForText(d, '[data-testid=status]', 'capture records what comes in at the audio input', 20_000);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('a shuffle dropped with soft snare notes on the triplet\'s middle shows its swing at two thirds of the beat', async () => {
    const d = browser();
    await openLoaded(d);
    const served = server.capture;
    // Four bars at 100 BPM: hats on the beat and at two thirds of it, a ghost on every triplet middle.
    server.capture = Buffer.from(writeWav([hatGroove(100, [0, 2 / 3], [1 / 3], 16)], FS, 'float32'));
    try {
      await dropFile(d, 'shuffle.wav', 'audio/wav', { url: 'capture.wav' });
      await waitForText(d, SOURCE, 'shuffle.wav');
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      await fill(d, '[aria-label="Source tempo"]', '100');
      await d.press('Enter');
      expect(await value(d, '[aria-label="Source tempo"]')).toBe('100');
      await hitCount(d);
      const swing = Number(/Swing(\d+\.\d)%/.exec((await stats(d)) ?? '')?.[1]);
      expect(Math.abs(swing - 66.7)).toBeLessThanOrEqual(2);
    } finally {
      server.capture = served;
    }
    expect(await pageErrors(d)).toEqual([]);
  });

  test('sensitivity, grid and tempo each re-run the analysis', async () => {
    const d = browser();
    await openLoaded(d);
    const hits = await hitCount(d);
    const stats0 = await stats(d);

    await click(d, { selector: 'button', text: '8T' });
    await d.waitFor(() => /× 12/.test(document.querySelector('[data-testid=groove-stats]')!.textContent!));

    // A press at the far left of the sensitivity slider asks for the fewest hits.
    await pressAt(d, SENSITIVITY, 0);
    await waitForText(d, '[data-testid=sensitivity]', '0');
    expect(await hitCount(d)).toBeLessThan(hits);

    const tempo = '[aria-label="Source tempo"]';
    await fill(d, tempo, '300');
    await d.press('Enter');
    expect(await value(d, tempo)).toBe('220');
    await fill(d, tempo, '101');
    await d.press('Enter');
    expect(await value(d, tempo)).toBe('101');
    expect(await stats(d)).not.toBe(stats0);
  });

  test('under the page zoom, a slider press and a knob drag land where the pointer is', async () => {
    const d = browser();
    await openLoaded(d);
    const zoom = await uiScale(d);
    expect(zoom).toBeCloseTo(1200 / 1440, 3);

    const slider = await boxOf(d, SENSITIVITY);
    const x = await pressAt(d, SENSITIVITY, 0.75);
    const expected = Math.round(((x - slider.x) / slider.width) * 100);
    expect(Math.abs(expected - 75)).toBeLessThanOrEqual(1);
    await waitForText(d, '[data-testid=sensitivity]', String(expected));

    // 50 pointer pixels upward are 50 / zoom design pixels of the knob's 200 for the whole
    // range: the Kick balance goes from 1 to 1.6.
    const c = centre(await boxOf(d, '[aria-label^="Kick — balance"]'));
    await d.pointer([
      { type: 'move', x: c.x, y: c.y },
      { type: 'down' },
      ...[1, 2, 3, 4, 5].map((i) => ({ type: 'move' as const, x: c.x, y: c.y - 10 * i })),
      { type: 'up' },
    ]);
    await waitForText(d, '.tgf-kval', String(Math.round((0.5 + 50 / zoom / 200) * 200)), 10_000);
    expect(await text(d, '.tgf-kval')).toBe('160');
  });

  test('a sensitivity drag there and back ends where it began; two settings changed at once both hold', async () => {
    const d = browser();
    await openLoaded(d);
    expect(await text(d, '[data-testid=sensitivity]')).toBe('65');
    const hits = await hitCount(d);
    const b = await boxOf(d, SENSITIVITY);
    const y = b.y + b.height / 2;
    const start = Math.round(b.x + 0.65 * b.width);
    expect(Math.round(((start - b.x) / b.width) * 100)).toBe(65);
    await d.pointer([
      { type: 'move', x: start, y },
      { type: 'down' },
      { type: 'move', x: start + 10, y },
      { type: 'move', x: Math.round(b.x + 0.9 * b.width), y },
      { type: 'move', x: start + 10, y },
      { type: 'move', x: start, y },
      { type: 'up' },
    ]);
    await waitForText(d, '[data-testid=sensitivity]', '65', 10_000);
    await d.waitFor((n: number) => document.querySelector('[data-testid=hit-count]')?.textContent === n + ' HITS', hits);

    // Two presses in one task reach the settings in one batch.
    await d.evaluate(() => {
      for (const label of ['Groove', 'Single']) Array.from(document.querySelectorAll('button')).find((e) => e.textContent === label)!.click();
    });
    await d.waitFor(() =>
      ['Groove', 'Single'].every((label) => Array.from(document.querySelectorAll('button')).find((e) => e.textContent === label)?.getAttribute('data-on') === 'true'),
    );
    await click(d, { selector: 'button', text: 'Full kit' });
    await click(d, { selector: 'button', text: 'Layered' });
    await d.waitFor(() => localStorage.getItem('larder.thimblegroove.kitmode') === 'full');
  });

  test('the feel sliders reach both ends, also when the button comes up past an end with no move there first', async () => {
    const d = browser();
    await openLoaded(d);
    const pocket = '[aria-label^="Pocket"]';
    const shown = () => text(d, '.tgf-groove .tgf-feel .tgf-val');
    const b = await boxOf(d, pocket);
    const y = b.y + b.height / 2;
    await d.pointer([{ type: 'move', x: centre(b).x, y }, { type: 'down' }, { type: 'move', x: b.x + 3, y }, { type: 'move', x: 1, y }, { type: 'up' }]);
    await waitForText(d, '.tgf-groove .tgf-feel .tgf-val', '0%');

    // An engine may coalesce the last moves of a fast flick into the release.
    const flick = (to: number) =>
      d.evaluate(
        (a: { sel: string; x: number; y: number; to: number }) => {
          const el = document.querySelector(a.sel)!;
          const init = { bubbles: true, cancelable: true, button: 0, pointerId: 41, isPrimary: true, clientY: a.y };
          el.dispatchEvent(new PointerEvent('pointerdown', { ...init, clientX: a.x }));
          el.dispatchEvent(new PointerEvent('pointerup', { ...init, clientX: a.to }));
        },
        { sel: pocket, x: centre(b).x, y, to },
      );
    await flick(b.x + b.width + 400);
    await waitForText(d, '.tgf-groove .tgf-feel .tgf-val', '150%');
    await flick(b.x - 400);
    await waitForText(d, '.tgf-groove .tgf-feel .tgf-val', '0%');
    expect(await shown()).toBe('0%');
  });

  test('sliders and knobs answer the keyboard: Tab shows where the focus is; arrows, Home and End move them', async () => {
    const d = browser();
    await openLoaded(d);
    const focusOn = async (selector: string) => {
      await d.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      for (let i = 0; i < 60; i++) {
        await d.press('Tab');
        if (await d.evaluate((s: string) => document.activeElement === document.querySelector(s), selector)) return;
      }
      throw new Error('Tab never reached ' + selector);
    };
    const ring = () => d.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle);

    const pocket = '[aria-label^="Pocket"]';
    const feel = '.tgf-groove .tgf-feel .tgf-val';
    await focusOn(pocket);
    expect(await ring()).toBe('solid');
    await d.press('End');
    await waitForText(d, feel, '150%');
    expect(await attr(d, pocket, 'aria-valuenow')).toBe('100');
    expect(await attr(d, pocket, 'aria-valuetext')).toBe('150%');
    await d.press('Home');
    await waitForText(d, feel, '0%');
    await d.press('ArrowRight');
    await waitForText(d, feel, '2%');
    await d.press('Shift+ArrowRight');
    await waitForText(d, feel, '17%');

    const kick = '[aria-label^="Kick — balance"]';
    await focusOn(kick);
    expect(await ring()).toBe('solid');
    expect(await attr(d, kick, 'role')).toBe('slider');
    await d.press('ArrowUp');
    await waitForText(d, '.tgf-kval', '102');
    expect(await attr(d, kick, 'aria-valuenow')).toBe('51');
    expect(await attr(d, kick, 'aria-valuetext')).toBe('×1.02');
    await d.press('ArrowLeft');
    await waitForText(d, '.tgf-kval', '100');
    await d.press('End');
    await waitForText(d, '.tgf-kval', '200');

    // A pointer press ends the keyboard's turn: the ring goes with it.
    await click(d, '[aria-label="Source tempo"]');
    await d.evaluate(() => (document.activeElement as HTMLElement).blur());
    await d.evaluate((s: string) => (document.querySelector(s) as HTMLElement).focus(), kick);
    expect(await ring()).toBe('none');
  });

  test('kit mode and voice switches: groove mode hides the full-kit knobs and Fold; a switched-off voice disables its knob', async () => {
    const d = browser();
    await openLoaded(d);
    expect(await texts(d, '.tgf-klabel')).toEqual(['KICK', 'SNARE', 'HAT', 'TOMS', 'CYMBALS', 'RIDE']);
    expect(await count(d, { selector: 'button', text: 'Fold' })).toBe(1);
    await click(d, { selector: 'button', text: 'Groove' });
    await d.waitFor(() => document.querySelectorAll('.tgf-klabel').length === 3);
    expect(await texts(d, '.tgf-klabel')).toEqual(['KICK', 'SNARE', 'HAT']);
    expect(await count(d, { selector: 'button', text: 'Fold' })).toBe(0);
    expect(await d.evaluate(() => localStorage.getItem('larder.thimblegroove.kitmode'))).toBe('groove');

    const hits = await hitCount(d);
    await click(d, '[aria-label="Hat detection on"]');
    await waitForSelector(d, '[aria-label="Hat detection off"]');
    expect(await attr(d, '[aria-label^="Hat — balance"]', 'tabindex')).toBe('-1');
    expect((await texts(d, '.tgf-kval'))[2]).toBe('off');
    expect(await hitCount(d)).toBeLessThan(hits);
    await click(d, { selector: 'button', text: 'Full kit' });
    await d.waitFor(() => localStorage.getItem('larder.thimblegroove.kitmode') === 'full');
  });

  test('the zoom widens the Transients view; the audition tempo field keeps its own limits', async () => {
    const d = browser();
    await openLoaded(d);
    expect(await count(d, 'button[title="fit the whole loop"]')).toBe(0);
    await click(d, 'button[title^="zoom in"]');
    await click(d, 'button[title^="zoom in"]');
    await waitForText(d, '[data-testid=zoom]', '200%');
    const widths = await d.evaluate(() => {
      const s = document.querySelector('[data-testid=transients]')!.closest('.tgf-hscroll') as HTMLElement;
      return { scroll: s.scrollWidth, visible: s.clientWidth };
    });
    expect(widths.scroll).toBeGreaterThanOrEqual(widths.visible * 2 - 2);
    await click(d, 'button[title="fit the whole loop"]');
    await waitForText(d, '[data-testid=zoom]', '100%');

    const tempo = Number(await value(d, '[aria-label="Source tempo"]'));
    const field = '[aria-label="Audition tempo"]';
    await fill(d, field, '500');
    await d.press('Enter');
    expect(await value(d, field)).toBe((tempo * 2).toFixed(1));
    await d.evaluate((s: string) => (document.querySelector(s) as HTMLElement).focus(), field);
    await d.press('Shift+ArrowDown');
    expect(await value(d, field)).toBe((tempo * 2 - 5).toFixed(1));
    await doubleClick(d, '.tgf-atempo-l');
    await waitForText(d, '.tgf-atempo-l', 'Tempo');
    await d.waitFor((t: string) => (document.querySelector('[aria-label="Audition tempo"]') as HTMLInputElement).value === t, tempo.toFixed(1));
  });

  test('at the editor\'s smallest and largest sizes the faceplate lays out as at its design size, scaled; no text wraps, is cut or runs into another', async () => {
    const d = browser();
    server.headScript = FAKE_BRIDGE_SCRIPT;
    try {
      await d.open(server.url, DESIGN);
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      await d.evaluate(() => (window as any).__fromNative('tgFromNative', { capturing: false, seconds: 0, hostBpm: 128, captureId: 1 }));
      await d.waitFor(() => !!Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '2 bar'), undefined, 90_000);
      await d.waitFor(() => document.querySelector('[data-testid=source] strong')?.textContent?.startsWith('DAW capture 1'), undefined, 90_000);
      // The capture's auto-loop is analysed off the page's thread: lay out once it is shown.
      await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])', 90_000);
      const states: [string, () => Promise<void>][] = [
        ['take', async () => {}],
        [
          'capturing',
          () =>
            d.evaluate(() =>
              (window as any).__fromNative('tgFromNative', {
                capturing: true,
                seconds: 48.6,
                hostBpm: 128,
                captureId: 1,
                peaks: Array.from({ length: 150 }, (_, i) => Math.abs(Math.sin(i / 5))),
              }),
            ),
        ],
      ];
      for (const [state, enter] of states) {
        await enter();
        await d.resize(DESIGN);
        await d.waitFor(() => getComputedStyle(document.documentElement).getPropertyValue('--ui-scale') === '1');
        const design = await layout(d);
        expect(design.faults).toEqual([]);
        for (const size of [SMALLEST, LARGEST]) {
          await d.resize(size);
          await d.waitFor((w: number) => Math.abs(Number(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')) - w / 1440) < 0.002, size.width);
          const scaled = await layout(d);
          expect(scaled.faults).toEqual([]);
          expect(scaled.boxes.map((b) => b.name)).toEqual(design.boxes.map((b) => b.name));
          const moved = scaled.boxes.filter((b, i) => ['x', 'y', 'w', 'h'].some((k) => Math.abs(b[k as 'x'] - design.boxes[i][k as 'x']) > 1));
          expect(moved.map((b) => b.name)).toEqual([]);
          await saveScreenshot(d, `extract-${engine}-${size.width}x${size.height}-${state}.png`);
        }
      }
    } finally {
      server.headScript = null;
    }
  }, 300_000);

  test('a long take opens as a song map; a part of it opens in the editor and the map comes back', async () => {
    const d = browser();
    server.headScript = FAKE_BRIDGE_SCRIPT;
    server.capture = repeatedTake('foundry-128-Fd3kR9wQ.wav', 6);
    try {
      await openLoaded(d);
      await d.evaluate(() => (window as any).__fromNative('tgFromNative', { capturing: false, seconds: 0, hostBpm: 128, captureId: 7 }));
      await d.waitFor(() => document.querySelector('[data-testid=source] strong')?.textContent?.startsWith('DAW capture 7'), undefined, 90_000);
      // The auto-loop is analysed off the page's thread: the re-cut buttons settle once it is shown.
      await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])', 90_000);
      await click(d, { selector: 'button', text: 'Full' });
      await waitForSelector(d, '[data-testid=song-overview]', 120_000);
      expect(await count(d, '[data-testid=hit-count]')).toBe(0);
      expect(await text(d, '.tgf-badge')).toBe('DAW capture');

      await click(d, { selector: 'button', contains: 'Open the whole song' });
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      expect(await text(d, '.tgf-centre')).toContain('Whole song');
      await click(d, { selector: 'button', contains: 'Song overview' });
      await waitForSelector(d, '[data-testid=song-overview]');
    } finally {
      server.headScript = null;
      server.capture = repeatedTake('foundry-128-Fd3kR9wQ.wav', 2);
    }
  }, 300_000);
});
