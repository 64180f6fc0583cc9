// The lenses' views on the demo loop in both engines, driven by a real pointer under the
// page's zoom: each draws its hits, a velocity drag sets the hit's velocity and a pocket
// drag stops just under half a step from the grid; a muted step leaves the export, and a
// trim to two bars becomes the source the host is given.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { parseMidi } from 'midi-file';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { inEachEngine, type BrowserDriver } from './engines';
import { attr, boxOf, centre, click, count, pageErrors, selectOption, text, uiScale, value, waitForSelector } from './page';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  server.headScript = null;
});

afterAll(async () => {
  await server?.close();
});

async function openLens(d: BrowserDriver, label: string, view: string): Promise<void> {
  await d.open(server.url);
  await waitForSelector(d, '[data-testid=hit-count]', 90_000);
  await click(d, { selector: '.tgf-lens', text: label });
  await waitForSelector(d, view);
}

/** The hit count once the analysis of the newest settings is shown. */
async function hitCount(d: BrowserDriver): Promise<number> {
  await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])');
  return Number(await d.evaluate(() => document.querySelector('[data-testid=hit-count]')!.textContent!.replace(/\D+/g, '')));
}

/** The identity of the shown hit nearest the middle of the loop, away from the edges. */
const middleHit = (d: BrowserDriver, selector: string) =>
  d.evaluate((s: string) => {
    const all = Array.from(document.querySelectorAll(s));
    return all[Math.floor(all.length / 2)].getAttribute('data-hit')!;
  }, selector);

/** A real lasso over a stretch of the MIDI Out hat lane, from a gap between two hat notes leftwards. */
async function lassoHats(d: BrowserDriver): Promise<void> {
  const plan = await d.evaluate(() => {
    const hats = Array.from(document.querySelectorAll('.tgf-midi-note'))
      .filter((e) => e.getAttribute('data-key')!.endsWith(':high'))
      .map((e) => e.getBoundingClientRect())
      .sort((a, b) => a.left - b.left);
    for (let i = Math.floor(hats.length / 2); i + 1 < hats.length; i++) {
      if (hats[i + 1].left - hats[i].right > 14) {
        const y = Math.round(hats[i].top + hats[i].height / 2);
        return { x0: Math.round(hats[i].right + 6), x1: Math.round(hats[0].left + 1), y };
      }
    }
    return null;
  });
  expect(plan).not.toBeNull();
  const { x0, x1, y } = plan!;
  await d.pointer([{ type: 'move', x: x0, y: y - 2 }, { type: 'down' }, { type: 'move', x: x0 - 10, y }, { type: 'move', x: x1, y: y + 2 }, { type: 'up' }]);
}

/** The note-ons of an exported MIDI file: key and tick. */
function midiNotes(bytes: Buffer): { ppq: number; notes: { note: number; tick: number }[] } {
  const parsed = parseMidi(bytes);
  let tick = 0;
  const notes: { note: number; tick: number }[] = [];
  for (const e of parsed.tracks[0]) {
    tick += e.deltaTime;
    if (e.type === 'noteOn' && e.velocity > 0) notes.push({ note: e.noteNumber, tick });
  }
  return { ppq: parsed.header.ticksPerBeat!, notes };
}

const EXPORT_BUTTON = '.tgf-card-cta';

const selectedNotes = (d: BrowserDriver) =>
  d.evaluate(() => Array.from(document.querySelectorAll('.tgf-midi-note[data-selected=true]')).map((e) => e.getAttribute('data-key')!));

inEachEngine('the lens views', (browser) => {
  test('on the demo loop the pocket and velocity lenses draw every hit', async () => {
    const d = browser();
    await openLens(d, 'Pocket', '[data-testid=pocket-view]');
    const hits = await hitCount(d);
    expect(hits).toBeGreaterThan(4);
    expect(await count(d, '.tgf-pocket-dot')).toBe(hits);
    await click(d, { selector: '.tgf-lens', text: 'Velocity' });
    await waitForSelector(d, '[data-testid=velocity-view]');
    expect(await count(d, '.tgf-vel-hit')).toBe(hits);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('the Keys lens draws the map around the kick and lights a key the moment it is pressed', async () => {
    const d = browser();
    await openLens(d, 'Keys', '[data-testid=keys-view]');
    // General MIDI: the keyboard spans notes 35 to 51; the ride is a button.
    expect(await count(d, '.tgf-key')).toBe(17);
    expect(await count(d, '.tgf-key-btn[data-voice=ride]')).toBe(1);
    const kick = await boxOf(d, '.tgf-key[data-voice=low] rect');
    const x = Math.round(kick.x + kick.width / 2);
    const y = Math.round(kick.y + kick.height * 0.8);
    // The key is lit for a blink, shorter than a driver's poll: the page notes that it was.
    await d.evaluate(() => {
      const key = document.querySelector('.tgf-key[data-voice=low]')!;
      new MutationObserver(() => {
        if (key.getAttribute('data-lit') === 'true') (window as unknown as { __kickLit?: boolean }).__kickLit = true;
      }).observe(key, { attributes: true });
    });
    await d.pointer([{ type: 'move', x, y }, { type: 'down' }]);
    await d.waitFor(() => (window as unknown as { __kickLit?: boolean }).__kickLit === true, undefined, 5_000);
    await d.pointer([{ type: 'up' }]);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('a velocity drag under the page zoom sets the velocity where the pointer is, and the bar grows to it', async () => {
    const d = browser();
    await openLens(d, 'Velocity', '[data-testid=velocity-view]');
    expect(await uiScale(d)).toBeCloseTo(1200 / 1440, 3);
    const id = await middleHit(d, '.tgf-vel-hit');
    const hit = `.tgf-vel-hit[data-hit="${id}"]`;
    const barBefore = Number(await attr(d, hit + ' .tgf-vel-bar', 'height'));
    const view = await boxOf(d, '[data-testid=velocity-view]');
    const c = centre(await boxOf(d, hit));
    // About a quarter of the way down the 96-unit drawing, at a whole pixel as every driver
    // sends it; velocity 127 sits at 10 units and 1 at 86.
    const y = Math.round(view.y + view.height / 4);
    const want = Math.round(((86 - ((y - view.y) / view.height) * 96) / 76) * 127);
    expect(Math.abs(want - 104)).toBeLessThanOrEqual(2);
    await d.pointer([{ type: 'move', x: Math.round(c.x), y: Math.round(c.y) }, { type: 'down' }, { type: 'move', x: Math.round(c.x), y: Math.round(c.y) - 5 }, { type: 'move', x: Math.round(c.x), y }, { type: 'up' }]);
    await d.waitFor((a: { h: string; v: number }) => document.querySelector(a.h)?.getAttribute('data-velocity') === String(a.v), { h: hit, v: want }, 10_000);
    const barAfter = Number(await attr(d, hit + ' .tgf-vel-bar', 'height'));
    expect(barAfter).toBeCloseTo((want / 127) * 76, 3);
    expect(barAfter).not.toBeCloseTo(barBefore, 3);
  });

  test('a pocket dot dragged far up stops just under half a step early, and stays on its hit', async () => {
    const d = browser();
    await openLens(d, 'Pocket', '[data-testid=pocket-view]');
    const stepMs = Number(await attr(d, '[data-testid=pocket-view]', 'data-step-sec')) * 1000;
    const id = await middleHit(d, '.tgf-pocket-dot');
    const dot = `.tgf-pocket-dot[data-hit="${id}"]`;
    const c = centre(await boxOf(d, dot));
    await d.pointer([
      { type: 'move', x: c.x, y: c.y },
      { type: 'down' },
      ...[10, 40, 120, 300].map((dy) => ({ type: 'move' as const, x: c.x, y: Math.max(1, c.y - dy) })),
      { type: 'up' },
    ]);
    await d.waitFor((s: string) => Number(document.querySelector(s)?.getAttribute('data-dev')) < -1, dot, 10_000);
    expect(Number(await attr(d, dot, 'data-dev'))).toBeCloseTo(-0.49 * stepMs, 1);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('in Transients a press dragged 20 pixels moves the velocity 0.9 a page pixel and does not re-voice the hit; shift-clicks and Backspace remove the selection', async () => {
    const d = browser();
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    const zoom = await uiScale(d);
    const hits = await hitCount(d);
    const id = await middleHit(d, '.tgf-hit');
    const hit = `.tgf-hit[data-hit="${id}"]`;
    const before = Number(await attr(d, hit, 'data-velocity'));
    const pinBefore = await attr(d, hit, 'data-pin');
    const area = centre(await boxOf(d, hit + ' .tgf-hit-area'));
    const x = Math.round(area.x);
    const y = Math.round(area.y);
    // Downward when the hit is loud, so the drag does not stop at 127.
    const dy = before > 100 ? 20 : -20;
    await d.pointer([{ type: 'move', x, y }, { type: 'down' }, { type: 'move', x, y: y - dy / 2 }, { type: 'move', x, y: y - dy }, { type: 'up' }]);
    const want = Math.min(127, Math.max(1, before + Math.round((dy / zoom) * 0.9)));
    await d.waitFor((a: { h: string; v: number }) => document.querySelector(a.h)?.getAttribute('data-velocity') === String(a.v), { h: hit, v: want }, 10_000);
    // The click that ended the drag pinned no voice.
    expect(await attr(d, hit, 'data-pin')).toBe(pinBefore);

    const ids = await d.evaluate(() => Array.from(document.querySelectorAll('.tgf-hit')).map((e) => e.getAttribute('data-hit')!));
    const chosen = [ids[1], ids[3], ids[5]];
    // The drivers press no modifier with the pointer: the shift-clicks are dispatched.
    await d.evaluate((list: string[]) => {
      for (const c of list) {
        const el = document.querySelector(`.tgf-hit[data-hit="${c}"] .tgf-hit-area`)!;
        el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, shiftKey: true, button: 0 }));
      }
    }, chosen);
    await d.waitFor(() => document.querySelectorAll('.tgf-hit[data-selected=true]').length === 3, undefined, 5_000);
    await d.press('Backspace');
    await d.waitFor((n: number) => document.querySelectorAll('.tgf-hit').length === n, hits - 3, 10_000);
    const left = await d.evaluate(() => Array.from(document.querySelectorAll('.tgf-hit')).map((e) => e.getAttribute('data-hit')!));
    expect(left.filter((h) => chosen.includes(h))).toEqual([]);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('after a choice in the export map or the kit drop-down, Space plays the groove and Delete removes the selected hit', async () => {
    const d = browser();
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    const hits = await hitCount(d);
    const focusedSelect = () => d.evaluate(() => document.activeElement?.tagName === 'SELECT');

    await selectOption(d, '[aria-label="Export map"]', 'ad2');
    await d.press('Space');
    await waitForSelector(d, '.tgf-play[aria-label=Stop]', 20_000);
    expect(await focusedSelect()).toBe(false);
    await d.press('Space');
    await waitForSelector(d, '.tgf-play[aria-label=Play]', 20_000);

    const id = await middleHit(d, '.tgf-hit');
    await d.evaluate((h: string) => {
      const el = document.querySelector(`.tgf-hit[data-hit="${h}"] .tgf-hit-area`)!;
      el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, shiftKey: true, button: 0 }));
    }, id);
    await d.waitFor(() => document.querySelectorAll('.tgf-hit[data-selected=true]').length === 1, undefined, 5_000);
    const kits = await d.evaluate(() => Array.from((document.querySelector('[aria-label="MIDI kit"]') as HTMLSelectElement).options).map((o) => o.value));
    const current = await value(d, '[aria-label="MIDI kit"]');
    await selectOption(d, '[aria-label="MIDI kit"]', kits.find((k) => k !== current)!);
    await d.press('Delete');
    await d.waitFor((n: number) => document.querySelectorAll('.tgf-hit').length === n, hits - 1, 10_000);
    expect(await focusedSelect()).toBe(false);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('in MIDI Out a lasso across the hat lane selects hat notes only, and Backspace removes only those voices', async () => {
    const d = browser();
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=midi-out] .tgf-midi-note', 90_000);
    const keys = () => d.evaluate(() => Array.from(document.querySelectorAll('.tgf-midi-note')).map((e) => e.getAttribute('data-key')!));
    const before = await keys();
    await lassoHats(d);
    await d.waitFor(() => document.querySelectorAll('.tgf-midi-note[data-selected=true]').length > 0, undefined, 5_000);
    const chosen = await selectedNotes(d);
    expect(chosen.every((k) => k.endsWith(':high'))).toBe(true);
    await d.press('Backspace');
    await d.waitFor((n: number) => document.querySelectorAll('.tgf-midi-note').length === n, before.length - chosen.length, 10_000);
    expect(await keys()).toEqual(before.filter((k) => !chosen.includes(k)));
    expect(await pageErrors(d)).toEqual([]);
  });

  test('one Backspace deletes in one place: a lasso in MIDI Out takes the selection from Transients, and only the notes go', async () => {
    const d = browser();
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=midi-out] .tgf-midi-note', 90_000);
    const hitIds = () => d.evaluate(() => Array.from(document.querySelectorAll('.tgf-hit')).map((e) => e.getAttribute('data-hit')!));
    const ids = await hitIds();
    const inTransients = [ids[ids.length - 1], ids[ids.length - 2]];
    await d.evaluate((list: string[]) => {
      for (const c of list) {
        const el = document.querySelector(`.tgf-hit[data-hit="${c}"] .tgf-hit-area`)!;
        el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, shiftKey: true, button: 0 }));
      }
    }, inTransients);
    await d.waitFor(() => document.querySelectorAll('.tgf-hit[data-selected=true]').length === 2, undefined, 5_000);
    await lassoHats(d);
    await d.waitFor(() => document.querySelectorAll('.tgf-midi-note[data-selected=true]').length > 0, undefined, 5_000);
    await d.waitFor(() => document.querySelectorAll('.tgf-hit[data-selected=true]').length === 0, undefined, 5_000);
    const chosen = await selectedNotes(d);
    const notes = await d.evaluate(() => document.querySelectorAll('.tgf-midi-note').length);
    await d.press('Backspace');
    await d.waitFor((n: number) => document.querySelectorAll('.tgf-midi-note').length === n, notes - chosen.length, 10_000);
    const left = await hitIds();
    const hitOfNote = (k: string) => k.slice(0, k.indexOf(':'));
    for (const id of inTransients) if (!chosen.map(hitOfNote).includes(id)) expect(left).toContain(id);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('in MIDI Out a hat note dragged 30 pixels right moves its hit later by as much, and stays on its lane', async () => {
    const d = browser();
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=midi-out] .tgf-midi-note', 90_000);
    const key = await d.evaluate(() => {
      // A hat alone on its hit: one voice of a layered hit would leave as a note of its own.
      const keys = Array.from(document.querySelectorAll('.tgf-midi-note')).map((e) => e.getAttribute('data-key')!);
      const hitOf = (k: string) => k.slice(0, k.indexOf(':'));
      const hats = Array.from(document.querySelectorAll('.tgf-midi-note')).filter((e) => {
        const k = e.getAttribute('data-key')!;
        return k.endsWith(':high') && keys.filter((o) => hitOf(o) === hitOf(k)).length === 1;
      });
      return hats[Math.floor(hats.length / 2)].getAttribute('data-key')!;
    });
    const note = `.tgf-midi-note[data-key="${key}"]`;
    const b = await boxOf(d, note);
    const x = Math.round(b.x + b.width / 2);
    const y = Math.round(b.y + b.height / 2);
    await d.pointer([{ type: 'move', x, y }, { type: 'down' }, { type: 'move', x: x + 10, y }, { type: 'move', x: x + 30, y }, { type: 'up' }]);
    await d.waitFor((a: { s: string; x: number }) => {
      const r = document.querySelector(a.s)?.getBoundingClientRect();
      return !!r && Math.abs(r.left - a.x) < 1.5;
    }, { s: note, x: b.x + 30 }, 10_000);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('at the editor\'s default size every Groove DNA step lies inside the lens, the last one too', async () => {
    const d = browser();
    await openLens(d, 'Groove DNA', '[data-testid=groove-dna]');
    // How far each step's cell runs past the nearest box around it that cuts what overflows.
    const cut = await d.evaluate(() =>
      Array.from(document.querySelectorAll('.tgf-dna-step > rect:first-of-type')).map((cell) => {
        const r = cell.getBoundingClientRect();
        let worst = 0;
        for (let e = cell.parentElement; e && e !== document.body; e = e.parentElement) {
          const style = getComputedStyle(e);
          if (style.overflowX === 'visible' && style.overflow === 'visible') continue;
          const box = e.getBoundingClientRect();
          worst = Math.max(worst, r.right - box.right, box.left - r.left);
        }
        return Math.round(worst * 10) / 10;
      }),
    );
    expect(cut).toHaveLength(16);
    expect(cut.filter((px) => px > 0.5)).toEqual([]);
  });

  test('a click on a Groove DNA step mutes it: the exported MIDI loses the notes on that step of every bar and keeps the rest', async () => {
    const d = browser();
    await openLens(d, 'Groove DNA', '[data-testid=groove-dna]');
    const before = midiNotes((await d.downloadFile(() => click(d, EXPORT_BUTTON))).bytes);
    const perBar = await count(d, '.tgf-dna-step');
    const withHits = await d.evaluate(() =>
      Array.from(document.querySelectorAll('.tgf-dna-step[data-hits=true]')).map((e) => Number(e.getAttribute('data-step'))),
    );
    // A step inside the bar: the first and last steps meet the loop's ends.
    const inner = withHits.filter((s) => s > 0 && s < perBar - 1);
    const step = inner[Math.floor(inner.length / 2)];
    const stepTicks = (before.ppq * 4) / perBar;
    const stepOf = (n: { tick: number }) => Math.round(n.tick / stepTicks) % perBar;
    expect(before.notes.filter((n) => stepOf(n) === step).length).toBeGreaterThan(0);

    await click(d, `.tgf-dna-step[data-step="${step}"]`);
    await waitForSelector(d, `.tgf-dna-step[data-step="${step}"][data-muted=true]`);
    const after = midiNotes((await d.downloadFile(() => click(d, EXPORT_BUTTON))).bytes);
    expect(after.notes).toEqual(before.notes.filter((n) => stepOf(n) !== step));

    // The muted cell still answers a click, and the notes come back.
    await click(d, `.tgf-dna-step[data-step="${step}"]`);
    await waitForSelector(d, `.tgf-dna-step[data-step="${step}"][data-muted=false]`);
    expect(midiNotes((await d.downloadFile(() => click(d, EXPORT_BUTTON))).bytes).notes).toEqual(before.notes);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('Trim, 2 bars and Apply trim hand the host a source two bars long at the loop\'s tempo', async () => {
    const d = browser();
    // The page starts on a random demo loop. The shortest is two bars long, and a two-bar cut
    // of it is the whole loop, which goes up by name again: start on Foundry, four bars long.
    server.headScript = 'Math.random = () => 0.25;' + FAKE_BRIDGE_SCRIPT;
    try {
      await d.open(server.url);
      await waitForSelector(d, '[data-testid=hit-count]:not([aria-busy=true])', 90_000);
      // A demo loop goes up by name only; a trim goes up as audio, in one message at this size.
      const uploads = () => d.evaluate(() => ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'sourceAudio' && !e.payload.demo).length);
      const earlier = await uploads();
      await click(d, { selector: '.tgf-hbtn', text: 'Trim' });
      await waitForSelector(d, '[data-testid=trim]');
      await click(d, { selector: '[data-testid=trim] button', text: '2 bars' });
      const readout = (await text(d, '[data-testid=trim-length]'))!;
      expect(readout).toMatch(/ 2\.00 bars @ \d+ BPM$/);
      const bpm = Number(/@ (\d+) BPM/.exec(readout)![1]);
      expect(bpm).toBe(128);
      await click(d, { selector: '[data-testid=trim] button', text: 'Apply trim' });
      await d.waitFor(
        (n: number) => ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'sourceAudio' && !e.payload.demo).length > n,
        earlier,
        60_000,
      );
      const wav = await d.evaluate(() => ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'sourceAudio').at(-1).payload.wavBase64 as string);
      const bytes = Buffer.from(wav, 'base64');
      expect(bytes.toString('ascii', 0, 4)).toBe('RIFF');
      const seconds = bytes.readUInt32LE(40) / bytes.readUInt32LE(28);
      // The readout rounds the tempo; two bars of it lie within a few milliseconds of the cut.
      expect(Math.abs(seconds - (2 * 4 * 60) / bpm)).toBeLessThan(0.01);
      await d.waitFor(() => !document.querySelector('[data-testid=trim]') && !!document.querySelector('.tgf-hit'), undefined, 60_000);
      expect(await pageErrors(d)).toEqual([]);
    } finally {
      server.headScript = null;
    }
  });

  test('the MIDI Out lanes share the well\'s height: every lane, the kick\'s at the bottom, is in view', async () => {
    const d = browser();
    // Earlier scenarios leave a folded or groove-lane MIDI Out in the page's storage.
    await d.open(server.url);
    await d.evaluate(() => localStorage.clear());
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=midi-out] .tgf-midi-note', 90_000);
    const fit = await d.evaluate(() => {
      const well = document.querySelector('.tgf-midi-well')!.getBoundingClientRect();
      const editor = document.querySelector('[data-testid=midi-out]')!.getBoundingClientRect();
      const kicks = Array.from(document.querySelectorAll('.tgf-midi-note'))
        .filter((e) => e.getAttribute('data-key')!.endsWith(':low'))
        .map((e) => e.getBoundingClientRect());
      return {
        lanes: Number(document.querySelector('[data-testid=midi-out]')!.getAttribute('data-lanes')),
        share: editor.height / well.height,
        kicks: kicks.length,
        inside: kicks.every((k) => k.top >= well.top && k.bottom <= well.bottom),
      };
    });
    // General MIDI's sixteen lanes, all of them in the well and filling it.
    expect(fit.lanes).toBe(16);
    expect(fit.kicks).toBeGreaterThan(0);
    expect(fit.inside).toBe(true);
    expect(fit.share).toBeGreaterThan(0.95);
    expect(fit.share).toBeLessThanOrEqual(1);
    expect(await pageErrors(d)).toEqual([]);
  });
});
