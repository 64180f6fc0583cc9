// The KIT EDITOR in both engines, inside a stand-in of the editor's bridge that answers sample
// picks with a folder of 200 snares and sample reads with a short WAV file.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { requirePageBuild, startPageServer, webDir, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { inEachEngine, type BrowserDriver } from './engines';
import { attr, click, count, pageErrors, text, texts, waitForSelector, waitForText } from './page';

let server: PageServer;
const artifacts = join(webDir, 'test-artifacts');

/** A tenth of a second of a falling tone, 16-bit mono: something the page can decode and play. */
function shortWav(): string {
  const rate = 44100;
  const frames = rate / 10;
  const b = Buffer.alloc(44 + frames * 2);
  b.write('RIFF', 0, 'ascii');
  b.writeUInt32LE(36 + frames * 2, 4);
  b.write('WAVEfmt ', 8, 'ascii');
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 2, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36, 'ascii');
  b.writeUInt32LE(frames * 2, 40);
  for (let i = 0; i < frames; i++) b.writeInt16LE(Math.round(20000 * Math.exp(-i / 800) * Math.sin((2 * Math.PI * 180 * i) / rate)), 44 + i * 2);
  return b.toString('base64');
}

const SNARES = {
  path: '/home/me/Music/Snares',
  name: 'Snares',
  files: Array.from({ length: 200 }, (_, i) => {
    const name = 'Snare ' + String(i).padStart(3, '0');
    return { path: '/home/me/Music/Snares/' + name + '.wav', name, rel: name + '.wav' };
  }),
};

// Answers the two sample requests the way the native side does, a moment later; a scenario
// may set window.__samplePick and window.__sampleBase64 to answer otherwise.
function nativeSamplesScript(folders: unknown, base64: string): string {
  return (
    '(function () {' +
    'var b = window.__JUCE__.backend, emit = b.emitEvent;' +
    'var folders = ' + JSON.stringify(folders) + ', wav = ' + JSON.stringify(base64) + ';' +
    'b.emitEvent = function (id, p) {' +
    '  emit.call(b, id, p);' +
    '  if (id !== "tgToNative" || !p) return;' +
    '  if (p.type === "pickSamples") setTimeout(function () { window.__fromNative("tgSamplesPicked", { folders: window.__samplePick || folders }); }, 20);' +
    '  if (p.type === "readSample") setTimeout(function () { window.__fromNative("tgSampleData", { id: p.id, base64: window.__sampleBase64 || wav }); }, 20);' +
    '};' +
    '})();'
  );
}

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  server.headScript = FAKE_BRIDGE_SCRIPT + nativeSamplesScript([SNARES], shortWav());
});

afterAll(async () => {
  await server?.close();
});

const EDITOR = '[role=dialog][aria-label="Kit editor"]';
const ROW = EDITOR + ' [data-testid=browser-row]';
const SNARE_TILE = { selector: '.tgf-tile', contains: 'SNARE' };

async function openFresh(d: BrowserDriver): Promise<void> {
  await d.open(server.url);
  await d.evaluate(() => localStorage.clear());
  await d.open(server.url);
  await waitForSelector(d, '.tgf-tile', 90_000);
}

const litChips = (d: BrowserDriver) => texts(d, EDITOR + ' .tgf-chip[data-on=true]');

/** The sample shown on the pad card whose name is `name`. */
const padSample = (d: BrowserDriver, name: string) =>
  d.evaluate((n: string) => {
    const card = Array.from(document.querySelectorAll('.tgf-padcard')).find((c) => c.querySelector('.tgf-padcard-n')?.textContent?.toLowerCase() === n);
    return card?.querySelector('[data-testid=pad-sample]')?.textContent ?? null;
  }, name);

inEachEngine('user samples in the editor', (browser) => {
  test('"Open an audio file…" picks through the native chooser and loads and analyses the file it reads', async () => {
    const d = browser();
    await openFresh(d);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    await d.evaluate(async () => {
      const bytes = new Uint8Array(await (await fetch('foundry-128-Fd3kR9wQ.wav')).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      const w = window as any;
      w.__sampleBase64 = btoa(text);
      w.__samplePick = [{ path: '/home/me/Music', name: 'Music', files: [{ path: '/home/me/Music/My Break.wav', name: 'My Break', rel: 'My Break.wav' }] }];
      w.__fileInputClicks = 0;
      document.querySelector('[data-testid=file-input]')!.addEventListener('click', () => w.__fileInputClicks++);
    });
    await click(d, '.tgf-drop');
    await waitForText(d, '[data-testid=source] strong', 'My Break.wav', 60_000);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    const log = await d.evaluate(() => (window as any).__bridgeLog.filter((e: any) => e.emit === 'tgToNative').map((e: any) => e.payload.type));
    expect(log).toContain('pickSamples');
    expect(log).toContain('readSample');
    // Inside the editor the page's own chooser stays shut.
    expect(await d.evaluate(() => (window as any).__fileInputClicks)).toBe(0);
    expect(await text(d, '[data-testid=loop-tag]')).toBe('File');
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);
});

inEachEngine('the KIT EDITOR', (browser, engine) => {
  test('opens on the snare from its tile, lists 160 of 200 snares with a hint, puts one on the pad and keeps a saved kit across a reload', async () => {
    const d = browser();
    await openFresh(d);

    await click(d, SNARE_TILE);
    await waitForSelector(d, EDITOR);
    expect(await text(d, EDITOR + ' [data-testid=kit-editor-pad]')).toMatch(/^snare · \d+$/i);
    // This build has no catalogue: The Larder only says so, with no category to pick.
    expect(await litChips(d)).toEqual(['The Larder']);
    expect(await count(d, EDITOR + ' .tgf-chip--sm')).toBe(0);

    await click(d, { selector: EDITOR + ' .tgf-chip', text: 'Your samples' });
    await waitForSelector(d, EDITOR + ' .tgf-ke-invite');
    // Seven categories for your own files, the target's still chosen.
    expect(await count(d, EDITOR + ' .tgf-chip--sm')).toBe(7);
    expect(await litChips(d)).toEqual(['Your samples', 'Snare']);

    await click(d, { selector: EDITOR + ' button', text: 'Add folder…' });
    await waitForText(d, EDITOR + ' [data-testid=browser-more]', '40 more — search or pick a folder');
    expect(await count(d, ROW)).toBe(160);
    const bridgeLog = () => d.evaluate(() => (window as any).__bridgeLog.filter((e: any) => e.emit === 'tgToNative').map((e: any) => e.payload));
    expect(await bridgeLog()).toContainEqual({ type: 'pickSamples', mode: 'folder' });
    expect(await d.evaluate(() => JSON.parse(localStorage.getItem('larder.thimblegroove.samplefolders') ?? '[]').map((f: any) => f.files.length))).toEqual([200]);
    expect(await text(d, EDITOR + ' select[aria-label=Folder] option:nth-child(2)')).toBe('Snares (200)');

    // A search narrows the list below the limit and the hint goes.
    await click(d, EDITOR + ' input[aria-label=Search]');
    await d.type('snare 19');
    await d.waitFor((s: string) => document.querySelectorAll(s).length === 10, ROW);
    expect(await count(d, EDITOR + ' [data-testid=browser-more]')).toBe(0);

    await click(d, { selector: ROW, contains: 'Snare 190' });
    await click(d, { selector: ROW + ' .tgf-brow-use', text: 'Use' });
    await d.waitFor(
      (n: string) => {
        const card = Array.from(document.querySelectorAll('.tgf-padcard')).find((c) => c.querySelector('.tgf-padcard-n')?.textContent?.toLowerCase() === n);
        return card?.querySelector('[data-testid=pad-sample]')?.textContent === 'Snare 190';
      },
      'snare',
    );
    expect(await attr(d, ROW + ' .tgf-brow-use', 'title')).toMatch(/^Put it on the snare pad$/i);
    // The new sound is read through the bridge and played on the native preview output.
    await d.waitFor(() => (window as any).__bridgeLog.some((e: any) => e.payload?.type === 'previewShot' && e.payload.base64.length > 100), undefined, 20_000);
    expect(await bridgeLog()).toContainEqual({ type: 'readSample', path: '/home/me/Music/Snares/Snare 190.wav', id: expect.stringMatching(/^s\d+$/) });

    if (engine === 'chromium') {
      mkdirSync(artifacts, { recursive: true });
      await d.evaluate(() => document.fonts.ready.then(() => true));
      writeFileSync(join(artifacts, 'kit-editor-chromium.png'), await d.screenshot());
    }

    await click(d, { selector: EDITOR + ' button', text: 'Save kit…' });
    await d.type('Brush kit');
    await d.press('Enter');
    await waitForSelector(d, EDITOR + ' button:not([disabled])');
    // The same name again offers to overwrite; a blank name cannot be saved.
    await click(d, { selector: EDITOR + ' button', text: 'Save kit…' });
    await d.type('  ');
    expect(await attr(d, EDITOR + ' .tgf-ke-name + button', 'disabled')).toBe('');
    await d.type('Brush kit ');
    await waitForText(d, EDITOR + ' .tgf-ke-name + button', 'Overwrite');
    await d.press('Escape');
    await waitForSelector(d, EDITOR + ' .tgf-ke-hbtn:not(.tgf-ke-name)');
    await click(d, { selector: EDITOR + ' button', text: 'Done' });
    await d.waitFor((s: string) => !document.querySelector(s), EDITOR);
    expect(await text(d, '.tgf-tile:nth-child(2) .tgf-tile-title')).toBe('Snare 190');

    await d.open(server.url);
    await waitForSelector(d, '.tgf-tile', 90_000);
    expect(await text(d, '.tgf-tile:nth-child(2) .tgf-tile-title')).toBe('Snare 190');
    expect(await texts(d, 'select[aria-label="MIDI kit"] option[value^="saved:"]')).toEqual(['Brush kit']);
    const saved = await d.evaluate(() => JSON.parse(localStorage.getItem('larder.thimblegroove.padkits') ?? '{}'));
    expect(saved['Brush kit'].mid.shot).toEqual({ url: 'user:/home/me/Music/Snares/Snare 190.wav', label: 'Snare 190', pack: 'Snares' });

    // The folders came back from storage: the editor lists them again.
    await click(d, SNARE_TILE);
    await click(d, { selector: EDITOR + ' .tgf-chip', text: 'Your samples' });
    await waitForText(d, EDITOR + ' [data-testid=browser-more]', '40 more — search or pick a folder');
    expect(await padSample(d, 'snare')).toBe('Snare 190');
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);

  test('a saved kit that the browser cannot store is told to the user', async () => {
    const d = browser();
    await openFresh(d);
    await click(d, SNARE_TILE);
    await waitForSelector(d, EDITOR);
    // A full storage refuses every write from now on.
    await d.evaluate(() => {
      Storage.prototype.setItem = function () {
        throw new DOMException('full', 'QuotaExceededError');
      };
    });
    await click(d, { selector: EDITOR + ' button', text: 'Save kit…' });
    await d.type('Full');
    await d.press('Enter');
    await waitForText(d, EDITOR + ' [role=status]', 'The kit is saved for this session only — the browser’s storage is full');
    expect(await texts(d, 'select[aria-label="MIDI kit"] option[value^="saved:"]')).toEqual(['Full']);
  }, 120_000);
});
