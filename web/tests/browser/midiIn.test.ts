// MIDI input in both engines, against the fake bridge: a note from the native side lights
// its key, and with Rec armed and the audition playing it records into the groove as one
// undo step.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { inEachEngine, type BrowserDriver } from './engines';
import { click, fromNative, pageErrors, toNative, waitForSelector, waitForText } from './page';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  server.headScript = FAKE_BRIDGE_SCRIPT;
});

afterAll(async () => {
  await server?.close();
});

const PLAY = '.tgf-play';
const SNARE_KEY = '.tgf-key[data-voice=mid]';

/** How many notes the groove's last edit state sent to the project adds; -1 before any. */
const addedCount = (d: BrowserDriver) =>
  d.evaluate(() => {
    const last = ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').at(-1);
    if (!last) return -1;
    const added = JSON.parse(last.payload.json).addedNotes;
    return Array.isArray(added) ? added.length : Object.keys(added ?? {}).length;
  });

const waitForAdded = (d: BrowserDriver, n: number) =>
  d.waitFor(
    (want: number) => {
      const last = ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').at(-1);
      if (!last) return false;
      const added = JSON.parse(last.payload.json).addedNotes;
      return (Array.isArray(added) ? added.length : Object.keys(added ?? {}).length) === want;
    },
    n,
    15_000,
  );

const settle = (d: BrowserDriver, ms: number) => d.evaluate((t: number) => new Promise((r) => setTimeout(r, t)), ms);

inEachEngine('MIDI input', (browser) => {
  test('a native note lights its key; with Rec armed and the loop playing it is recorded, and Ctrl+Z takes it out', async () => {
    const d = browser();
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    await click(d, { selector: '.tgf-lens', text: 'Keys' });
    await waitForSelector(d, SNARE_KEY);

    // The device report makes the native route ready: the page hands over its MIDI settings.
    await fromNative(d, 'tgMidiDevices', { names: ['Pad controller'], host: false });
    await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'kitMidi'));
    expect((await toNative(d, 'kitMidi')).at(-1)).toMatchObject({ on: true, velCurve: 1 });
    // ...and, a moment later, the kit: cleared first, then a WAV per note.
    await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'kitSample' && e.payload.note === 38), undefined, 30_000);
    const kitTypes = (await toNative(d)).map((m) => m.type).filter((ty) => ty === 'kitClear' || ty === 'kitSample');
    expect(kitTypes[0]).toBe('kitClear');
    const samples = await toNative<{ note: number; base64: string; group: number }>(d, 'kitSample');
    expect(samples.find((m) => m.note === 42)?.group).toBe(1);
    expect(samples.find((m) => m.note === 38)?.group).toBe(0);
    expect(samples.every((m) => atob(m.base64.slice(0, 16)).startsWith('RIFF'))).toBe(true);

    await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'uiState'), undefined, 30_000);
    await settle(d, 300);
    const before = await addedCount(d);
    // The key stays lit only briefly: the page itself notes that it lit.
    await d.evaluate((sel: string) => {
      const w = window as any;
      w.__snareLit = false;
      new MutationObserver(() => {
        if (document.querySelector(sel + '[data-lit=true]')) w.__snareLit = true;
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-lit'], childList: true });
    }, SNARE_KEY);
    await fromNative(d, 'tgMidiIn', { note: 38, velocity: 100, played: true });
    await d.waitFor(() => (window as any).__snareLit === true, undefined, 5_000);
    // Not armed: the note only plays.
    await settle(d, 300);
    expect(await addedCount(d)).toBe(before);

    await click(d, '.tgf-rec');
    await waitForText(d, '.tgf-rec', 'Rec armed');
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on');

    // A note that is no whole number in range never reaches the groove.
    await d.evaluate(() => window.dispatchEvent(new CustomEvent('tg-midi-in', { detail: { note: 38.5, velocity: 100, played: true } })));
    await settle(d, 300);
    expect(await addedCount(d)).toBe(before);

    await fromNative(d, 'tgMidiIn', { note: 38, velocity: 100, played: true });
    await waitForAdded(d, before + 1);

    await click(d, PLAY);
    await d.press('Control+z');
    await waitForAdded(d, before);
    expect(await pageErrors(d)).toEqual([]);
  }, 180_000);
});
