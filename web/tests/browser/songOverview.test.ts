// A long take in both engines: the song overview maps it, a groove opens in the editor with
// its section bar, the takes wrap and the way back returns to the overview.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { FILL, GROOVE_A, GROOVE_B, renderSong, repeat } from '../engine/songSynth';
import { writeWav } from '../engine/wavFile';
import { inEachEngine, type BrowserDriver } from './engines';
import { IDLE_PROBE_SCRIPT, untilQuiet, workOverQuietSecond } from './idleProbe';
import { attr, click, count, dropFile, pageErrors, saveScreenshot, text, texts, value, waitForSelector, waitForText } from './page';

let server: PageServer;

// 32 bars of 2 s from 0.1 s, 65.1 s in all: A and B take turns, seven bars each and a fill, and B ends it with eight.
function longTake(): Buffer {
  const bars = [...repeat(7, GROOVE_A), FILL, ...repeat(7, GROOVE_B), FILL, ...repeat(7, GROOVE_A), FILL, ...repeat(8, GROOVE_B)];
  const song = renderSong(bars, 120, 0.1, 1);
  return Buffer.from(writeWav([song.getChannelData(0)], song.sampleRate, 'float32'));
}

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  // served as capture.wav, dropped on the page as a file of its own
  server.capture = longTake();
  server.headScript = null;
});

afterAll(async () => {
  await server?.close();
});

const BAR = '[data-testid=song-section-bar]';
const DETAIL = '[data-testid=song-part-detail]';

/** The aria-labels of the matches, in document order. */
const labels = (d: BrowserDriver, selector: string) => d.evaluate((s: string) => Array.from(document.querySelectorAll(s)).map((e) => e.getAttribute('aria-label')), selector);

/** Whether the section bar's button of this exact text is lit. */
const barButtonOn = (d: BrowserDriver, label: string) =>
  d.evaluate((l: string) => Array.from(document.querySelectorAll('[data-testid=song-section-bar] button')).find((b) => b.textContent?.trim() === l)?.getAttribute('data-on') ?? null, label);

interface Project {
  name: string;
  bpm: number;
  wav: string;
  uiState: string;
}

/**
 * What the host project holds once the page, after the first `from` bridge messages, has
 * handed it a whole source and then an edit state.
 */
async function projectAfter(d: BrowserDriver, from: number): Promise<Project> {
  const read = (n: number) => {
    const sent = ((window as any).__bridgeLog as any[]).slice(n).map((e) => e.payload).filter((p) => p && typeof p.type === 'string');
    let last = sent.length - 1;
    while (last >= 0 && sent[last].type !== 'sourceAudio' && sent[last].type !== 'sourceAudioEnd') last--;
    const state = last < 0 ? undefined : sent.slice(last).find((p) => p.type === 'uiState');
    if (!state) return null;
    const whole = sent[last].type === 'sourceAudio' ? sent[last] : null;
    const begin = whole ? -1 : sent.slice(0, last).map((p) => p.type).lastIndexOf('sourceAudioBegin');
    const head = whole ?? sent[begin];
    const wav = whole ? whole.wavBase64 : sent.slice(begin, last).filter((p) => p.type === 'sourceAudioChunk').map((p) => p.data).join('');
    return { name: head.name, bpm: head.bpm, wav, uiState: state.json };
  };
  await d.waitFor(read, from, 120_000);
  return (await d.evaluate(read, from))!;
}

const bridgeLogLength = (d: BrowserDriver) => d.evaluate(() => ((window as any).__bridgeLog as unknown[]).length);

/** A page loaded as the editor shows it once it reopens a project that holds `project`. */
async function reopen(d: BrowserDriver, project: Project): Promise<void> {
  server.restore = Buffer.from(project.wav, 'base64');
  const restore = { uiState: project.uiState, name: project.name, bpm: project.bpm, demo: false };
  server.headScript = FAKE_BRIDGE_SCRIPT + 'window.__fakeRestore = ' + JSON.stringify(restore) + ';';
  await d.open(server.url);
  await d.waitFor(() => document.querySelector('[data-testid=source]')?.getAttribute('data-load-id') === '500000', undefined, 60_000);
}

// Everything the workspace said while busy, and whether it marked what was shown as about to go.
function recordLoading(): void {
  const w = window as any;
  w.__loading = { texts: [] as string[], marked: false };
  new MutationObserver(() => {
    const t = document.querySelector('[data-testid=loading]')?.textContent;
    if (t && w.__loading.texts.at(-1) !== t) w.__loading.texts.push(t);
    if (document.querySelector('.tgf')?.getAttribute('data-loading') === 'true') w.__loading.marked = true;
  }).observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
}

inEachEngine('the song overview', (browser, engine) => {
  test('a long song picked in the editor says what is under way, step by step, and marks what it is about to replace', async () => {
    const d = browser();
    server.headScript = FAKE_BRIDGE_SCRIPT;
    try {
      await d.open(server.url);
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      await d.evaluate(recordLoading);
      // The editor's chooser: the user picks a long song, whose bytes the editor reads.
      await click(d, '.tgf-drop');
      await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'pickSamples'));
      await d.evaluate(() =>
        (window as any).__fromNative('tgSamplesPicked', { folders: [{ path: '/music', name: 'music', files: [{ path: '/music/long-take.wav', name: 'long-take', rel: 'long-take.wav' }] }] }),
      );
      await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'readSample'), undefined, 10_000);
      // While the editor reads, the workspace already says so and marks the old loop as going.
      await waitForText(d, '[data-testid=loading] span', 'Reading \u201clong-take.wav\u201d\u2026', 10_000);
      expect(await attr(d, '.tgf', 'data-loading')).toBe('true');
      const id = await d.evaluate(() => ((window as any).__bridgeLog as any[]).find((e) => e.payload?.type === 'readSample').payload.id as string);
      const base64 = server.capture.toString('base64');
      await d.evaluate((a: { id: string; base64: string }) => (window as any).__fromNative('tgSampleData', a), { id, base64 });
      await waitForSelector(d, '[data-testid=song-overview]', 120_000);
      const seen = await d.evaluate(() => (window as any).__loading as { texts: string[]; marked: boolean });
      expect(seen.marked).toBe(true);
      expect(seen.texts).toContain('Mapping the song: grooves, fills and sections\u2026');
      expect(seen.texts.indexOf('Reading \u201clong-take.wav\u201d\u2026')).toBeLessThan(seen.texts.indexOf('Mapping the song: grooves, fills and sections\u2026'));
      // Once the map is shown, nothing is marked any longer.
      expect(await attr(d, '.tgf', 'data-loading')).toBeNull();
      expect(await pageErrors(d)).toEqual([]);
    } finally {
      server.headScript = null;
    }
  }, 300_000);

  test('a project saved on the song map opens on the map again, also when the map was come back to from a part', async () => {
    const d = browser();
    server.headScript = FAKE_BRIDGE_SCRIPT;
    try {
      await d.open(server.url);
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      let from = await bridgeLogLength(d);
      await dropFile(d, 'long-take.wav', 'audio/wav', { url: 'capture.wav' });
      await waitForSelector(d, '[data-testid=song-overview]', 120_000);
      const onMap = await projectAfter(d, from);
      expect(onMap.name).toBe('long-take.wav');

      await reopen(d, onMap);
      await waitForSelector(d, '[data-testid=song-overview]', 120_000);
      expect(await count(d, '[data-testid=hit-count]')).toBe(0);

      // A groove opened hands the project its part; the way back hands it the whole song.
      await click(d, { selector: '[data-groove=A] button', text: 'Open in editor' });
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      from = await bridgeLogLength(d);
      await click(d, { selector: `${BAR} button`, contains: 'Song overview' });
      await waitForSelector(d, '[data-testid=song-overview]');
      const back = await projectAfter(d, from);
      const wav = Buffer.from(back.wav, 'base64');
      expect(wav.readUInt32LE(40) / wav.readUInt32LE(28)).toBeCloseTo(65.1, 1);

      await reopen(d, back);
      await waitForSelector(d, '[data-testid=song-overview]', 120_000);
      expect(await text(d, '[data-testid=song-summary]')).toBe('1:05 · 32 bars. Found 2 grooves and 3 fills. Pick one to open it in the editor.');
      expect(await pageErrors(d)).toEqual([]);
    } finally {
      server.headScript = null;
      server.restore = null;
    }
  }, 400_000);

  test('a long take is mapped; a groove opens with its section bar, its takes wrap and back returns to the map', async () => {
    const d = browser();
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    await dropFile(d, 'long-take.wav', 'audio/wav', { url: 'capture.wav' });
    await waitForSelector(d, '[data-testid=song-overview]', 120_000);

    expect(await text(d, '[data-testid=song-summary]')).toBe('1:05 · 32 bars. Found 2 grooves and 3 fills. Pick one to open it in the editor.');
    expect(await labels(d, '.tgf-song-seg')).toEqual([
      'Groove A · bar 1–7 · 0:00',
      'Fill · bar 8 · 0:14',
      'Groove B · bar 9–15 · 0:16',
      'Fill · bar 16 · 0:30',
      'Groove A · bar 17–23 · 0:32',
      'Fill · bar 24 · 0:46',
      'Groove B · bar 25–32 · 0:48',
    ]);
    // the first bar starts just after 0:00, so only 1:00 stands on the ruler, near the end
    expect(await texts(d, '.tgf-song-ruler span')).toEqual(['1:00']);
    expect(await text(d, '[data-groove=A]')).toContain('Heard at 0:00, 0:32');
    // each groove and each fill offers to be heard
    expect((await labels(d, '[aria-label^="Listen to"]')).sort()).toEqual([
      'Listen to groove A',
      'Listen to groove B',
      'Listen to the fill at bar 16',
      'Listen to the fill at bar 24',
      'Listen to the fill at bar 8',
    ]);

    // the strip selects: B lights its segment and its card, A goes dim
    await click(d, '.tgf-song-seg[aria-label^="Groove B"]');
    await d.waitFor(() => document.querySelector('[data-groove=B]')?.getAttribute('data-on') === 'true');
    expect(await attr(d, '[data-groove=A]', 'data-on')).toBe('false');
    expect(await labels(d, '.tgf-song-seg[data-on=true]')).toEqual(['Groove B · bar 9–15 · 0:16', 'Groove B · bar 25–32 · 0:48']);
    await click(d, '.tgf-song-seg[aria-label^="Fill · bar 16"]');
    await d.waitFor(() => document.querySelector('.tgf-song-fills')?.getAttribute('data-on') === 'true');
    await saveScreenshot(d, `song-overview-${engine}.png`);

    await click(d, { selector: '[data-groove=A] button', text: 'Open in editor' });
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    expect(await text(d, '[data-testid=song-part-name]')).toBe('Groove A');
    expect(await text(d, DETAIL)).toBe('bars 1–8 of 32 · 0:00');
    expect(await texts(d, `${BAR} [role=group] button`)).toEqual(['8 bars', '4 bars', '2 bars', '1 bar']);
    expect(await barButtonOn(d, '8 bars')).toBe('true');
    await saveScreenshot(d, `song-section-bar-${engine}.png`);

    await click(d, { selector: `${BAR} button`, contains: 'Next take (1/2)' });
    await waitForText(d, DETAIL, 'bars 17–24 of 32 · 0:32');
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    await click(d, { selector: `${BAR} button`, contains: 'Next take (2/2)' });
    await waitForText(d, DETAIL, 'bars 1–8 of 32 · 0:00');
    await click(d, { selector: `${BAR} button`, text: '2 bars' });
    await waitForText(d, DETAIL, 'bars 1–2 of 32 · 0:00');
    expect(await count(d, { selector: `${BAR} button`, contains: 'Next take (1/2)' })).toBe(1);

    await click(d, { selector: `${BAR} button`, contains: 'Song overview' });
    await waitForSelector(d, '[data-testid=song-overview]');
    // a fresh overview starts from the first groove again
    expect(await attr(d, '[data-groove=A]', 'data-on')).toBe('true');

    await click(d, 'button[title="open the fill at bar 16"]');
    await waitForSelector(d, BAR);
    expect(await text(d, '[data-testid=song-part-name]')).toBe('Fill');
    expect(await text(d, DETAIL)).toBe('bar 16 of 32 · 0:30');
    await click(d, { selector: `${BAR} button`, contains: 'Song overview' });
    await waitForSelector(d, '[data-testid=song-overview]');
    await click(d, { selector: 'button', contains: 'Open the whole song (32 bars)' });
    await waitForText(d, '[data-testid=song-part-name]', 'Whole song');
    expect(await text(d, DETAIL)).toBe('32 bars');
    expect(await count(d, `${BAR} .tgf-songbar-mini [data-in=true]`)).toBe(7);
    expect(await pageErrors(d)).toEqual([]);
  }, 300_000);
});

// What the header, the Groove card and the export box say, each time any of it changes.
function recordSaid(): void {
  const w = window as any;
  w.__said = [] as string[];
  const field = (s: string) => document.querySelector<HTMLInputElement>(s);
  new MutationObserver(() => {
    const said = JSON.stringify({
      loading: document.querySelector('[data-testid=loading] span')?.textContent ?? null,
      source: document.querySelector('[data-testid=source] .tgf-name')?.textContent ?? null,
      headerTempo: field('input[aria-label="Audition tempo"]')?.value ?? null,
      sourceTempo: field('input[aria-label="Source tempo"]')?.value ?? null,
      sourceTitle: document.querySelector('.tgf-srctitle')?.textContent ?? null,
      kind: document.querySelector('.tgf-groove .tgf-badge')?.textContent ?? null,
    });
    if (w.__said[w.__said.length - 1] !== said) w.__said.push(said);
  }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
}

const EXPORT_BUTTON = 'button[data-tour=export]';

inEachEngine('a second song', (browser) => {
  test('while a second song loads, the header and the Groove card name it and show no tempo it has not found; the export box says why it has nothing', async () => {
    const d = browser();
    server.headScript = FAKE_BRIDGE_SCRIPT;
    try {
      await d.open(server.url);
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      await dropFile(d, 'long-take.wav', 'audio/wav', { url: 'capture.wav' });
      await waitForSelector(d, '[data-testid=song-overview]', 120_000);
      // The map holds no groove to export until a part of it is opened, as the drag bar says too.
      const onMap = 'Open a groove, a fill or the whole song in the editor to export it';
      expect(await attr(d, EXPORT_BUTTON, 'disabled')).not.toBeNull();
      expect(await attr(d, EXPORT_BUTTON, 'title')).toBe(onMap);
      expect(await text(d, '[data-testid=export-name]')).toBe(onMap);
      const sentExport = await d.evaluate(() => ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'exportState').at(-1)?.payload);
      expect(sentExport).toMatchObject({ filename: '', base64: '' });

      await d.evaluate(recordSaid);
      await dropFile(d, 'second-take.wav', 'audio/wav', { url: 'capture.wav' });
      await waitForSelector(d, '[data-testid=song-overview]', 120_000);
      await waitForText(d, '[data-testid=source] .tgf-name', 'second-take.wav');
      const said = (await d.evaluate(() => (window as any).__said as string[])).map((s) => JSON.parse(s));
      const loading = said.filter((s) => s.loading !== null && !s.loading.startsWith('Mapping'));
      // The decode and the tempo search were seen, and all the while nothing spoke of the first song or of a tempo not yet found.
      expect(loading.some((s) => s.loading === 'Decoding \u201csecond-take.wav\u201d\u2026')).toBe(true);
      for (const s of loading) {
        expect(s).toMatchObject({ source: 'second-take.wav', headerTempo: '\u2014', sourceTempo: '', sourceTitle: 'second-take.wav', kind: null });
      }
      expect(said.some((s) => s.source === 'long-take.wav' || s.sourceTitle === 'long-take.wav')).toBe(false);
      // Mapped, it says what it found.
      expect(await value(d, 'input[aria-label="Audition tempo"]')).toBe('120.0');
      expect(await value(d, 'input[aria-label="Source tempo"]')).toBe('120');
      expect(await text(d, '.tgf-groove .tgf-badge')).toBe('Song');
      expect(await attr(d, EXPORT_BUTTON, 'title')).toBe(onMap);

      // A part opened has a groove, and the box names its file again.
      await click(d, { selector: '[data-groove=A] button', text: 'Open in editor' });
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      await d.waitFor((s: string) => document.querySelector(s)?.hasAttribute('disabled') === false, EXPORT_BUTTON, 60_000);
      expect(await text(d, '[data-testid=export-name]')).toBe('second-take-groove.mid');
      expect(await pageErrors(d)).toEqual([]);
    } finally {
      server.headScript = null;
    }
  }, 400_000);
});

inEachEngine('an idle song map', (browser) => {
  test('a song map on show asks for no animation frame, sets no timer, runs no animation and draws nothing anew', async () => {
    const d = browser();
    server.headScript = FAKE_BRIDGE_SCRIPT + IDLE_PROBE_SCRIPT;
    try {
      await d.open(server.url);
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      await dropFile(d, 'long-take.wav', 'audio/wav', { url: 'capture.wav' });
      await waitForSelector(d, '[data-testid=song-overview]', 120_000);
      // The pointer rests off every view that answers a hover.
      await d.pointer([{ type: 'move', x: 1, y: 1 }]);
      const idle = { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, previewPlaying: false, previewArmed: false, hostPlaying: false, version: '0.1.43' };
      await d.evaluate((s) => (window as any).__fromNative('tgFromNative', s), idle);
      await untilQuiet(d);
      expect(await workOverQuietSecond(d, idle)).toEqual({ commits: 0, frames: 0, timers: 0, animations: 0 });

      // A groove listened to and ended by the plug-in leaves the map as quiet as before.
      await click(d, '[aria-label="Listen to groove A"]');
      await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'previewShot'), undefined, 60_000);
      for (const playing of [true, true, true, false]) {
        await d.evaluate((s) => (window as any).__fromNative('tgFromNative', s), { ...idle, previewPlaying: playing });
        await new Promise((r) => setTimeout(r, 100));
      }
      await untilQuiet(d);
      expect(await workOverQuietSecond(d, idle)).toEqual({ commits: 0, frames: 0, timers: 0, animations: 0 });
      expect(await pageErrors(d)).toEqual([]);
    } finally {
      server.headScript = null;
    }
  }, 300_000);
});
