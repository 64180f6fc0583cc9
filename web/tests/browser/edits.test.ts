// Edits on the Extract screen in both engines, against the fake bridge: the undo keys, the
// edit state the project is sent after each change, and a reopened project's edits.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { repeatedTake, requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { DEMO_LOOPS } from '../../src/shell/loopList';
import { inEachEngine, type BrowserDriver } from './engines';
import { attr, boxOf, click, pageErrors, text, value, waitForSelector, waitForText } from './page';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  server.headScript = FAKE_BRIDGE_SCRIPT;
});

afterAll(async () => {
  await server?.close();
});

/** The third hit of the Transients view, index 2 of the detection, by its identity. */
const THIRD_HIT = '.tgf-hit[data-hit="s2"]';

/** Every key the project stores of the workspace's settings and edits. */
const EDIT_STATE_KEYS = [
  'addedNotes',
  'bpmOverride',
  'feelDynamics',
  'feelTiming',
  'gains',
  'grid',
  'gridDiv',
  'hitTimes',
  'layered',
  'mapId',
  'muteSteps',
  'overrides',
  'removedNotes',
  'removedVoices',
  'sensitivity',
  'timeOverrides',
  'velOverrides',
];

/** The edit states the page has sent the project, oldest first. */
const sentEditStates = (d: BrowserDriver) =>
  d.evaluate(() =>
    ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').map((e) => JSON.parse(e.payload.json) as Record<string, unknown>),
  );

const pinOfThirdHit = (d: BrowserDriver) => attr(d, THIRD_HIT, 'data-pin');

async function openLoaded(d: BrowserDriver): Promise<void> {
  await d.open(server.url);
  await waitForSelector(d, THIRD_HIT, 90_000);
}

inEachEngine('edits on the Extract screen', (browser) => {
  test('a hit clicked gets a pinned voice; Ctrl+Z takes it back, Ctrl+Shift+Z brings it again; the project hears each state', async () => {
    const d = browser();
    await openLoaded(d);
    expect(await pinOfThirdHit(d)).toBeNull();

    await click(d, THIRD_HIT + ' .tgf-hit-area');
    await d.waitFor((s: string) => document.querySelector(s)?.hasAttribute('data-pin'), THIRD_HIT);
    const pinned = await pinOfThirdHit(d);
    await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'uiState' && JSON.parse(e.payload.json).overrides['2']));
    const afterEdit = (await sentEditStates(d)).at(-1)!;
    expect(Object.keys(afterEdit).sort()).toEqual(EDIT_STATE_KEYS);
    expect(afterEdit.overrides).toEqual({ '2': pinned });
    expect(Object.keys(afterEdit.hitTimes as object)).toEqual(['2']);
    // The Transients title row counts the pinned hits after the hit count.
    expect(await d.evaluate(() => document.querySelector('[data-testid=pin-count]')?.textContent)).toBe('\u00b7 1 PINNED');

    await d.press('Control+z');
    await d.waitFor((s: string) => !document.querySelector(s)?.hasAttribute('data-pin'), THIRD_HIT);
    expect(await d.evaluate(() => document.querySelector('[data-testid=pin-count]'))).toBeNull();
    await d.waitFor(() => {
      const last = ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').at(-1);
      return last && Object.keys(JSON.parse(last.payload.json).overrides).length === 0;
    });

    await d.press('Control+Shift+z');
    await d.waitFor((s: string) => document.querySelector(s)?.hasAttribute('data-pin'), THIRD_HIT);
    expect(await pinOfThirdHit(d)).toBe(pinned);
    expect(await pageErrors(d)).toEqual([]);
  }, 180_000);

  test('Ctrl+Z typed in a text field stays with the field and leaves the edits alone', async () => {
    const d = browser();
    await openLoaded(d);
    await click(d, THIRD_HIT + ' .tgf-hit-area');
    await d.waitFor((s: string) => document.querySelector(s)?.hasAttribute('data-pin'), THIRD_HIT);

    await click(d, '[aria-label="Source tempo"]');
    expect(await d.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Source tempo');
    await d.press('Control+z');
    // Give a wrongly taken undo the time to show before looking.
    await d.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    expect(await pinOfThirdHit(d)).not.toBeNull();
  }, 180_000);

  test('a velocity drag tells the project its edit state once: not on each move, at once on release, and on a page hidden mid-drag', async () => {
    const d = browser();
    await openLoaded(d);
    await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'uiState'));
    const drag = await d.evaluate(async (sel: string) => {
      const sent = () => ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').map((e) => JSON.parse(e.payload.json));
      const hit = document.querySelector(sel)!;
      const area = hit.querySelector('.tgf-hit-area')!;
      const r = area.getBoundingClientRect();
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      const start = Number(hit.getAttribute('data-velocity'));
      // Towards the middle of the range, so that no move is lost to the limits.
      const dir = start >= 64 ? 1 : -1;
      const init = (dy: number, buttons: number) => ({ bubbles: true, cancelable: true, pointerId: 7, isPrimary: true, pointerType: 'mouse', button: 0, buttons, clientX: x, clientY: y + dir * dy });
      const move = async (dy: number) => {
        const changed = new Promise<void>((resolve) => {
          const o = new MutationObserver(() => {
            o.disconnect();
            resolve();
          });
          o.observe(hit, { attributes: true, attributeFilter: ['data-velocity'] });
          setTimeout(() => {
            o.disconnect();
            resolve();
          }, 2000);
        });
        window.dispatchEvent(new PointerEvent('pointermove', init(dy, 1)));
        await changed;
        return Number(hit.getAttribute('data-velocity'));
      };
      const before = sent().length;
      area.dispatchEvent(new PointerEvent('pointerdown', init(0, 1)));
      const seen: number[] = [];
      for (let k = 0; k < 6; k++) seen.push(await move(8 + 4 * k));
      const duringDrag = sent().length - before;

      // A page that goes away while the button is still down keeps the newest edit.
      window.dispatchEvent(new Event('pagehide'));
      const onHide = sent().slice(before).map((st) => st.velOverrides['2']);

      const last = await move(40);
      const released = performance.now();
      window.dispatchEvent(new PointerEvent('pointerup', init(40, 0)));
      // Well inside the time a resting drag waits before it counts as settled.
      while (sent().length === before + onHide.length && performance.now() - released < 200) await new Promise((res) => setTimeout(res, 5));
      const afterRelease = sent().slice(before + onHide.length).map((st) => st.velOverrides['2']);
      return { start, seen, duringDrag, onHide, last, afterRelease };
    }, THIRD_HIT);

    expect(new Set(drag.seen).size).toBe(drag.seen.length);
    expect(drag.seen).not.toContain(drag.start);
    expect(drag.duringDrag).toBe(0);
    expect(drag.onHide).toEqual([drag.seen.at(-1)]);
    expect(drag.afterRelease).toEqual([drag.last]);
    expect(await pageErrors(d)).toEqual([]);
  }, 180_000);

  test('a hit drag leaves the Detect card and the header as they are; the card still follows a knob turned, undone and redone', async () => {
    const d = browser();
    await openLoaded(d);
    await d.evaluate(() => {
      const w = window as any;
      w.__untouched = 0;
      w.__untouchedWatch = new MutationObserver((records) => (w.__untouched += records.length));
      for (const sel of ['.tgf-detect', '.tgf-header']) w.__untouchedWatch.observe(document.querySelector(sel), { subtree: true, attributes: true, childList: true, characterData: true });
    });
    const start = await attr(d, THIRD_HIT, 'data-velocity');
    const b = await boxOf(d, THIRD_HIT + ' .tgf-hit-area');
    const x = b.x + b.width / 2;
    const y = b.y + b.height / 2;
    const dir = Number(start) >= 64 ? 1 : -1;
    await d.pointer([{ type: 'move', x, y }, { type: 'down' }, { type: 'move', x, y: y + dir * 12 }, { type: 'move', x, y: y + dir * 24 }, { type: 'up' }]);
    await d.waitFor((a: { sel: string; start: string | null }) => document.querySelector(a.sel)?.getAttribute('data-velocity') !== a.start, { sel: THIRD_HIT, start });
    expect(await d.evaluate(() => (window as any).__untouched)).toBe(0);
    await d.evaluate(() => (window as any).__untouchedWatch.disconnect());

    const kick = '[aria-label^="Kick — balance"]';
    const kickValue = '.tgf-kcell .tgf-kval';
    await d.evaluate((s: string) => (document.querySelector(s) as HTMLElement).focus(), kick);
    await d.press('ArrowUp');
    await waitForText(d, kickValue, '102');
    await d.press('Control+z');
    await waitForText(d, kickValue, '100');
    expect(await attr(d, kick, 'aria-valuenow')).toBe('50');
    await d.press('Control+Shift+z');
    await waitForText(d, kickValue, '102');
    expect(await attr(d, kick, 'aria-valuetext')).toBe('×1.02');
    expect(await pageErrors(d)).toEqual([]);
  }, 180_000);

  test('a reopened project loads its loop and then its edits, and sends nothing over them before they land', async () => {
    const d = browser();
    const loop = DEMO_LOOPS[1];
    const saved = { overrides: { '2': 'ride' }, muteSteps: { '3': true }, gridDiv: 4 };
    server.headScript =
      FAKE_BRIDGE_SCRIPT + 'window.__fakeRestore = ' + JSON.stringify({ uiState: JSON.stringify(saved), name: loop.name, bpm: loop.bpm, demo: true }) + ';';
    try {
      await openLoaded(d);
      expect(await text(d, '[data-testid=source] strong')).toBe(loop.name);
      await d.waitFor((s: string) => document.querySelector(s)?.getAttribute('data-pin') === 'ride', THIRD_HIT, 30_000);

      // The project already holds this loop: no upload, and every edit state it is sent
      // carries the restored edits rather than an empty start.
      await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'uiState'));
      const log = await d.evaluate(() => ((window as any).__bridgeLog as any[]).map((e) => e.payload?.type ?? e.listen));
      expect(log).not.toContain('sourceAudio');
      expect(log).not.toContain('sourceAudioBegin');
      for (const state of await sentEditStates(d)) {
        expect(state.overrides).toEqual({ '2': 'ride' });
        expect(state.muteSteps).toEqual({ '3': true });
      }
      expect(await pageErrors(d)).toEqual([]);
    } finally {
      server.headScript = FAKE_BRIDGE_SCRIPT;
    }
  }, 180_000);

  test("a reopened project's export choice is kept as the one the next start begins with", async () => {
    const d = browser();
    const loop = DEMO_LOOPS[1];
    const saved = { mapId: 'ad2', gridDiv: 4 };
    server.headScript =
      FAKE_BRIDGE_SCRIPT + 'window.__fakeRestore = ' + JSON.stringify({ uiState: JSON.stringify(saved), name: loop.name, bpm: loop.bpm, demo: true }) + ';';
    try {
      await openLoaded(d);
      expect(await value(d, '[aria-label="Export map"]')).toBe('ad2');
      await d.waitFor(() => localStorage.getItem('larder.thimblegroove.map') === 'ad2', undefined, 10_000);
      // A page started afresh, with no project to restore, begins with it.
      server.headScript = FAKE_BRIDGE_SCRIPT;
      await openLoaded(d);
      expect(await value(d, '[aria-label="Export map"]')).toBe('ad2');
    } finally {
      server.headScript = FAKE_BRIDGE_SCRIPT;
      await d.evaluate(() => localStorage.removeItem('larder.thimblegroove.map'));
    }
  }, 180_000);

  test('a 60-second capture reaches the project in chunks of 1,048,576 characters that make up the whole WAV file', async () => {
    const d = browser();
    server.capture = repeatedTake('foundry-128-Fd3kR9wQ.wav', 8);
    try {
      await openLoaded(d);
      await d.evaluate(() => (window as any).__fromNative('tgFromNative', { capturing: false, seconds: 0, hostBpm: 128, captureId: 9 }));
      // The take opens as its auto-loop; "Full" makes the whole minute the source.
      await d.waitFor(() => document.querySelector('[data-testid=source] strong')?.textContent?.startsWith('DAW capture 9'), undefined, 90_000);
      // The auto-loop is analysed off the page's thread: the re-cut buttons settle once it is shown.
      await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])', 90_000);
      await click(d, { selector: 'button', text: 'Full' });
      await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'sourceAudioEnd'), undefined, 120_000);
      const upload = await d.evaluate(() => {
        const log = ((window as any).__bridgeLog as any[]).map((e) => e.payload).filter((p) => p && /^sourceAudio/.test(p.type));
        const begin = log.findIndex((p) => p.type === 'sourceAudioBegin');
        return log.slice(begin).map((p) => ({ type: p.type as string, id: p.id as string, name: p.name as string | undefined, data: p.data as string | undefined }));
      });
      const [begin, ...rest] = upload;
      const end = rest.pop()!;
      expect(begin.type).toBe('sourceAudioBegin');
      expect(begin.name).toMatch(/^DAW capture 9/);
      expect(end).toMatchObject({ type: 'sourceAudioEnd', id: begin.id });
      expect(rest.every((c) => c.type === 'sourceAudioChunk' && c.id === begin.id)).toBe(true);
      const lengths = rest.map((c) => c.data!.length);
      expect(lengths.slice(0, -1).every((n) => n === 1_048_576)).toBe(true);
      expect(lengths.at(-1)).toBeGreaterThan(0);
      expect(lengths.at(-1)).toBeLessThanOrEqual(1_048_576);
      // Put together, the chunks are the capture as one WAV file of its full length.
      const wav = Buffer.from(rest.map((c) => c.data).join(''), 'base64');
      expect(wav.toString('ascii', 0, 4)).toBe('RIFF');
      const seconds = wav.readUInt32LE(40) / wav.readUInt32LE(28);
      expect(seconds).toBeCloseTo(60, 1);
    } finally {
      server.capture = repeatedTake('foundry-128-Fd3kR9wQ.wav', 2);
    }
  }, 300_000);
});
