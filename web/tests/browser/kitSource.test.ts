// What the artist kits are said to play, in both engines: the ordinary page build with no
// catalogue behind its proxy (the artist kits then play the built-in Session Kit), and the same
// build behind a proxy that reaches the catalogue stub, whose one-shots hold the first artist's pack.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { startCatalogueStub, type CatalogueStub } from '../support/catalogueStub';
import { inEachEngine, type BrowserDriver } from './engines';
import { click, pageErrors, text, texts, waitForSelector, waitForText } from './page';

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
    expect(await pageErrors(d)).toEqual([]);
  }, 180_000);
});
