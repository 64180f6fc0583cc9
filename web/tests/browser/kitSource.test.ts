// What the artist kits are said to play, in both engines: the ordinary page build with no
// catalogue behind its proxy (the artist kits then play the built-in Session Kit), and the same
// build behind a proxy that reaches the catalogue stub, whose one-shots hold the first artist's pack.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { startCatalogueStub, type CatalogueStub } from '../support/catalogueStub';
import { inEachEngine, type BrowserDriver } from './engines';
import { click, count, pageErrors, text, texts, waitForSelector, waitForText } from './page';

let stub: CatalogueStub;
let withCatalogue: PageServer;
let without: PageServer;

beforeAll(async () => {
  requirePageBuild();
  stub = await startCatalogueStub();
  withCatalogue = await startPageServer({ catalogue: { apiBase: stub.apiBase, versionsAddress: stub.versionsAddress } });
  without = await startPageServer();
}, 120_000);

afterAll(async () => {
  await withCatalogue?.close();
  await without?.close();
  await stub?.close();
});

/** The kit picker's tooltip: the box around its select. */
const pickerTitle = (d: BrowserDriver) => d.evaluate(() => document.querySelector('select[aria-label="MIDI kit"]')?.parentElement?.getAttribute('title') ?? null);
const ARTIST_OPTIONS = 'select[aria-label="MIDI kit"] optgroup[label="Artist kits"] option';
const EDITOR = '[role=dialog][aria-label="Kit editor"]';

// Every tooltip and every list of artist kits the kit picker has shown, from the page's first moment.
const PICKER_RECORDER = `
  window.__picker = [];
  new MutationObserver(() => {
    const select = document.querySelector('select[aria-label="MIDI kit"]');
    if (!select) return;
    const seen = JSON.stringify({
      title: select.parentElement.getAttribute('title'),
      options: Array.from(select.querySelectorAll('optgroup[label="Artist kits"] option')).map((o) => o.textContent),
    });
    if (window.__picker[window.__picker.length - 1] !== seen) window.__picker.push(seen);
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
`;

interface PickerShown {
  title: string;
  options: string[];
}

const pickerHistory = async (d: BrowserDriver) => (await d.evaluate(() => (window as any).__picker as string[])).map((s) => JSON.parse(s) as PickerShown);

/** The page as a user meets it who chose the custom kit on an earlier day. */
async function openWithCustomKitStored(d: BrowserDriver, server: PageServer): Promise<void> {
  await d.open(server.url);
  await d.evaluate(() => {
    localStorage.clear();
    localStorage.setItem('larder.thimblegroove.kit', 'custom');
  });
  server.headScript = PICKER_RECORDER;
  try {
    await d.open(server.url);
    await waitForSelector(d, '.tgf-tile', 90_000);
  } finally {
    server.headScript = null;
  }
}

const LOOKING = 'Drum kit for the MIDI audition — looking for the Fennel Works packs…';
const NO_CATALOGUE = 'Drum kit for the MIDI audition — this build has no Larder catalogue, so the artist kits play the built-in Session Kit';
const FROM_PACKS = 'Drum kit for the MIDI audition — sampled from Fennel Works packs';
const PLAIN_ARTISTS = ['Mae Okafor', 'Tomas Reyes', 'Ilse Varga', 'Kofi Brandt', 'June Halloran'];

async function openOn(d: BrowserDriver, server: PageServer): Promise<void> {
  await d.open(server.url);
  await d.evaluate(() => localStorage.clear());
  await d.open(server.url);
  await waitForSelector(d, '.tgf-tile', 90_000);
}

inEachEngine('where the kit comes from', (browser) => {
  test('without a catalogue the picker, the tiles, the Kit lens and the KIT EDITOR say the artist kits play the Session Kit', async () => {
    const d = browser();
    await openOn(d, without);
    await waitForText(d, '.tgf-tile-title', 'Session Kit kick');
    expect(await pickerTitle(d)).toBe(
      'Drum kit for the MIDI audition — this build has no Larder catalogue, so the artist kits play the built-in Session Kit',
    );
    expect(await texts(d, ARTIST_OPTIONS)).toEqual([
      'Mae Okafor — Session Kit',
      'Tomas Reyes — Session Kit',
      'Ilse Varga — Session Kit',
      'Kofi Brandt — Session Kit',
      'June Halloran — Session Kit',
    ]);
    expect(await texts(d, '.tgf-tile-title')).toEqual(['Session Kit kick', 'Session Kit snare', 'Session Kit hat']);
    await click(d, { selector: '.tgf-lens', text: 'Kit' });
    expect(await text(d, '.tgf-kitbar-t')).toBe('Auditioning with the Session Kit — this build has no Larder catalogue for Mae Okafor’s samples');

    await click(d, { selector: '.tgf-tile-title', text: 'Session Kit snare' });
    await waitForSelector(d, EDITOR);
    await waitForText(d, EDITOR + ' .tgf-ke-hint', 'This build has no Larder catalogue — use Your samples for this pad.');
    // With no pack anywhere The Larder offers none to search, pick or fill from.
    expect(await count(d, EDITOR + ' select[aria-label="Pack"]')).toBe(0);
    expect(await count(d, EDITOR + ' input[aria-label="Search"]')).toBe(0);
    expect(await count(d, EDITOR + ' [role=group][aria-label="Category"]')).toBe(0);
    expect(await count(d, { selector: EDITOR + ' button', contains: 'from this pack' })).toBe(0);
    // Your own samples still have their folder, filters and fill.
    await click(d, { selector: EDITOR + ' .tgf-chip', text: 'Your samples' });
    await waitForSelector(d, EDITOR + ' select[aria-label="Folder"]');
    expect(await count(d, EDITOR + ' [role=group][aria-label="Category"]')).toBe(1);
    expect(await count(d, { selector: EDITOR + ' button', contains: 'from this folder' })).toBe(1);
    expect(await pageErrors(d)).toEqual([]);
  }, 180_000);

  test("with the artist's pack in the catalogue the same places name the artist's samples", async () => {
    const d = browser();
    await openOn(d, withCatalogue);
    // The catalogue has come once the artists without a pack in it are marked.
    await d.waitFor((s: string) => Array.from(document.querySelectorAll(s)).some((o) => o.textContent === 'Tomas Reyes — Session Kit'), ARTIST_OPTIONS, 30_000);
    expect(await texts(d, '.tgf-tile-title')).toEqual(['Mae Okafor kick', 'Mae Okafor snare', 'Mae Okafor hat']);
    expect(await texts(d, '.tgf-tile-sub')).toEqual(['Artist kit', 'Artist kit', 'Artist kit']);
    expect(await pickerTitle(d)).toBe('Drum kit for the MIDI audition — sampled from Fennel Works packs');
    // The other four artists have no pack in this catalogue.
    expect(await texts(d, ARTIST_OPTIONS)).toEqual([
      'Mae Okafor',
      'Tomas Reyes — Session Kit',
      'Ilse Varga — Session Kit',
      'Kofi Brandt — Session Kit',
      'June Halloran — Session Kit',
    ]);
    await click(d, { selector: '.tgf-lens', text: 'Kit' });
    expect(await text(d, '.tgf-kitbar-t')).toBe('Auditioning with Mae Okafor · edit any pad to make it yours');

    // The KIT EDITOR's Larder offers the catalogue's packs to pick and fill from.
    await click(d, { selector: '.tgf-tile-title', text: 'Mae Okafor snare' });
    await waitForSelector(d, EDITOR + ' [data-testid=browser-row]', 30_000);
    expect((await texts(d, EDITOR + ' select[aria-label="Pack"] option'))[0]).toBe('All packs');
    expect(await count(d, EDITOR + ' select[aria-label="Pack"] option')).toBeGreaterThan(1);
    expect(await count(d, { selector: EDITOR + ' button', contains: 'from this pack' })).toBe(1);
    expect(await pageErrors(d)).toEqual([]);
  }, 180_000);

  test('with the custom kit kept from an earlier day and no catalogue, the picker says from the start that the artist kits play the Session Kit', async () => {
    const d = browser();
    await openWithCustomKitStored(d, without);
    expect(await text(d, '[data-testid=kit-name]')).toBe('Custom kit');
    await d.waitFor((s: string) => Array.from(document.querySelectorAll(s)).every((o) => o.textContent?.endsWith(' — Session Kit')), ARTIST_OPTIONS, 30_000);
    expect(await pickerTitle(d)).toBe(NO_CATALOGUE);
    expect(await texts(d, ARTIST_OPTIONS)).toEqual(PLAIN_ARTISTS.map((a) => a + ' — Session Kit'));
    // Until the catalogue answered, the picker promised no packs.
    for (const shown of await pickerHistory(d)) {
      if (shown.title === NO_CATALOGUE) expect(shown.options).toEqual(PLAIN_ARTISTS.map((a) => a + ' — Session Kit'));
      else expect(shown).toEqual({ title: LOOKING, options: PLAIN_ARTISTS });
    }
    expect(await pageErrors(d)).toEqual([]);
  }, 180_000);

  test("with the custom kit kept from an earlier day and the artist's pack in the catalogue, the picker names what each artist kit plays", async () => {
    const d = browser();
    await openWithCustomKitStored(d, withCatalogue);
    expect(await text(d, '[data-testid=kit-name]')).toBe('Custom kit');
    await d.waitFor((s: string) => Array.from(document.querySelectorAll(s)).some((o) => o.textContent === 'Tomas Reyes — Session Kit'), ARTIST_OPTIONS, 30_000);
    expect(await pickerTitle(d)).toBe(FROM_PACKS);
    const marked = ['Mae Okafor', ...PLAIN_ARTISTS.slice(1).map((a) => a + ' — Session Kit')];
    expect(await texts(d, ARTIST_OPTIONS)).toEqual(marked);
    for (const shown of await pickerHistory(d)) {
      if (shown.title === FROM_PACKS) expect(shown.options).toEqual(marked);
      else expect(shown).toEqual({ title: LOOKING, options: PLAIN_ARTISTS });
    }
    expect(await pageErrors(d)).toEqual([]);
  }, 180_000);
});
