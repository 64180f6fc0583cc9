// The audition inside a host, in both engines, against a stand-in host that starts armed
// auditions on its own bar lines (or at once while its transport stands still) and reports its
// state every 100 ms: notes played along are written where the loop stood when they were
// played, a change while the groove plays hands the host a new loop and never stops or re-arms
// it, a mode, a tempo or a start marker while it plays never leaves the host silent, a song
// section heard leaves page and host agreeing on what plays, and a page loaded again while the
// host plays an audition ends with nothing playing after at most one press.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { FAKE_HOST_SCRIPT } from './fakeHost';
import { inEachEngine, type BrowserDriver } from './engines';
import { FILL, GROOVE_A, GROOVE_B, renderSong, repeat } from '../engine/songSynth';
import { writeWav } from '../engine/wavFile';
import { click, dropFile, pageErrors, selectOption, waitForSelector, waitForText } from './page';
import { addedNotes, apart, hostLog, settle, waitForAdded } from './hostReadings';

let server: PageServer;

// 32 bars of 2 s from 0.1 s: A and B take turns, seven bars each and a fill, and B ends it with eight.
function longTake(): Buffer {
  const bars = [...repeat(7, GROOVE_A), FILL, ...repeat(7, GROOVE_B), FILL, ...repeat(7, GROOVE_A), FILL, ...repeat(8, GROOVE_B)];
  const song = renderSong(bars, 120, 0.1, 1);
  return Buffer.from(writeWav([song.getChannelData(0)], song.sampleRate, 'float32'));
}

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  server.headScript = FAKE_BRIDGE_SCRIPT + FAKE_HOST_SCRIPT;
  // served as capture.wav, dropped on the page as a file of its own
  server.capture = longTake();
});

afterAll(async () => {
  await server?.close();
});

const PLAY = '.tgf-play';
const MIDI_MODE = { selector: '.tgf-seg button', text: 'MIDI' };
const BOTH_MODE = { selector: '.tgf-seg button', text: 'Both' };
const AUDITION_TEMPO = '[aria-label="Audition tempo"]';
/**
 * A real click on empty space in the Transients view, near the middle of the loop (where a
 * click sets the start marker): the first point, outwards from the middle, that no hit covers.
 */
async function clickEmptyTransients(d: BrowserDriver): Promise<void> {
  const at = await d.evaluate(() => {
    const bg = document.querySelector('.tgf-trans-bg')!;
    const zoom = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')) || 1;
    const probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;left:0;top:0;width:100px;height:1px;visibility:hidden';
    (document.getElementById('root') ?? document.body).appendChild(probe);
    const k = (100 * zoom) / probe.getBoundingClientRect().width;
    probe.remove();
    const r = bg.getBoundingClientRect();
    for (let step = 0; step < 200; step++) {
      const dx = (step % 2 === 0 ? 1 : -1) * Math.ceil(step / 2) * 2;
      for (const fy of [0.5, 0.25, 0.75, 0.1, 0.9]) {
        // Pointer pixels, in which the page also answers what lies under a point.
        const x = Math.round((r.left + r.width / 2 + dx) * k);
        const y = Math.round((r.top + r.height * fy) * k);
        if (document.elementFromPoint(x, y) === bg) return { x, y };
      }
    }
    return null;
  });
  expect(at, 'no empty space in the Transients view').not.toBeNull();
  await d.pointer([{ type: 'move', x: at!.x, y: at!.y }, { type: 'down' }, { type: 'up' }]);
}
const SNARE = 38;

/** The page with a host that has just begun to roll, and the first groove shown. */
async function openInRollingHost(d: BrowserDriver): Promise<void> {
  await d.open(server.url);
  await d.evaluate(() => (window as any).__fakeHost.reset());
  await d.open(server.url);
  await waitForSelector(d, '[data-testid=hit-count]', 90_000);
}

const hostPlaying = (d: BrowserDriver): Promise<boolean> => d.evaluate(() => (window as any).__fakeHost.playing());
const bridgeLength = (d: BrowserDriver): Promise<number> => d.evaluate(() => (window as any).__bridgeLog.length);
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

/** What the host did after its bar started the groove, besides taking new loops, playing one-shots and hearing notes. */
async function sinceTheBar(d: BrowserDriver): Promise<string[]> {
  const log = await hostLog(d);
  const started = log.findIndex((e) => e.type === 'startedOnBar');
  return log.slice(started + 1).map((e) => e.type).filter((t) => !['buffer', 'shot', 'midiIn', 'keyPress'].includes(t));
}

const hostNow = (d: BrowserDriver): Promise<number> => d.evaluate(() => (window as any).__fakeHost.now());
const hostQuietMs = (d: BrowserDriver, from: number): Promise<number> => d.evaluate((t: number) => (window as any).__fakeHost.quietMs(t), from);
const hostEntries = async (d: BrowserDriver, type: string): Promise<number> => (await hostLog(d)).filter((e) => e.type === type).length;

/** Waits until the host has logged one more entry of `type` than `before` (the event the step leads to). */
async function hostDid(d: BrowserDriver, type: string, before: number): Promise<void> {
  await d.waitFor(
    (a: { type: string; before: number }) => ((window as any).__fakeHost.log() as { type: string }[]).filter((e) => e.type === a.type).length > a.before,
    { type, before },
    30_000,
  );
}

/**
 * A mode switch, an audition tempo 5 BPM up and a start marker in the middle of the loop, each
 * while the groove plays; `starts` is what the host logs when the new start begins (on the bar,
 * or at once). Each step is waited out to that start, and then must have sent the host no stop
 * and left it silent for no time at all; the play button stays on throughout.
 */
async function changeWhilePlaying(d: BrowserDriver, starts: { mode: string; tempo: string; marker: string }): Promise<void> {
  const steps: [keyof typeof starts, () => Promise<unknown>][] = [
    ['mode', () => click(d, BOTH_MODE)],
    ['tempo', async () => (await click(d, AUDITION_TEMPO), d.press('Shift+ArrowUp'))],
    ['marker', () => clickEmptyTransients(d)],
  ];
  for (const [what, act] of steps) {
    const before = await hostEntries(d, starts[what]);
    const sentFrom = await bridgeLength(d);
    const since = await hostNow(d);
    await act();
    const shown = await playState(d);
    await hostDid(d, starts[what], before);
    const heard = { stops: (await previewTypes(d, sentFrom)).filter((t) => t === 'previewStop').length, quietMs: Math.round(await hostQuietMs(d, since)) };
    expect({ what, ...heard, shown, after: await playState(d) }).toEqual({ what, stops: 0, quietMs: 0, shown: 'on', after: 'on' });
  }
}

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
    await waitForAdded(d, before + 4, 15_000);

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

  test('a mode switch, a tempo change and a start marker while the groove plays never stop it: the host plays on to its bar, or goes on at once, and is never silent', async () => {
    const d = browser();
    await openInRollingHost(d);
    const from = await playGroove(d);
    const since = await hostNow(d);

    // A new mode and the marker start on the host's next bar, with the groove playing up to it;
    // a new tempo goes on at once from where the groove stands.
    await changeWhilePlaying(d, { mode: 'startedOnBar', tempo: 'play', marker: 'startedOnBar' });

    const sent = await previewTypes(d, from);
    expect(sent).not.toContain('previewStop');
    expect(sent.filter((t) => t === 'previewArm').length).toBe(3);
    expect(await hostQuietMs(d, since)).toBe(0);
    expect(await hostPlaying(d)).toBe(true);
    await click(d, PLAY);
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);

  test('with the host\u2019s transport standing still, as in the standalone program, a mode switch, a tempo change and a start marker go on at once, with no stop and no silence', async () => {
    const d = browser();
    await openInRollingHost(d);
    await d.evaluate(() => (window as any).__fakeHost.setRolling(false));
    // The page hears that the host stands still with its next state push.
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('title') === 'Play (Space)', undefined, 10_000);
    await click(d, MIDI_MODE);
    const from = await bridgeLength(d);
    await click(d, PLAY);
    await d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on', undefined, 30_000);
    await hostDid(d, 'play', 0);
    const since = await hostNow(d);

    await changeWhilePlaying(d, { mode: 'play', tempo: 'play', marker: 'play' });

    const sent = await previewTypes(d, from);
    expect(sent).not.toContain('previewStop');
    expect(sent).not.toContain('previewArm');
    expect(await hostQuietMs(d, since)).toBe(0);
    expect(await hostPlaying(d)).toBe(true);
    await click(d, PLAY);
    await d.waitFor(() => !(window as any).__fakeHost.playing(), undefined, 10_000);
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);

  test('a song section heard and the groove never sound together, and page and host agree on what plays at every step', async () => {
    const d = browser();
    await openInRollingHost(d);
    await dropFile(d, 'long-take.wav', 'audio/wav', { url: 'capture.wav' });
    await waitForSelector(d, '[data-testid=song-overview]', 120_000);

    /** Waits until page and host say the same: what the play button and the listen buttons show, and what the host sounds. */
    const agree = async (want: { play: string; listening: boolean; loop: boolean; shot: boolean }) => {
      const said = () =>
        d.evaluate(() => ({
          play: document.querySelector('.tgf-play')?.getAttribute('data-state') ?? 'missing',
          listening: !!document.querySelector('.tgf-song-listen[data-on=true]'),
          ...((window as any).__fakeHost.sounds() as { loop: boolean; shot: boolean }),
        }));
      await d
        .waitFor(
          (w: typeof want) => {
            const page = {
              play: document.querySelector('.tgf-play')?.getAttribute('data-state') ?? 'missing',
              listening: !!document.querySelector('.tgf-song-listen[data-on=true]'),
            };
            const host = (window as any).__fakeHost.sounds();
            return page.play === w.play && page.listening === w.listening && host.loop === w.loop && host.shot === w.shot;
          },
          want,
          30_000,
        )
        .catch(async () => expect(await said()).toEqual(want));
    };

    await click(d, '[aria-label="Listen to groove A"]');
    await agree({ play: 'idle', listening: true, loop: false, shot: true });

    // A part opened while its section plays: the section stops, and the groove starts on the bar.
    await click(d, { selector: 'button', text: 'Open in editor' });
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    await agree({ play: 'idle', listening: false, loop: false, shot: false });
    await click(d, PLAY);
    await agree({ play: 'on', listening: false, loop: true, shot: false });

    // Back on the map the groove stops; a section heard, then stopped, leaves nothing playing.
    await click(d, { selector: '[data-testid=song-section-bar] button', contains: 'Song overview' });
    await waitForSelector(d, '[data-testid=song-overview]', 30_000);
    await agree({ play: 'idle', listening: false, loop: false, shot: false });
    await click(d, '[aria-label="Listen to groove B"]');
    await agree({ play: 'idle', listening: true, loop: false, shot: true });
    await click(d, '[aria-label="Listen to groove B"]');
    await agree({ play: 'idle', listening: false, loop: false, shot: false });
    expect(await pageErrors(d)).toEqual([]);
  }, 300_000);
});
