// The audition in both engines: Play with and without the native bridge, arming for the
// host's bar, Space, and listening to song sections.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { repeatedTake, requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { inEachEngine, type BrowserDriver } from './engines';
import { attr, click, pageErrors, waitForSelector } from './page';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
});

afterAll(async () => {
  await server?.close();
});

const PLAY = '.tgf-play';

interface PreviewEntry {
  type: string;
  offsetSec?: number;
  fromSec?: number;
  loopEndSec?: number;
  /** The base64 text holds a RIFF/WAVE file. */
  wav?: boolean;
}

/** The preview messages the page sent, summarised in the page (the WAV files are large). */
function previewLog(d: BrowserDriver): Promise<PreviewEntry[]> {
  return d.evaluate(() =>
    ((window as any).__bridgeLog as any[])
      .filter((e) => e.emit === 'tgToNative' && typeof e.payload?.type === 'string' && e.payload.type.startsWith('preview'))
      .map((e) => {
        const p = e.payload;
        const out: Record<string, unknown> = { type: p.type };
        for (const k of ['offsetSec', 'fromSec', 'loopEndSec']) if (k in p) out[k] = p[k];
        if ('base64' in p) out.wav = typeof p.base64 === 'string' && atob(p.base64.slice(0, 16)).startsWith('RIFF') && atob(p.base64.slice(0, 16)).slice(8, 12) === 'WAVE';
        return out as any;
      }),
  );
}

const previewTypes = async (d: BrowserDriver) => (await previewLog(d)).map((e) => e.type);

/** Waits until the idle page has handed the plug-in a loop (it mixes what Play would send). */
const handedOver = (d: BrowserDriver) =>
  d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'previewBuffer'), undefined, 30_000);

const bridgeLength = (d: BrowserDriver): Promise<number> => d.evaluate(() => (window as any).__bridgeLog.length);

const fromNative = (d: BrowserDriver, state: object) => d.evaluate((s: object) => (window as any).__fromNative('tgFromNative', s), state);

const NATIVE = { capturing: false, seconds: 0, hostBpm: 0, captureId: 0 };

const playhead = async (d: BrowserDriver) => Number((await attr(d, '[data-testid=playhead]', 'data-pos')) ?? NaN);

/** Waits until the playhead stands past `seconds`. */
const playheadPast = (d: BrowserDriver, seconds: number) =>
  d.waitFor((s: number) => Number(document.querySelector('[data-testid=playhead]')?.getAttribute('data-pos')) > s, seconds, 15_000);

async function openWith(d: BrowserDriver, bridge: boolean): Promise<void> {
  server.headScript = bridge ? FAKE_BRIDGE_SCRIPT : null;
  await d.open(server.url);
  await waitForSelector(d, '[data-testid=hit-count]', 90_000);
}

inEachEngine('the audition', (browser) => {
  test('Play sends the mixed loop and then plays it; the playhead runs; a second press stops it', async () => {
    const d = browser();
    await openWith(d, true);
    expect(await attr(d, PLAY, 'data-state')).toBe('idle');
    // The idle page sends the loop ahead; the press then only starts it.
    await handedOver(d);
    const before = (await previewLog(d)).length;
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on');
    const log = await previewLog(d);
    expect(before).toBe(1);
    expect(log.map((e) => e.type)).toEqual(['previewBuffer', 'previewPlay']);
    expect(log[0].wav).toBe(true);
    const duration = await d.evaluate(() => Number((document.querySelector("[data-testid=transients]") as HTMLElement | null)?.dataset.duration));
    expect(log[0].loopEndSec).toBeCloseTo(duration, 2);
    expect(log[1].offsetSec).toBe(0);
    expect(await attr(d, PLAY, 'aria-label')).toBe('Stop');
    expect(await attr(d, PLAY, 'title')).toBe('Stop (Space)');
    // the page's own graph runs unheard beside the native preview; the playhead follows its clock
    await playheadPast(d, 0.2);

    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'idle');
    expect(await previewTypes(d)).toEqual(['previewBuffer', 'previewPlay', 'previewStop']);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('with the host playing, Play arms the loop for the next bar; the playhead holds until the started event, then moves', async () => {
    const d = browser();
    await openWith(d, true);
    await fromNative(d, { ...NATIVE, hostBpm: 120, hostPlaying: true, previewArmed: false, previewPlaying: false });
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('title') === "Play (Space) — starts on the DAW's next bar");
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'wait');
    expect(await previewTypes(d)).toEqual(['previewBuffer', 'previewArm']);
    expect(await attr(d, PLAY, 'title')).toBe("Waiting for the DAW's next bar — press again to cancel");

    // The native side reports the arm, and a while later the bar line.
    await fromNative(d, { ...NATIVE, hostBpm: 120, hostPlaying: true, previewArmed: true, previewPlaying: false });
    await new Promise((r) => setTimeout(r, 600));
    expect(await playhead(d)).toBe(0);
    await fromNative(d, { ...NATIVE, hostBpm: 120, hostPlaying: true, previewArmed: false, previewPlaying: true });
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on');
    await playheadPast(d, 0.2);
    expect(await previewTypes(d)).toEqual(['previewBuffer', 'previewArm']);

    await click(d, PLAY);
    expect(await previewTypes(d)).toEqual(['previewBuffer', 'previewArm', 'previewStop']);
  });

  test('Space starts and stops the audition, except while typing in the tempo field', async () => {
    const d = browser();
    await openWith(d, true);
    await d.press('Space');
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on');
    await d.press('Space');
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'idle');
    expect(await previewTypes(d)).toEqual(['previewBuffer', 'previewPlay', 'previewStop']);

    // With the play button focused by its press, Space stops once; the button does not press itself again.
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on');
    await d.press('Space');
    await new Promise((r) => setTimeout(r, 400));
    expect(await attr(d, PLAY, 'data-state')).toBe('idle');
    // The plug-in still holds the loop: the second Play sends only its start.
    const types = ['previewBuffer', 'previewPlay', 'previewStop', 'previewPlay', 'previewStop'];
    expect(await previewTypes(d)).toEqual(types);

    await d.evaluate(() => (document.querySelector('[aria-label="Audition tempo"]') as HTMLInputElement).focus());
    await d.press('Space');
    await new Promise((r) => setTimeout(r, 300));
    expect(await attr(d, PLAY, 'data-state')).toBe('idle');
    expect(await previewTypes(d)).toEqual(types);
  });

  test('Click mixes the metronome into the next loop sent, Count-in sends a bar of clicks before Play; both switch off again', async () => {
    const d = browser();
    await openWith(d, true);
    await click(d, { selector: '.tgf-lens', text: 'Keys' });
    const CLICK = { selector: '.tgf-click-seg button', text: 'Click' };
    const COUNT_IN = { selector: '.tgf-click-seg button', text: 'Count-in' };
    await waitForSelector(d, '.tgf-click-seg');
    const lit = () => d.evaluate(() => Array.from(document.querySelectorAll('.tgf-click-seg button')).map((b) => [b.textContent, b.getAttribute('data-on')]));
    expect(await lit()).toEqual([['Click', 'false'], ['Count-in', 'false']]);

    /**
     * One audition from Play to Stop: the preview messages the press sent, other than a loop, and a
     * fingerprint of the loop the plug-in holds at the first start message: the last loop sent before
     * it, by the press or by the idle page ahead of it.
     */
    const audition = async () => {
      const from = await bridgeLength(d);
      await click(d, PLAY);
      // With a count-in, Play follows the bar of clicks.
      await d.waitFor((n: number) => ((window as any).__bridgeLog as any[]).slice(n).some((e) => e.payload?.type === 'previewPlay'), from, 15_000);
      await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on');
      const sent = await d.evaluate((n: number) => {
        const all = ((window as any).__bridgeLog as any[]).map((e, i) => ({ i, e })).filter(({ e }) => e.emit === 'tgToNative' && String(e.payload?.type).startsWith('preview'));
        const pressed = all.filter(({ i }) => i >= n).map(({ e }) => e.payload);
        const startAt = all.find(({ i, e }) => i >= n && e.payload.type !== 'previewBuffer')?.i ?? Infinity;
        const held = all.filter(({ i, e }) => i < startAt && e.payload.type === 'previewBuffer').pop();
        const wav = String(held?.e.payload.base64 ?? '');
        let h = 5381;
        for (let i = 0; i < wav.length; i++) h = (h * 33 + wav.charCodeAt(i)) >>> 0;
        const types = pressed.map((p) => p.type as string);
        return { types: types.filter((t) => t !== 'previewBuffer'), loopsSent: types.filter((t) => t === 'previewBuffer').length, loopFirst: types.lastIndexOf('previewBuffer') <= 0, loop: wav.length + ':' + h };
      }, from);
      const playFill = await d.evaluate(() => getComputedStyle(document.querySelector('.tgf-play')!).backgroundColor);
      await click(d, PLAY);
      await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'idle');
      await d.waitFor((n: number) => ((window as any).__bridgeLog as any[]).slice(n).some((e) => e.payload?.type === 'previewStop'), from);
      // A press sends the loop at most once, and first.
      expect(sent.loopsSent).toBeLessThanOrEqual(1);
      expect(sent.loopFirst).toBe(true);
      return { types: sent.types, loop: sent.loop, playFill };
    };

    const plain = await audition();
    expect(plain.types).toEqual(['previewPlay']);
    // A playing loop fills the play button with the accent.
    expect(plain.playFill).toBe('rgb(224, 164, 59)');

    await click(d, CLICK);
    expect(await lit()).toEqual([['Click', 'true'], ['Count-in', 'false']]);
    // The dim pair lights grey, not in the accent.
    expect(await d.evaluate(() => getComputedStyle(document.querySelector('.tgf-click-seg button[data-on=true]')!).backgroundColor)).toBe('rgb(32, 38, 50)');
    const clicked = await audition();
    expect(clicked.types).toEqual(['previewPlay']);
    expect(clicked.loop).not.toBe(plain.loop);

    await click(d, CLICK);
    await click(d, COUNT_IN);
    expect(await lit()).toEqual([['Click', 'false'], ['Count-in', 'true']]);
    const counted = await audition();
    expect(counted.types).toEqual(['previewShot', 'previewPlay']);
    expect(counted.loop).toBe(plain.loop);

    await click(d, COUNT_IN);
    expect(await lit()).toEqual([['Click', 'false'], ['Count-in', 'false']]);
    expect(await audition()).toEqual(plain);
    expect(await pageErrors(d)).toEqual([]);
  }, 120_000);

  test('without the bridge the loop plays through the page\'s own audio, whose clock runs with no sound card', async () => {
    const d = browser();
    await openWith(d, false);
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on');
    await playheadPast(d, 0.3);
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'idle');
    expect(await pageErrors(d)).toEqual([]);
  });

  test('a song section\'s listen button sends the section as a one-shot and lights up; a second press stops it', async () => {
    const d = browser();
    server.capture = repeatedTake('foundry-128-Fd3kR9wQ.wav', 6);
    try {
      await openWith(d, true);
      await fromNative(d, { ...NATIVE, hostBpm: 128, captureId: 7 });
      await d.waitFor(() => document.querySelector('[data-testid=source] strong')?.textContent?.startsWith('DAW capture 7'), undefined, 90_000);
      // The auto-loop is analysed off the page's thread: the re-cut buttons settle once it is shown.
      await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])', 90_000);
      await click(d, { selector: 'button', text: 'Full' });
      await waitForSelector(d, '[data-testid=song-overview]', 120_000);
      const listen = '[aria-label^="Listen to groove"]';
      await click(d, listen);
      await d.waitFor((s: string) => document.querySelector(s)?.getAttribute('data-on') === 'true', listen);
      // The idle page hands the plug-in each new loop ahead of a Play; the section goes apart, as a one-shot.
      const notLoop = (log: PreviewEntry[]) => log.filter((e) => e.type !== 'previewBuffer');
      expect(notLoop(await previewLog(d))).toEqual([{ type: 'previewShot', fromSec: 0, wav: true }]);
      await click(d, listen);
      await d.waitFor((s: string) => document.querySelector(s)?.getAttribute('data-on') === 'false', listen);
      expect(notLoop(await previewLog(d)).map((e) => e.type)).toEqual(['previewShot', 'previewStop']);
    } finally {
      server.capture = repeatedTake('foundry-128-Fd3kR9wQ.wav', 2);
    }
  }, 300_000);
});
