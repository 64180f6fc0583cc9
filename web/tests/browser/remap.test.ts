// The MIDI Remap screen in both engines: a chosen folder, a ZIP saved through the bridge, a
// single file saved twice, and drops that stay on the screen.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseMidi } from 'midi-file';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { beat, notes, smf } from '../remap/midiFixtures';
import { inEachEngine, type BrowserDriver } from './engines';
import { click, count, fromNative, pageErrors, selectOption, text, toNative, waitForSelector, waitForText } from './page';

let server: PageServer;
const dir = mkdtempSync(join(tmpdir(), 'tg-remap-'));
const pack = join(dir, 'Pack');

beforeAll(async () => {
  requirePageBuild();
  mkdirSync(pack);
  writeFileSync(join(pack, 'a.mid'), smf([beat(36, 38, 42)], { running: true }));
  writeFileSync(join(pack, 'b.MID'), smf([notes([{ tick: 0, note: 36 }, { tick: 240, note: 39 }, { tick: 480, note: 46 }])]));
  writeFileSync(join(pack, 'loop.wav'), Buffer.from('RIFF\x04\x00\x00\x00WAVE', 'latin1'));
  server = await startPageServer();
});

afterAll(async () => {
  await server?.close();
  rmSync(dir, { recursive: true, force: true });
});

const DROP_HINT = 'Drop MIDI files or a folder here';

async function openRemap(d: BrowserDriver, withBridge: boolean): Promise<void> {
  server.headScript = withBridge ? FAKE_BRIDGE_SCRIPT : null;
  await d.open(server.url);
  await waitForSelector(d, '[data-testid=source] strong', 60_000);
  await click(d, '[aria-label=More]');
  await click(d, { selector: '[role=menuitem]', text: 'MIDI Remap' });
  await d.waitFor((t: string) => document.body.textContent!.includes(t), DROP_HINT);
  expect(await pageErrors(d)).toEqual([]);
}

const rowsOf = (d: BrowserDriver) =>
  d.evaluate(() => Array.from(document.querySelectorAll('[data-testid=remap-table] tbody tr')).map((tr) => Array.from(tr.querySelectorAll('td')).map((td) => td.textContent)));

type Sent = { filename: string; base64: string };
const downloads = (d: BrowserDriver) => toNative<Sent>(d, 'downloadFree');
const sentCount = async (d: BrowserDriver, n: number) =>
  d.waitFor((k: number) => (window as any).__bridgeLog.filter((e: any) => e.payload?.type === 'downloadFree').length === k, n);

/** The ZIP's entries, checked whole by unzip. */
function zipListing(path: string): string[] {
  expect(execFileSync('unzip', ['-t', path], { encoding: 'utf8' })).toContain('No errors detected');
  return execFileSync('unzip', ['-Z1', path], { encoding: 'utf8' }).trim().split('\n').sort();
}

inEachEngine('MIDI Remap', (browser, engine) => {
  test('a chosen folder gives a row per MIDI file; Download saves one ZIP of them through the bridge', async () => {
    const d = browser();
    await openRemap(d, true);
    await d.setInputFiles('[data-testid=remap-folder]', [pack]);
    await waitForSelector(d, '[data-testid=remap-table] tbody tr');
    const rows = (await rowsOf(d)).sort((x, y) => x[0]!.localeCompare(y[0]!));
    expect(rows).toEqual([
      ['Pack/a.mid', 'General MIDI', '13', '13', ''],
      ['Pack/b.MID', 'General MIDI', '3', '2', '39'],
    ]);
    expect(await text(d, '[data-testid=remap-files-line]')).toBe('2 files');

    await click(d, { selector: 'button', text: 'Download 2 as zip' });
    await sentCount(d, 1);
    const [sent] = await downloads(d);
    expect(sent.filename).toBe('Pack [AD2].zip');
    const zip = join(dir, `sent-${engine}.zip`);
    writeFileSync(zip, Buffer.from(sent.base64, 'base64'));
    expect(zipListing(zip)).toEqual(['Pack/a [AD2].mid', 'Pack/b [AD2].mid']);
    const a = parseMidi(execFileSync('unzip', ['-p', zip, 'Pack/a *']));
    // The closed hat of General MIDI (42) is the sampler's 49.
    expect(new Set(a.tracks[0].flatMap((e) => (e.type === 'noteOn' ? [e.noteNumber] : [])))).toEqual(new Set([36, 38, 49]));

    await fromNative(d, 'tgSaved', { ok: true, filename: 'Pack [AD2].zip', path: '/home/u/Downloads/Pack [AD2].zip' });
    await waitForText(d, '[data-testid=remap-saved]', '✓ Saved to your Downloads folder › Pack [AD2].zip');
  });

  test('one chosen file is saved as a .mid under the same name each time; the native side names the second', async () => {
    const d = browser();
    await openRemap(d, true);
    await d.setInputFiles('[data-testid=remap-files]', [join(pack, 'a.mid')]);
    await waitForText(d, '.tgf-remap-download', 'Download .mid');
    await selectOption(d, 'select[aria-label=To]', 'bfd');
    // A second press once the first save is on its way, as the button allows.
    await click(d, { selector: 'button', text: 'Download .mid' });
    await sentCount(d, 1);
    await d.waitFor(() => !(document.querySelector('.tgf-remap-download') as HTMLButtonElement).disabled);
    await click(d, { selector: 'button', text: 'Download .mid' });
    await sentCount(d, 2);
    const sent = await downloads(d);
    expect(sent.map((s) => s.filename)).toEqual(['a [BFD3].mid', 'a [BFD3].mid']);
    expect(sent[1].base64).toBe(sent[0].base64);
    const notesOut = parseMidi(Buffer.from(sent[1].base64, 'base64')).tracks[0].flatMap((e) => (e.type === 'noteOn' ? [e.noteNumber] : []));
    expect(new Set(notesOut)).toEqual(new Set([24, 26, 30]));

    await fromNative(d, 'tgSaved', { ok: true, filename: 'a [BFD3]2.mid', path: '/home/u/Downloads/a [BFD3]2.mid' });
    await waitForText(d, '[data-testid=remap-saved]', '✓ Saved to your Downloads folder › a [BFD3]2.mid');
    // Without a Downloads folder the user chose the place in a dialog: the status names it.
    await fromNative(d, 'tgSaved', { ok: true, filename: 'a [BFD3].mid', path: '/home/u/Music/a [BFD3].mid' });
    await waitForText(d, '[data-testid=remap-saved]', '✓ Saved to Music › a [BFD3].mid');
    await fromNative(d, 'tgSaved', { ok: false, filename: 'a [BFD3].mid', path: '' });
    await waitForText(d, '[data-testid=remap-saved]', "Couldn't save a [BFD3].mid");
  });

  test('dropped files stay on the Remap screen: MIDI files join the list, a WAV alone changes nothing', async () => {
    const d = browser();
    await openRemap(d, true);
    const source = await text(d, '[data-testid=source] strong');
    const dropFiles = (files: { name: string; base64: string }[]) =>
      d.evaluate((list: { name: string; base64: string }[]) => {
        const dt = new DataTransfer();
        for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
        const zone = document.querySelector('[data-testid=remap-drop]')!;
        for (const type of ['dragenter', 'dragover', 'drop']) zone.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
      }, files);
    const wav = { name: 'loop.wav', base64: readFileSync(join(pack, 'loop.wav')).toString('base64') };
    await dropFiles([wav]);
    await new Promise((r) => setTimeout(r, 300));
    expect(await count(d, '[data-testid=remap-table]')).toBe(0);

    await dropFiles([wav, { name: 'Groove.MIDI', base64: readFileSync(join(pack, 'b.MID')).toString('base64') }, { name: 'notes.mid', base64: btoa('not midi') }]);
    await waitForSelector(d, '[data-testid=remap-table] tbody tr');
    expect(await rowsOf(d)).toEqual([
      ['Groove.MIDI', 'General MIDI', '3', '2', '39'],
      ['notes.mid', 'not a MIDI file', '—', '—', ''],
    ]);
    expect(await text(d, '[data-testid=remap-files-line]')).toBe('1 file · 1 unreadable');
    expect(await text(d, '[data-testid=source] strong')).toBe(source);
    await click(d, { selector: 'button', text: 'Download .mid' });
    await sentCount(d, 1);
    expect((await downloads(d)).map((s) => s.filename)).toEqual(['Groove [AD2].mid']);
  });

  test('without the bridge, Download is a browser download', async () => {
    const d = browser();
    await openRemap(d, false);
    await d.setInputFiles('[data-testid=remap-folder]', [pack]);
    await waitForSelector(d, '[data-testid=remap-table] tbody tr');
    const download = await d.downloadFile(() => click(d, { selector: 'button', text: 'Download 2 as zip' }));
    expect(download.name).toBe('Pack [AD2].zip');
    const path = join(dir, `browser-${engine}.zip`);
    writeFileSync(path, download.bytes);
    expect(zipListing(path)).toEqual(['Pack/a [AD2].mid', 'Pack/b [AD2].mid']);
    await click(d, { selector: 'button', text: '← Back to Thimble Groove' });
    await d.waitFor((t: string) => !document.body.textContent!.includes(t), DROP_HINT);
    expect(await pageErrors(d)).toEqual([]);
  });
});
