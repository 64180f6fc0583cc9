// The Console row, the lenses and the export in both engines: what they show, what the
// export holds for each choice, and where it goes.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseMidi } from 'midi-file';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import { WAV_RENDER_OPTIONS } from '../../src/shell/endpoints';
import { inEachEngine, type BrowserDriver } from './engines';
import { attr, click, count, pageErrors, text, texts, waitForSelector, waitForText } from './page';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
});

afterAll(async () => {
  await server?.close();
});

const EXPORT_BUTTON = '.tgf-card-cta';
const SESSION_KIT = ['kick-7QJLqPNU.wav', 'snare-XLNZRdyd.wav', 'hat-zrbPMS1Y.wav'];

async function openLoaded(d: BrowserDriver, withBridge: boolean): Promise<void> {
  server.headScript = withBridge ? FAKE_BRIDGE_SCRIPT : null;
  await d.open(server.url);
  await waitForSelector(d, '[data-testid=hit-count]', 90_000);
}

/** Picks an entry of the invisible "Export map" select box, as a choice in its list would. */
function chooseExport(d: BrowserDriver, id: string): Promise<void> {
  return d.evaluate((value: string) => {
    const select = document.querySelector('select[aria-label="Export map"]') as HTMLSelectElement;
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, id);
}

interface Sent {
  type: string;
  filename: string;
  base64: string;
}

/** Every message of these types the page has sent to the fake bridge, in order. */
function sent(d: BrowserDriver, types: string[]): Promise<Sent[]> {
  return d.evaluate(
    (t: string[]) =>
      ((window as any).__bridgeLog as { emit?: string; payload?: Sent }[])
        .filter((e) => e.emit === 'tgToNative' && t.includes(e.payload!.type))
        .map((e) => e.payload!),
    types,
  );
}

/** Waits for an export state whose name ends so, and gives it with its bytes. */
async function exportStateEnding(d: BrowserDriver, ending: string): Promise<{ filename: string; bytes: Buffer }> {
  await d.waitFor(
    (end: string) =>
      ((window as any).__bridgeLog as { emit?: string; payload?: Sent }[]).some(
        (e) => e.payload?.type === 'exportState' && e.payload.filename.endsWith(end) && e.payload.base64 !== '',
      ),
    ending,
    60_000,
  );
  const states = await sent(d, ['exportState']);
  const last = states[states.length - 1];
  expect(last.filename.endsWith(ending), 'the latest export state is ' + last.filename).toBe(true);
  return { filename: last.filename, bytes: Buffer.from(last.base64, 'base64') };
}

interface Wav {
  channels: number;
  bits: number;
  rate: number;
  samples: Int16Array;
}

/** A 16-bit PCM WAV file read by hand: the fields a 44-byte header carries and the samples. */
function readWav(bytes: Buffer): Wav {
  expect(bytes.toString('ascii', 0, 4)).toBe('RIFF');
  expect(bytes.toString('ascii', 8, 16)).toBe('WAVEfmt ');
  expect(bytes.readUInt16LE(20)).toBe(1);
  expect(bytes.toString('ascii', 36, 40)).toBe('data');
  const size = bytes.readUInt32LE(40);
  expect(bytes.length).toBe(44 + size);
  const data = bytes.subarray(44);
  return {
    channels: bytes.readUInt16LE(22),
    bits: bytes.readUInt16LE(34),
    rate: bytes.readUInt32LE(24),
    samples: new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + size)),
  };
}

inEachEngine('the Console and the lenses', (browser) => {
  test('the console row shows the kit tiles, the mixer and the export box; the lenses list in order and the Kit lens shows every pad', async () => {
    const d = browser();
    await openLoaded(d, false);
    expect(await text(d, '.tgf-console-t')).toBe("ConsoleWAV exports print at the mixer's levels · .mid is unaffected");
    expect(await text(d, '[data-testid=console-kit-name]')).toBe('Mae Okafor');
    expect(await texts(d, '.tgf-tile-name')).toEqual(['KICK', 'SNARE', 'HAT']);
    // Without a catalogue the artist kit plays the Session Kit's samples, and its tiles say so.
    await waitForText(d, '.tgf-tile-title', 'Session Kit kick');
    expect(await texts(d, '.tgf-tile-title')).toEqual(['Session Kit kick', 'Session Kit snare', 'Session Kit hat']);
    expect(await texts(d, '.tgf-tile-sub')).toEqual(['No catalogue here', 'No catalogue here', 'No catalogue here']);
    expect(await d.evaluate(() => Array.from(document.querySelectorAll('.tgf-tile')).map((t) => t.getAttribute('title')))).toEqual([
      'Change the kick',
      'Change the snare',
      'Change the hat',
    ]);
    expect(await count(d, '[data-testid=mixer]')).toBe(1);
    expect(await text(d, '[data-testid=export-label]')).toBe('General MIDI');
    expect(await text(d, EXPORT_BUTTON)).toBe('Export .mid');

    const lenses = await d.evaluate(() =>
      Array.from(document.querySelectorAll('.tgf-lens')).map((l) => [l.textContent, (l as HTMLElement).style.getPropertyValue('--lc'), l.getAttribute('data-on')]),
    );
    expect(lenses).toEqual([
      ['Pocket', 'var(--acc)', 'false'],
      ['Velocity', '#e0873b', 'false'],
      ['Groove DNA', '#4ca6a9', 'false'],
      ['Keys', '#9b6be0', 'false'],
      ['Kit', '#3fc9b5', 'true'],
    ]);
    expect(await text(d, '.tgf-lens-desc')).toBe("Choose the kit's sounds and set each pad's level — the faders print into WAV exports; .mid stays as played.");
    expect(await text(d, '.tgf-kitbar')).toBe('Artist kitAuditioning with the Session Kit — this build has no Larder catalogue for Mae Okafor’s samplesShuffle unlockedEdit kit…');
    // General MIDI: all sixteen pads, kick first.
    expect(await count(d, '.tgf-pad-name')).toBe(16);
    expect(await attr(d, '.tgf-pad-name', 'aria-label')).toBe('Edit the KICK pad');

    for (const [label, description] of [
      ['Pocket', 'Each hit against the grid — drag a dot up to push it, down to lay it back.'],
      ['Velocity', 'Dynamics per hit, 1–127 — drag a cap to set it.'],
      ['Keys', 'Click a key or play your MIDI controller. Arm Rec and play along to record into the groove.'],
      ['Groove DNA', 'Velocity heat folded into one bar of 16 steps — click a step to mute it.'],
    ]) {
      await click(d, { selector: '.tgf-lens', text: label });
      await waitForText(d, '.tgf-lens-label', label);
      expect(await text(d, '.tgf-lens-desc')).toBe(description);
      expect(await texts(d, '.tgf-lens[data-on=true]')).toEqual([label]);
    }
    expect(await count(d, '[data-testid=lens-well]')).toBe(1);
    await click(d, { selector: 'button', text: '8T' });
    await waitForText(d, '.tgf-lens-desc', 'Velocity heat folded into one bar of 12 steps — click a step to mute it.');
    await click(d, { selector: 'button', text: '16th' });
    await click(d, { selector: '.tgf-lens', text: 'Kit' });
    expect(await pageErrors(d)).toEqual([]);
  });

  test('a kit tile opens the kit editor on its pad, its play button does not; the header picks the custom kit and the tiles follow', async () => {
    const d = browser();
    await openLoaded(d, false);
    await click(d, '[aria-label="Play the snare"]');
    expect(await count(d, '[aria-label="Kit editor"]')).toBe(0);
    await click(d, { selector: '.tgf-tile-title', text: 'Session Kit snare' });
    await d.waitFor(() => /^snare/i.test(document.querySelector('.tgf-kit-editor [data-testid=kit-editor-pad]')?.textContent ?? ''));
    await click(d, { selector: '.tgf-kit-editor button', text: 'Done' });
    expect(await count(d, '[aria-label="Kit editor"]')).toBe(0);

    await d.evaluate(() => {
      const select = document.querySelector('select[aria-label="MIDI kit"]') as HTMLSelectElement;
      select.value = 'custom';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await waitForText(d, '[data-testid=kit-name]', 'Custom kit');
    expect(await texts(d, '.tgf-tile-title')).toEqual(['Session default', 'Session default', 'Session default']);
    expect(await texts(d, '.tgf-tile-sub')).toEqual(['Session kit', 'Session kit', 'Session kit']);
    expect(await d.evaluate(() => localStorage.getItem('larder.thimblegroove.kit'))).toBe('custom');
    // The A/B switch goes back to the artist kit.
    await click(d, { selector: '.tgf-ab', text: 'B' });
    await waitForText(d, '[data-testid=kit-name]', 'Mae Okafor');
    expect(await d.evaluate(() => localStorage.getItem('larder.thimblegroove.kit'))).toBe('mae-okafor');
  });

  test('a file dragged over the workspace raises the drop veil; leaving the window lowers it', async () => {
    const d = browser();
    await openLoaded(d, false);
    await d.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(['x'], 'loop.wav', { type: 'audio/wav' }));
      document.querySelector('.tgf-lens-body')!.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: dt }));
    });
    await waitForSelector(d, '[data-testid=drop-veil]');
    expect(await text(d, '[data-testid=drop-veil]')).toBe('DROP A LOOP OR SONGa drum loop becomes MIDI · a whole song gets split into its sections');
    expect(await d.evaluate(() => getComputedStyle(document.querySelector('[data-testid=drop-veil]')!).pointerEvents)).toBe('none');
    await d.evaluate(() => window.dispatchEvent(new DragEvent('dragleave', { bubbles: true })));
    await d.waitFor(() => !document.querySelector('[data-testid=drop-veil]'));
  });
});

inEachEngine('the export', (browser) => {
  test('the export box offers every map and the three audio renders; each choice names the button and the file', async () => {
    const d = browser();
    await openLoaded(d, false);
    const groups = await d.evaluate(() =>
      Array.from(document.querySelectorAll('select[aria-label="Export map"] optgroup')).map((g) => [
        g.getAttribute('label'),
        Array.from(g.querySelectorAll('option')).map((o) => [o.value, o.textContent]),
      ]),
    );
    expect(groups).toEqual([
      ['MIDI / Groove', EXPORT_MAPS.map((m) => [m.id, m.label])],
      ['Audio', WAV_RENDER_OPTIONS.map((o) => [o.id, o.label])],
    ]);
    const name = await text(d, '[data-testid=export-name]');
    expect(name).toMatch(/^[a-z0-9_-]+-groove\.mid$/);
    const base = name!.replace(/-groove\.mid$/, '');
    for (const [id, button, file] of [
      ['agr', 'Export .agr', base + '-groove.agr'],
      ['bfd', 'Export .mid', base + '-groove-bfd.mid'],
      ['wav-loop', 'Export .wav', base + '-loop.wav'],
      ['wav-both', 'Export .wav', base + '-loop-plus-midi.wav'],
      ['gm', 'Export .mid', base + '-groove.mid'],
    ]) {
      await chooseExport(d, id);
      await waitForText(d, EXPORT_BUTTON, button, 60_000);
      expect(await text(d, '[data-testid=export-name]')).toBe(file);
      expect(await attr(d, EXPORT_BUTTON, 'disabled')).toBeNull();
    }
    expect(await attr(d, '.tgf-mapbox', 'title')).toBe(EXPORT_MAPS[0].hint);
  });

  test("the demo loop's export state holds a MIDI file, a groove file or a WAV render, and is empty while a render is on its way", async () => {
    const d = browser();
    await openLoaded(d, true);
    await chooseExport(d, 'gm');
    const midi = await exportStateEnding(d, '-groove.mid');
    expect(midi.filename).toBe(await text(d, '[data-testid=export-name]'));
    const parsed = parseMidi(midi.bytes);
    expect(parsed.header).toMatchObject({ format: 0, numTracks: 1, ticksPerBeat: 960 });
    const notes = parsed.tracks[0].filter((e) => e.type === 'noteOn') as { channel: number; noteNumber: number }[];
    expect(notes.length).toBeGreaterThan(8);
    expect(notes.every((n) => n.channel === 9)).toBe(true);
    expect(notes.some((n) => n.noteNumber === 36)).toBe(true);

    await chooseExport(d, 'agr');
    const agr = await exportStateEnding(d, '-groove.agr');
    const dir = mkdtempSync(join(tmpdir(), 'tg-export-'));
    try {
      const path = join(dir, 'export.agr');
      writeFileSync(path, agr.bytes);
      execFileSync('xmllint', ['--noout', path]);
      expect(Number(execFileSync('xmllint', ['--xpath', 'count(//MidiNoteEvent)', path]).toString())).toBeGreaterThan(8);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }

    const before = (await sent(d, ['exportState'])).length;
    await chooseExport(d, 'wav-loop');
    const loop = readWav((await exportStateEnding(d, '-loop.wav')).bytes);
    expect(loop.bits).toBe(16);
    expect(loop.samples.some((s) => Math.abs(s) > 1000)).toBe(true);
    // Between the groove file and the render, the slot was emptied, never filled with the old bytes.
    const between = (await sent(d, ['exportState'])).slice(before);
    expect(between[0]).toEqual({ type: 'exportState', filename: '', base64: '' });
    expect(between.filter((s) => s.base64 !== '').every((s) => s.filename.endsWith('-loop.wav'))).toBe(true);

    await chooseExport(d, 'wav-midi');
    const kit = readWav((await exportStateEnding(d, '-midi-kit.wav')).bytes);
    expect(kit).toMatchObject({ channels: 2, bits: 16, rate: loop.rate });
    expect(kit.samples.length / 2).toBe(loop.samples.length / loop.channels);
    // The kit is rendered to both sides alike, and it sounds.
    let same = true;
    let loud = 0;
    for (let i = 0; i < kit.samples.length; i += 2) {
      if (kit.samples[i] !== kit.samples[i + 1]) same = false;
      loud = Math.max(loud, Math.abs(kit.samples[i]));
    }
    expect(same).toBe(true);
    expect(loud).toBeGreaterThan(8000);
    // Loop and kit together: as long as the loop, in stereo, and neither the kit alone nor silence.
    await chooseExport(d, 'wav-both');
    const both = readWav((await exportStateEnding(d, '-loop-plus-midi.wav')).bytes);
    expect(both).toMatchObject({ channels: 2, bits: 16, rate: loop.rate });
    expect(both.samples.length).toBe(kit.samples.length);
    expect(both.samples.some((s, i) => s !== kit.samples[i])).toBe(true);
    expect(both.samples.some((s) => Math.abs(s) > 8000)).toBe(true);
    // Without a catalogue the default artist kit plays the Session Kit's samples.
    for (const file of SESSION_KIT) expect(server.requests.some((r) => r.endsWith('/' + file))).toBe(true);
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);

  test('the Export button hands the export to the native side; the saved notice names the folder it went to', async () => {
    const d = browser();
    await openLoaded(d, true);
    await chooseExport(d, 'gm');
    const state = await exportStateEnding(d, '-groove.mid');
    await click(d, EXPORT_BUTTON);
    await d.waitFor(() => ((window as any).__bridgeLog as { payload?: Sent }[]).some((e) => e.payload?.type === 'saveExport'));
    const [save] = await sent(d, ['saveExport']);
    expect(save).toEqual({ type: 'saveExport', filename: state.filename, base64: state.bytes.toString('base64') });

    await d.evaluate(() => (window as any).__fromNative('tgSaved', { ok: true, filename: 'beat.mid', path: '/home/ann/Music/Beats/beat.mid' }));
    await waitForText(d, '[data-testid=status]', 'saved to Beats › beat.mid');
    await d.evaluate(() => (window as any).__fromNative('tgSaved', { ok: true, filename: 'beat2.mid', path: '/home/ann/Downloads/beat2.mid' }));
    await waitForText(d, '[data-testid=status]', 'saved to Downloads › beat2.mid');
  });

  test('a save while a velocity drag is still held writes the dragged groove, and the export state catches up on release', async () => {
    const d = browser();
    await openLoaded(d, true);
    await chooseExport(d, 'gm');
    const before = await exportStateEnding(d, '-groove.mid');
    const dragged = await d.evaluate(() => {
      const hits = Array.from(document.querySelectorAll('.tgf-hit'));
      const hit = hits[Math.floor(hits.length / 2)];
      const area = hit.querySelector('.tgf-hit-area')!;
      const box = area.getBoundingClientRect();
      const v0 = Number(hit.getAttribute('data-velocity'));
      const dir = v0 >= 64 ? 1 : -1;
      const init = (dy: number) => ({ bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, pointerType: 'mouse', button: 0, buttons: 1, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2 + dir * dy });
      area.dispatchEvent(new PointerEvent('pointerdown', init(0)));
      window.dispatchEvent(new PointerEvent('pointermove', init(10)));
      window.dispatchEvent(new PointerEvent('pointermove', init(40)));
      return { id: hit.getAttribute('data-hit')!, v0 };
    });
    const hit = `.tgf-hit[data-hit="${dragged.id}"]`;
    await d.waitFor((a: { h: string; v: number }) => document.querySelector(a.h)?.getAttribute('data-velocity') !== String(a.v), { h: hit, v: dragged.v0 }, 10_000);
    // Still held: the Export button is pressed without a pointer.
    await d.evaluate((s: string) => (document.querySelector(s) as HTMLButtonElement).click(), EXPORT_BUTTON);
    await d.waitFor(() => ((window as any).__bridgeLog as { payload?: Sent }[]).some((e) => e.payload?.type === 'saveExport'));
    const [save] = await sent(d, ['saveExport']);
    expect(save.filename).toBe(before.filename);
    expect(save.base64).not.toBe(before.bytes.toString('base64'));

    await d.evaluate(() => window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1, isPrimary: true, pointerType: 'mouse', button: 0, buttons: 0 })));
    await d.waitFor(
      (b64: string) => {
        const states = ((window as any).__bridgeLog as { payload?: Sent }[]).filter((e) => e.payload?.type === 'exportState');
        return states[states.length - 1]?.payload?.base64 === b64;
      },
      save.base64,
      10_000,
    );
    expect(await pageErrors(d)).toEqual([]);
  });

  test('without a bridge the export is a download; the choice survives a reload and an unknown stored one reads as General MIDI', async () => {
    const d = browser();
    await openLoaded(d, false);
    await chooseExport(d, 'gm');
    const name = await text(d, '[data-testid=export-name]');
    expect(await d.download(() => click(d, EXPORT_BUTTON))).toBe(name);

    await chooseExport(d, 'ssd');
    await waitForText(d, '[data-testid=export-label]', 'SSD5');
    expect(await d.evaluate(() => localStorage.getItem('larder.thimblegroove.map'))).toBe('ssd');
    // Each opening may start on another demo loop, so the name is checked by its ending.
    await openLoaded(d, false);
    expect(await d.evaluate(() => (document.querySelector('select[aria-label="Export map"]') as HTMLSelectElement).value)).toBe('ssd');
    expect(await text(d, '[data-testid=export-label]')).toBe('SSD5');
    expect(await text(d, '[data-testid=export-name]')).toMatch(/^[a-z0-9_-]+-groove-ssd\.mid$/);

    await d.evaluate(() => localStorage.setItem('larder.thimblegroove.map', 'no-such-map'));
    await openLoaded(d, false);
    expect(await text(d, '[data-testid=export-label]')).toBe('General MIDI');
    expect(await text(d, '[data-testid=export-name]')).toMatch(/^[a-z0-9_-]+-groove\.mid$/);
    expect(await text(d, EXPORT_BUTTON)).toBe('Export .mid');
  });
});
