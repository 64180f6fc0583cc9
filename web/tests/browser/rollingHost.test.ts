// The audition inside a host whose transport rolls, in both engines, against a stand-in host
// that starts armed auditions on its own bar lines and reports its state every 100 ms: notes
// played along are written where the loop stood when they were played, a change while the
// groove plays hands the host a new loop and never stops or re-arms it, and a page loaded again
// while the host plays an audition ends with nothing playing after at most one press.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { FAKE_HOST_SCRIPT } from './fakeHost';
import { inEachEngine, type BrowserDriver } from './engines';
import { click, pageErrors, selectOption, waitForSelector, waitForText } from './page';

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
const MIDI_MODE = { selector: '.tgf-seg button', text: 'MIDI' };
const SNARE = 38;

interface HostEntry {
  type: string;
  at: number;
  pos: number | null;
  /** For a key: where the loop stood at the press's own time, a moment before the page got it. */
  pressPos?: number | null;
  len?: number;
}

/** The page with a host that has just begun to roll, and the first groove shown. */
async function openInRollingHost(d: BrowserDriver): Promise<void> {
  await d.open(server.url);
  await d.evaluate(() => (window as any).__fakeHost.reset());
  await d.open(server.url);
  await waitForSelector(d, '[data-testid=hit-count]', 90_000);
}

const hostLog = (d: BrowserDriver): Promise<HostEntry[]> => d.evaluate(() => (window as any).__fakeHost.log());
const hostPlaying = (d: BrowserDriver): Promise<boolean> => d.evaluate(() => (window as any).__fakeHost.playing());
const bridgeLength = (d: BrowserDriver): Promise<number> => d.evaluate(() => (window as any).__bridgeLog.length);
const settle = (d: BrowserDriver, ms: number) => d.evaluate((t: number) => new Promise((r) => setTimeout(r, t)), ms);
const playState = (d: BrowserDriver) => d.evaluate(() => document.querySelector('.tgf-play')?.getAttribute('data-state'));

/** The preview messages the page sent from log entry `from` on, by type. */
const previewTypes = (d: BrowserDriver, from: number): Promise<string[]> =>
  d.evaluate(
    (n: number) =>
      ((window as any).__bridgeLog as any[])
        .slice(n)
        .filter((e) => e.emit === 'tgToNative' && String(e.payload?.type).startsWith('preview'))
        .map((e) => e.payload.type as string),
    from,
  );

/** The notes the groove's last edit state adds, in the order they were added. */
const addedNotes = (d: BrowserDriver): Promise<{ id: number; timeSec: number }[]> =>
  d.evaluate(() => {
    const last = ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').at(-1);
    const added = last ? JSON.parse(last.payload.json).addedNotes : [];
    return (Array.isArray(added) ? added : Object.values(added ?? {})).slice().sort((a: any, b: any) => a.id - b.id);
  });

const waitForAdded = (d: BrowserDriver, n: number) =>
  d.waitFor(
    (want: number) => {
      const last = ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').at(-1);
      const added = last ? JSON.parse(last.payload.json).addedNotes : [];
      return (Array.isArray(added) ? added.length : Object.keys(added ?? {}).length) >= want;
    },
    n,
    15_000,
  );

/** Plays the groove ("MIDI") in the rolling host and waits for the host's bar to start it. */
async function playGroove(d: BrowserDriver): Promise<number> {
  await click(d, MIDI_MODE);
  const from = await bridgeLength(d);
  await click(d, PLAY);
  await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on', undefined, 30_000);
  expect((await hostLog(d)).some((e) => e.type === 'startedOnBar')).toBe(true);
  return from;
}

/** Rec armed in the Keys lens. */
async function armRec(d: BrowserDriver): Promise<void> {
  await click(d, { selector: '.tgf-lens', text: 'Keys' });
  await waitForSelector(d, '.tgf-key[data-voice=mid]');
  await click(d, '.tgf-rec');
  await waitForText(d, '.tgf-rec', 'Rec armed');
}

/** What the host did after its bar started the groove, besides taking new loops and hearing notes. */
async function sinceTheBar(d: BrowserDriver): Promise<string[]> {
  const log = await hostLog(d);
  const started = log.findIndex((e) => e.type === 'startedOnBar');
  return log.slice(started + 1).map((e) => e.type).filter((t) => !['buffer', 'midiIn', 'keyPress'].includes(t));
}

/** The shorter distance round a loop of `len` seconds between two places in it. */
const apart = (a: number, b: number, len: number) => {
  const d = Math.abs(a - b) % len;
  return Math.min(d, len - d);
};

inEachEngine('the audition in a rolling host', (browser) => {
  test('notes played along with Rec armed are written where the loop stood as they were played, and the groove plays on', async () => {
    const d = browser();
    await openInRollingHost(d);
    await armRec(d);
    await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'uiState'), undefined, 30_000);
    await d.evaluate(() => (window as any).__fakeHost.watchKeys());
    const from = await playGroove(d);
    const before = (await addedNotes(d)).length;

    // Three notes from the host's MIDI track 0.7 to 1.2 s apart, which reach the page up to 40 ms
    // after the plug-in sounded them, then a key of the Keys lens.
    for (const [gap, late] of [[700, 0], [1200, 40], [900, 25]]) {
      await settle(d, gap);
      await d.evaluate((a: number[]) => (window as any).__fakeHost.midiIn(a[0], 100, a[1]), [SNARE, late]);
    }
    await settle(d, 800);
    await click(d, '.tgf-key[data-voice=mid]');
    await waitForAdded(d, before + 4);

    const log = await hostLog(d);
    const played = log.filter((e) => e.type === 'midiIn' || e.type === 'keyPress');
    const len = log.filter((e) => e.type === 'buffer').at(-1)!.len!;
    const written = (await addedNotes(d)).slice(before);
    expect(written.length).toBe(4);
    expect(played.length).toBe(4);
    // A note played while the host's loop stood still (stopped, or armed again) was heard nowhere.
    // A note from the host is heard where the plug-in sounded it; a key, where it was pressed.
    const stood = played.map((e) => (e.type === 'keyPress' ? (e.pressPos ?? null) : e.pos));
    const where = stood.map((p) => (p === null ? 'silence' : p.toFixed(3)));
    const misses = written.map((n, i) => (stood[i] === null ? Infinity : apart(n.timeSec, stood[i]!, len)));
    expect(misses.every((m) => m <= 0.01), `written at ${written.map((n) => n.timeSec.toFixed(3)).join(', ')}; played at ${where.join(', ')}`).toBe(true);

    // The groove never stopped: after its one arm, only new loops went to the host.
    const sent = await previewTypes(d, from);
    expect(sent.filter((t) => t !== 'previewBuffer' && t !== 'previewShot')).toEqual(['previewArm']);
    expect(sent.filter((t) => t === 'previewBuffer').length).toBeGreaterThanOrEqual(4);
    expect(await sinceTheBar(d)).toEqual([]);
    expect(await hostPlaying(d)).toBe(true);
    await click(d, PLAY);
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);

  test('a kit change, the A/B switch and a note recorded while the groove plays each hand the host a new loop, and nothing stops or re-arms it', async () => {
    const d = browser();
    await openInRollingHost(d);
    await armRec(d);
    const from = await playGroove(d);

    /** What the page sends the host for a change: a new loop, and nothing that stops or starts it. */
    const aNewLoop = async (act: () => Promise<unknown>) => {
      const at = await bridgeLength(d);
      await act();
      await d.waitFor(
        (n: number) => ((window as any).__bridgeLog as any[]).slice(n).some((e) => ['previewBuffer', 'previewStop', 'previewArm', 'previewPlay'].includes(e.payload?.type)),
        at,
        15_000,
      );
      await settle(d, 600);
      expect(await previewTypes(d, at)).toEqual(['previewBuffer']);
      expect(await playState(d)).toBe('on');
    };
    await aNewLoop(() => selectOption(d, '[aria-label="MIDI kit"]', 'tomas-reyes'));
    await aNewLoop(() => click(d, { selector: '.tgf-ab', text: 'B' }));
    await aNewLoop(() => d.evaluate((n: number) => (window as any).__fakeHost.midiIn(n, 100), SNARE));

    expect((await previewTypes(d, from)).filter((t) => t !== 'previewBuffer')).toEqual(['previewArm']);
    expect(await sinceTheBar(d)).toEqual([]);
    const log = await hostLog(d);
    // Every loop the host was handed is as long as the first: its place in it stays good.
    const lengths = new Set(log.filter((e) => e.type === 'buffer').map((e) => e.len!.toFixed(6)));
    expect(lengths.size).toBe(1);
    expect(await hostPlaying(d)).toBe(true);
    await click(d, PLAY);
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);

  test('a page loaded again while the host plays its audition ends with nothing playing after at most one press, and the next press starts one audition', async () => {
    const d = browser();
    await openInRollingHost(d);
    await playGroove(d);
    expect(await hostPlaying(d)).toBe(true);

    // The plug-in window closed and opened: the host plays on, and a new page loads. Once it
    // hears of the host's audition, it either ends it or shows it playing, for a press to end.
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    await d.waitFor(
      () => !(window as any).__fakeHost.playing() || ['on', 'wait'].includes(document.querySelector('.tgf-play')?.getAttribute('data-state') ?? ''),
      undefined,
      30_000,
    );
    let presses = 0;
    if (await hostPlaying(d)) {
      await click(d, PLAY);
      presses++;
      await settle(d, 2500); // past the host's next bar
    }
    expect(await hostPlaying(d)).toBe(false);
    expect(presses).toBeLessThanOrEqual(1);
    expect(await playState(d)).toBe('idle');

    const from = await bridgeLength(d);
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on', undefined, 30_000);
    expect((await previewTypes(d, from)).filter((t) => t !== 'previewBuffer')).toEqual(['previewArm']);
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'idle');
    expect(await hostPlaying(d)).toBe(false);
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);
});
