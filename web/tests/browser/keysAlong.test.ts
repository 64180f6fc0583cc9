// Keys played along with the groove in a rolling host, in both engines, against the stand-in
// host: the page's main thread is kept busy between a press and its handler, and the note is
// still written where the host's loop stood at the press, not where it stood when the page got
// round to it.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { FAKE_HOST_SCRIPT } from './fakeHost';
import { inEachEngine } from './engines';
import { click, pageErrors, waitForSelector, waitForText } from './page';
import { addedNotes, apart, hostLog, settle, waitForAdded } from './hostReadings';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  server.headScript = FAKE_BRIDGE_SCRIPT + FAKE_HOST_SCRIPT;
});

afterAll(async () => {
  await server?.close();
});

const PLAY = '.tgf-play';
const SNARE_KEY = '.tgf-key[data-voice=mid]';

inEachEngine('keys played along while the page is busy', (browser) => {
  test('a key pressed while the groove plays with Rec armed is written where the loop stood at the press, however long the page was busy before its handler ran', async () => {
    const d = browser();
    await d.open(server.url);
    await d.evaluate(() => (window as any).__fakeHost.reset());
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    await click(d, { selector: '.tgf-lens', text: 'Keys' });
    await waitForSelector(d, SNARE_KEY);
    await click(d, '.tgf-rec');
    await waitForText(d, '.tgf-rec', 'Rec armed');
    await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'uiState'), undefined, 30_000);

    // The host notes where its loop stood at each press; then the page's thread stays busy
    // for the time the scenario sets before the key's own handler gets the press.
    await d.evaluate(() => {
      const w = window as any;
      w.__fakeHost.watchKeys();
      w.__busyMs = 0;
      w.__busyUntil = [];
      document.addEventListener('pointerdown', (e) => {
        if (!(e.target as Element | null)?.closest?.('.tgf-key')) return;
        const end = performance.now() + w.__busyMs;
        while (performance.now() < end);
        w.__busyUntil.push(performance.timeOrigin + end);
      }, true);
    });

    await click(d, { selector: '.tgf-seg button', text: 'MIDI' });
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on', undefined, 30_000);
    const before = (await addedNotes(d)).length;

    const busy = [0, 150, 600, 1500];
    for (const [i, ms] of busy.entries()) {
      await d.evaluate((t: number) => ((window as any).__busyMs = t), ms);
      await settle(d, 500 + 173 * i);
      await click(d, SNARE_KEY);
      await waitForAdded(d, before + i + 1, 30_000);
    }

    const log = await hostLog(d);
    const presses = log.filter((e) => e.type === 'keyPress');
    const len = log.filter((e) => e.type === 'buffer').at(-1)!.len!;
    const written = (await addedNotes(d)).slice(before);
    const busyUntil: number[] = await d.evaluate(() => (window as any).__busyUntil);
    expect(written.length).toBe(busy.length);
    expect(presses.length).toBe(busy.length);
    // Each press came while the host's loop played, and each handler ran once the page was free.
    expect(presses.every((p) => p.pressPos !== null && p.pressPos !== undefined)).toBe(true);
    busy.forEach((ms, i) => expect(busyUntil[i] - presses[i].at).toBeGreaterThanOrEqual(ms - 1));
    const misses = written.map((n, i) => apart(n.timeSec, presses[i].pressPos!, len));
    expect(
      misses.every((m) => m <= 0.01),
      `written at ${written.map((n) => n.timeSec.toFixed(3)).join(', ')}; pressed at ${presses.map((p) => p.pressPos!.toFixed(3)).join(', ')} of a ${len.toFixed(3)} s loop`,
    ).toBe(true);

    await click(d, PLAY);
    expect(await pageErrors(d)).toEqual([]);
  }, 300_000);
});
