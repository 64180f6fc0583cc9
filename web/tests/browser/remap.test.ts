// The MIDI Remap screen in Chromium: a chosen folder, a ZIP saved through the bridge, a
// single file saved twice, and drops that stay on the screen.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseMidi } from 'midi-file';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { launchChromium } from './chromium';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { beat, notes, smf } from '../remap/midiFixtures';

let server: PageServer;
let browser: { context: BrowserContext; close(): Promise<void> };
const dir = mkdtempSync(join(tmpdir(), 'tg-remap-'));
const pack = join(dir, 'Pack');

beforeAll(async () => {
  requirePageBuild();
  mkdirSync(pack);
  writeFileSync(join(pack, 'a.mid'), smf([beat(36, 38, 42)], { running: true }));
  writeFileSync(join(pack, 'b.MID'), smf([notes([{ tick: 0, note: 36 }, { tick: 240, note: 39 }, { tick: 480, note: 46 }])]));
  writeFileSync(join(pack, 'loop.wav'), Buffer.from('RIFF\x04\x00\x00\x00WAVE', 'latin1'));
  server = await startPageServer();
  browser = await launchChromium();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  rmSync(dir, { recursive: true, force: true });
});

async function openRemap(withBridge: boolean): Promise<Page> {
  server.headScript = withBridge ? FAKE_BRIDGE_SCRIPT : null;
  const page = await browser.context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url);
  await page.waitForSelector('[data-testid=source] strong', { timeout: 60_000 });
  await page.click('[aria-label=More]');
  await page.click('role=menuitem[name="MIDI Remap"]');
  await page.waitForSelector('text=Drop MIDI files or a folder here');
  expect(errors).toEqual([]);
  return page;
}

const rowsOf = (page: Page) =>
  page.$$eval('[data-testid=remap-table] tbody tr', (trs) => trs.map((tr) => Array.from(tr.querySelectorAll('td')).map((td) => td.textContent)));

const downloads = (page: Page) =>
  page.evaluate(() => (window as any).__bridgeLog.filter((e: any) => e.payload?.type === 'downloadFree').map((e: any) => e.payload)) as Promise<{ filename: string; base64: string }[]>;

describe('MIDI Remap in Chromium', () => {
  test('a chosen folder gives a row per MIDI file; Download saves one ZIP of them through the bridge', async () => {
    const page = await openRemap(true);
    await page.setInputFiles('[data-testid=remap-folder]', pack);
    await page.waitForSelector('[data-testid=remap-table] tbody tr');
    const rows = (await rowsOf(page)).sort((x, y) => x[0]!.localeCompare(y[0]!));
    expect(rows).toEqual([
      ['Pack/a.mid', 'General MIDI', '13', '13', ''],
      ['Pack/b.MID', 'General MIDI', '3', '2', '39'],
    ]);
    expect(await page.textContent('[data-testid=remap-files-line]')).toBe('2 files');

    await page.click('button:text-is("Download 2 as zip")');
    await page.waitForFunction(() => (window as any).__bridgeLog.some((e: any) => e.payload?.type === 'downloadFree'));
    const [sent] = await downloads(page);
    expect(sent.filename).toBe('Pack [AD2].zip');
    const zip = join(dir, 'sent.zip');
    writeFileSync(zip, Buffer.from(sent.base64, 'base64'));
    const listing = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).trim().split('\n').sort();
    expect(listing).toEqual(['Pack/a [AD2].mid', 'Pack/b [AD2].mid']);
    expect(execFileSync('unzip', ['-t', zip], { encoding: 'utf8' })).toContain('No errors detected');
    const a = parseMidi(execFileSync('unzip', ['-p', zip, 'Pack/a *']));
    // The closed hat of General MIDI (42) is the sampler's 49.
    expect(new Set(a.tracks[0].flatMap((e) => (e.type === 'noteOn' ? [e.noteNumber] : [])))).toEqual(new Set([36, 38, 49]));

    await page.evaluate(() => (window as any).__fromNative('tgSaved', { ok: true, filename: 'Pack [AD2].zip', path: '/home/u/Downloads/Pack [AD2].zip' }));
    expect(await page.textContent('[data-testid=remap-saved]')).toBe('✓ Saved to your Downloads folder › Pack [AD2].zip');
    await page.close();
  });

  test('one chosen file is saved as a .mid under the same name each time; the native side names the second', async () => {
    const page = await openRemap(true);
    await page.setInputFiles('[data-testid=remap-files]', join(pack, 'a.mid'));
    await page.waitForSelector('button:text-is("Download .mid")');
    await page.selectOption('select[aria-label=To]', 'bfd');
    await page.click('button:text-is("Download .mid")');
    await page.click('button:text-is("Download .mid")');
    await page.waitForFunction(() => (window as any).__bridgeLog.filter((e: any) => e.payload?.type === 'downloadFree').length === 2);
    const sent = await downloads(page);
    expect(sent.map((s) => s.filename)).toEqual(['a [BFD3].mid', 'a [BFD3].mid']);
    expect(sent[1].base64).toBe(sent[0].base64);
    const notesOut = parseMidi(Buffer.from(sent[1].base64, 'base64')).tracks[0].flatMap((e) => (e.type === 'noteOn' ? [e.noteNumber] : []));
    expect(new Set(notesOut)).toEqual(new Set([24, 26, 30]));

    await page.evaluate(() => (window as any).__fromNative('tgSaved', { ok: true, filename: 'a [BFD3]2.mid', path: '/home/u/Downloads/a [BFD3]2.mid' }));
    expect(await page.textContent('[data-testid=remap-saved]')).toBe('✓ Saved to your Downloads folder › a [BFD3]2.mid');
    await page.evaluate(() => (window as any).__fromNative('tgSaved', { ok: false, filename: 'a [BFD3].mid', path: '' }));
    expect(await page.textContent('[data-testid=remap-saved]')).toBe("Couldn't save a [BFD3].mid");
    await page.close();
  });

  test('dropped files stay on the Remap screen: MIDI files join the list, a WAV alone changes nothing', async () => {
    const page = await openRemap(true);
    const source = await page.textContent('[data-testid=source] strong');
    const dropFiles = (files: { name: string; base64: string }[]) =>
      page.evaluate((list) => {
        const dt = new DataTransfer();
        for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
        const zone = document.querySelector('[data-testid=remap-drop]')!;
        for (const type of ['dragenter', 'dragover', 'drop']) zone.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
      }, files);
    const wav = { name: 'loop.wav', base64: readFileSync(join(pack, 'loop.wav')).toString('base64') };
    await dropFiles([wav]);
    await page.waitForTimeout(300);
    expect(await page.locator('[data-testid=remap-table]').count()).toBe(0);

    await dropFiles([wav, { name: 'Groove.MIDI', base64: readFileSync(join(pack, 'b.MID')).toString('base64') }, { name: 'notes.mid', base64: btoa('not midi') }]);
    await page.waitForSelector('[data-testid=remap-table] tbody tr');
    expect(await rowsOf(page)).toEqual([
      ['Groove.MIDI', 'General MIDI', '3', '2', '39'],
      ['notes.mid', 'not a MIDI file', '—', '—', ''],
    ]);
    expect(await page.textContent('[data-testid=remap-files-line]')).toBe('1 file · 1 unreadable');
    expect(await page.textContent('[data-testid=source] strong')).toBe(source);
    await page.click('button:text-is("Download .mid")');
    await page.waitForFunction(() => (window as any).__bridgeLog.some((e: any) => e.payload?.type === 'downloadFree'));
    expect((await downloads(page)).map((s) => s.filename)).toEqual(['Groove [AD2].mid']);
    await page.close();
  });

  test('without the bridge, Download is a browser download', async () => {
    const page = await openRemap(false);
    await page.setInputFiles('[data-testid=remap-folder]', pack);
    await page.waitForSelector('button:text-is("Download 2 as zip")');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('button:text-is("Download 2 as zip")')]);
    expect(download.suggestedFilename()).toBe('Pack [AD2].zip');
    const path = join(dir, 'browser.zip');
    await download.saveAs(path);
    expect(execFileSync('unzip', ['-Z1', path], { encoding: 'utf8' }).trim().split('\n').sort()).toEqual(['Pack/a [AD2].mid', 'Pack/b [AD2].mid']);
    await page.click('button:text-is("← Back to Thimble Groove")');
    await page.waitForSelector('text=Drop MIDI files or a folder here', { state: 'detached' });
    await page.close();
  });
});
