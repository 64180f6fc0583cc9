// The built page's root in both engines: the bridge handshake, the first loop, capture
// import, starter loops from the catalogue, and the page on its own without a bridge.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { demoRequests, requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { DEMO_LOOPS } from '../../src/shell/loopList';
import { EXPECTED_BOOT_LOG, FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { inEachEngine, type BrowserDriver } from './engines';
import { IDLE_PROBE_SCRIPT, untilQuiet, workOverQuietSecond } from './idleProbe';
import { attr, click, count, fill, pageErrors, text, uiScale, value, waitForSelector, waitForText } from './page';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
});

afterAll(async () => {
  await server?.close();
});

const SOURCE = '[data-testid=source] strong';

async function open(d: BrowserDriver, withBridge: boolean): Promise<void> {
  server.requests.length = 0;
  server.headScript = withBridge ? FAKE_BRIDGE_SCRIPT : null;
  await d.open(server.url);
  await waitForSelector(d, SOURCE, 60_000);
  expect(await pageErrors(d)).toEqual([]);
}

inEachEngine('the built page', (browser) => {
  test('with the bridge: listeners, then ready, then a demo loop; shim members reach the bridge', async () => {
    const d = browser();
    await open(d, true);
    const log = await d.evaluate(() => (window as any).__bridgeLog as unknown[]);
    expect(log.slice(0, EXPECTED_BOOT_LOG.length)).toEqual(EXPECTED_BOOT_LOG);
    expect(demoRequests(server)).toHaveLength(1);
    expect(server.requests).toContain('/larderapi/plugin/starterloops');
    expect(DEMO_LOOPS.map((l) => l.name)).toContain(await text(d, SOURCE));
    expect(await text(d, '[data-testid=loop-tag]')).toBe('Starter');
    // The loop's analysis answers later and hands its export to the bridge: the calls below come after it.
    await d.waitFor(() => (window as any).__bridgeLog.some((e: any) => e.payload?.type === 'exportState'), undefined, 60_000);

    // Each call and its reading in one turn of the page: the idle page may hand the plug-in a loop at any time.
    const sentBy = (call: string) =>
      d.evaluate((c: string) => {
        const w = window as any;
        if (c === 'play') w.larderDesktop.preview.play({ offsetSec: 0.25 });
        else w.larderDesktop.kit.clear();
        return w.__bridgeLog.at(-1);
      }, call);
    expect(await sentBy('play')).toEqual({ emit: 'tgToNative', payload: { type: 'previewPlay', offsetSec: 0.25 } });
    expect(await sentBy('clear')).toEqual({ emit: 'tgToNative', payload: { type: 'kitClear' } });
  }, 150_000);

  test('a native state with a new capture id imports that capture exactly once, decoded by the engine itself', async () => {
    const d = browser();
    await open(d, true);
    const state = { capturing: false, seconds: 0, hostBpm: 128, captureId: 1 };
    await d.evaluate((s) => {
      (window as any).__fromNative('tgFromNative', s);
      (window as any).__fromNative('tgFromNative', s);
    }, state);
    // Decoding and the loop finder take a while on a busy machine.
    await d.waitFor(() => document.querySelector('[data-testid=source]')?.textContent?.includes('DAW capture 1'), undefined, 90_000);
    // Two passes of a 4-bar loop: the loop finder cuts a repeating stretch out of it.
    expect(await text(d, SOURCE)).toMatch(/^DAW capture 1 · auto-loop [248] bars$/);
    await d.evaluate((s) => (window as any).__fromNative('tgFromNative', s), { ...state, hostBpm: 127 });
    await new Promise((r) => setTimeout(r, 300));
    expect(server.requests.filter((r) => r.startsWith('/capture.wav'))).toEqual(['/capture.wav?id=1']);
    expect(await text(d, '[data-testid=loop-tag]')).toBe('DAW');

    // The auto-loop is analysed off the page's thread: the re-cut buttons settle once it is shown.
    await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])', 90_000);
    await click(d, { selector: 'button', text: 'Full' });
    await waitForText(d, SOURCE, 'DAW capture 1 (full take)');
    expect(await attr(d, '[data-testid=source]', 'data-load-id')).toBe('1.1');
    expect(server.requests.filter((r) => r.startsWith('/capture.wav'))).toHaveLength(1);

    // The chosen cut is lit as every segmented control marks its choice; the capture lamp is 8 px.
    expect(await d.evaluate(() => Array.from(document.querySelectorAll('.tgf-seg--dim[title="Re-cut the captured take"] button[data-on=true]')).map((b) => b.textContent))).toEqual(['Full']);
    await d.evaluate(() => (window as any).__fromNative('tgFromNative', { capturing: true, seconds: 3.25, hostBpm: 127, captureId: 1 }));
    await d.waitFor(() => document.querySelector('[data-tour=capture]')?.textContent === 'Stop · 3.3s');
    const lamp = await d.evaluate(() => {
      const r = document.querySelector('[data-tour=capture] span')!.getBoundingClientRect();
      const scale = Number(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale'));
      return [r.width / scale, r.height / scale].map((v) => Math.round(v * 100) / 100);
    });
    expect(lamp).toEqual([8, 8]);
    // Where no audio input reaches the capture (a standalone without an input device), the page says so.
    await d.evaluate(() => (window as any).__fromNative('tgFromNative', { capturing: true, seconds: 0, hostBpm: 127, captureId: 1, noAudioInput: true }));
    await d.waitFor(() => document.querySelector('[data-tour=capture]')?.textContent === 'Stop · no input');
    expect(await text(d, '[data-testid=status]')).toBe('no audio input — choose an input device in the audio settings');
    await d.evaluate(() => (window as any).__fromNative('tgFromNative', { capturing: false, seconds: 3.25, hostBpm: 127, captureId: 1 }));

    // Stepping forward from a capture loads the first loop of the list.
    await click(d, '[aria-label="Next starter loop"]');
    await waitForText(d, SOURCE, DEMO_LOOPS[0].name);
    expect(await attr(d, '[data-testid=source]', 'data-load-id')).toBe('-11');
    expect(await text(d, '[data-testid=loop-tag]')).toBe('Starter');
    expect(await count(d, { selector: 'button', text: 'Full' })).toBe(0);
  }, 150_000);

  test('after a capture, a page loaded again by the same editor restores the project and never takes the capture in again', async () => {
    const d = browser();
    await open(d, true);
    const state = { capturing: false, seconds: 4, hostBpm: 128, captureId: 1 };
    await d.evaluate((s) => (window as any).__fromNative('tgFromNative', s), state);
    await d.waitFor(() => document.querySelector('[data-testid=source]')?.textContent?.includes('DAW capture 1'), undefined, 90_000);
    await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])', 90_000);
    // The user's own edit: a step muted in the Groove DNA lens.
    await click(d, { selector: '.tgf-lens', text: 'Groove DNA' });
    await waitForSelector(d, '[data-testid=groove-dna]');
    const step = await d.evaluate(() => Number(document.querySelectorAll('.tgf-dna-step[data-hits=true]')[1].getAttribute('data-step')));
    const stepCell = `.tgf-dna-step[data-step="${step}"]`;
    await click(d, stepCell);
    await waitForSelector(d, stepCell + '[data-muted=true]');
    // What the project was handed: the capture's loop, then an edit state with the mute.
    const project = async () =>
      d.evaluate(() => {
        const sent = ((window as any).__bridgeLog as any[]).map((e) => e.payload).filter((p) => p && typeof p.type === 'string');
        const begin = sent.map((p) => p.type).lastIndexOf('sourceAudioBegin');
        const whole = sent.filter((p) => p.type === 'sourceAudio').at(-1);
        const chunks = begin >= 0 ? sent.slice(begin).filter((p) => p.type === 'sourceAudioChunk').map((p) => p.data as string) : [];
        const states = sent.filter((p) => p.type === 'uiState').map((p) => p.json as string);
        return { name: (whole ?? sent[begin])?.name as string | undefined, wav: whole ? (whole.wavBase64 as string) : chunks.join(''), uiState: states.at(-1) ?? null };
      });
    await d.waitFor(
      (s: number) => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'uiState' && JSON.parse(e.payload.json).muteSteps?.[String(s)] === true),
      step,
      60_000,
    );
    const kept = await project();
    expect(kept.name).toMatch(/^DAW capture 1/);
    expect(kept.wav.length).toBeGreaterThan(0);
    const captureFetches = () => server.requests.filter((r) => r.startsWith('/capture.wav')).length;
    expect(captureFetches()).toBe(1);

    // The view was hidden and shown: the page loads again, the editor (with its capture number)
    // lives on and answers `ready` with its state and the project.
    server.restore = Buffer.from(kept.wav, 'base64');
    const restore = { uiState: kept.uiState, name: kept.name, bpm: 128, demo: false };
    try {
      server.requests.length = 0;
      server.headScript = FAKE_BRIDGE_SCRIPT + 'window.__fakeNativeState = ' + JSON.stringify(state) + '; window.__fakeRestore = ' + JSON.stringify(restore) + ';';
      await d.open(server.url);
      await d.waitFor(() => document.querySelector('[data-testid=source]')?.getAttribute('data-load-id') === '500000', undefined, 60_000);
      await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])', 90_000);
      // The editor goes on pushing the same state; a capture import would have begun at once.
      for (let i = 0; i < 10; i++) {
        await d.evaluate((s) => (window as any).__fromNative('tgFromNative', s), state);
        await new Promise((r) => setTimeout(r, 100));
      }
      await new Promise((r) => setTimeout(r, 1500));
      expect(await attr(d, '[data-testid=source]', 'data-load-id')).toBe('500000');
      expect(await text(d, SOURCE)).toBe(kept.name);
      expect(captureFetches()).toBe(0);
      // The edits came back, and the project is handed nothing that would replace its source.
      await click(d, { selector: '.tgf-lens', text: 'Groove DNA' });
      await waitForSelector(d, stepCell + '[data-muted=true]', 30_000);
      const sent = await d.evaluate(() => ((window as any).__bridgeLog as any[]).map((e) => e.payload?.type).filter(Boolean));
      expect(sent).not.toContain('sourceAudio');
      expect(sent).not.toContain('sourceAudioBegin');
      expect(await pageErrors(d)).toEqual([]);
    } finally {
      server.restore = null;
      server.headScript = null;
    }
  }, 300_000);

  test('playing in a standalone without an audio output device says so over the loop and in the status', async () => {
    const d = browser();
    await open(d, true);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    const push = (id: string, payload: object) => d.evaluate((a) => (window as any).__fromNative(a.id, a.payload), { id, payload });
    // The standalone reports its own MIDI inputs.
    await push('tgMidiDevices', { names: ['Pads'] });
    const idle = { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, previewPlaying: false, noAudioOutput: true };
    await push('tgFromNative', idle);
    expect(await count(d, '[data-testid=no-audio-output]')).toBe(0);
    await push('tgFromNative', { ...idle, previewPlaying: true });
    await waitForText(d, '[data-testid=no-audio-output]', 'No audio output — what plays here is heard nowhere. Choose an output device in the audio settings.');
    expect(await text(d, '[data-testid=status]')).toBe('no audio output — nothing you play is heard; choose an output device in the audio settings');
    // It stands over the loop, where the playhead runs.
    const inWell = await d.evaluate(() => {
      const banner = document.querySelector('[data-testid=no-audio-output]')!.getBoundingClientRect();
      const well = document.querySelector('.tgf-trans-well')!.getBoundingClientRect();
      return banner.width > 0 && banner.top >= well.top - 1 && banner.bottom <= well.bottom + 1;
    });
    expect(inWell).toBe(true);
    // With an output device again, or once nothing plays, it goes.
    await push('tgFromNative', { ...idle, previewPlaying: true, noAudioOutput: undefined });
    await d.waitFor(() => !document.querySelector('[data-testid=no-audio-output]'));
    await push('tgFromNative', idle);
    expect(await count(d, '[data-testid=no-audio-output]')).toBe(0);
  }, 150_000);

  test('an idle page asks for no animation frame, runs no animation and draws nothing anew for a native state that says nothing new', async () => {
    const d = browser();
    server.requests.length = 0;
    server.headScript = FAKE_BRIDGE_SCRIPT + IDLE_PROBE_SCRIPT;
    await d.open(server.url);
    await d.waitFor(() => !!document.querySelector('[data-testid=hit-count]'), undefined, 90_000);
    const push = (state: object) => d.evaluate((s) => (window as any).__fromNative('tgFromNative', s), state);
    const idle = { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, previewPlaying: false, previewArmed: false, hostPlaying: false, version: '0.1.43' };
    // The pointer rests on the window's corner, off every view that answers a hover: an engine
    // that re-checks what lies under a still pointer after a layout would otherwise be
    // answered as a user's pointer would.
    await d.pointer([{ type: 'move', x: 1, y: 1 }]);
    await push(idle);
    await new Promise((r) => setTimeout(r, 1000));
    expect(await d.evaluate(() => (window as any).__idle.commits)).toBeGreaterThan(0);
    // The load's own late work (the kit's samples decoding, a slower engine's first renders)
    // ends by itself: wait for one quiet second before watching for work that keeps coming.
    await untilQuiet(d);
    // The editor pushes its state every 100 ms when something changed, and a page must bear an unchanged one too.
    expect(await workOverQuietSecond(d, idle)).toEqual({ commits: 0, frames: 0, timers: 0, animations: 0 });
    // A state that does say something new is drawn.
    await push({ ...idle, hostBpm: 97 });
    await waitForText(d, '[data-testid=status]', 'starter loop loaded — capture your track to steal its pocket');
    await d.waitFor(() => (window as any).__idle.commits > 0);
  }, 150_000);

  test('starter loops from the catalogue replace the demo loops, file names encoded as one segment', async () => {
    const d = browser();
    server.starterLoops = { loops: [{ label: 'Night Bus — Catalogue Player', bpm: 94, file: 'night bus/take 1.wav', edits: { sensitivity: 0.5 } }] };
    try {
      await open(d, false);
      expect(await text(d, SOURCE)).toBe('Night Bus — Catalogue Player');
      expect(server.requests).toContain('/larderapi/plugin/starterloops/audio/night%20bus%2Ftake%201.wav');
      expect(demoRequests(server)).toEqual([]);
    } finally {
      server.starterLoops = null;
    }
  }, 150_000);

  test('without a bridge: the page loads a demo loop on its own and exports become downloads', async () => {
    const d = browser();
    await open(d, false);
    expect(demoRequests(server)).toHaveLength(1);
    expect(await text(d, '[data-testid=status]')).toBe('starter loop loaded — capture your track to steal its pocket');
    expect(await d.evaluate(() => (window as any).larderDesktop.preview === undefined && typeof (window as any).larderDesktop.saveMidi)).toBe('function');

    // Backspace is kept from the page outside text fields and still edits text in them.
    await d.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'probe-input';
      document.body.appendChild(input);
      window.addEventListener('keydown', (e) => ((window as any).__backspaceBlocked = e.defaultPrevented));
      (document.querySelector('[aria-label="Next starter loop"]') as HTMLElement).focus();
    });
    await d.press('Backspace');
    expect(await d.evaluate(() => (window as any).__backspaceBlocked)).toBe(true);
    await fill(d, '#probe-input', 'ab');
    await d.press('Backspace');
    expect(await value(d, '#probe-input')).toBe('a');
    expect(await d.evaluate(() => (window as any).__backspaceBlocked)).toBe(false);

    // The page zooms its 1440 x 988 design into the 1200 x 852 window, although the engines measure zoom differently.
    expect(await uiScale(d)).toBeCloseTo(1200 / 1440, 3);
    expect(await d.evaluate(() => document.fonts.ready.then(() => document.fonts.check('16px "Archivo Black"') && document.fonts.check('13px Archivo')))).toBe(true);
    expect(server.requests.filter((r) => r.endsWith('.woff2')).length).toBeGreaterThan(0);

    const name = await d.download(() => d.evaluate(() => (window as any).larderDesktop.saveMidi({ filename: 'groove.mid', base64: 'TVRoZA==' })));
    expect(name).toBe('groove.mid');
  }, 150_000);
});
