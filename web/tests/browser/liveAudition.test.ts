// What a user hears and sees while the audition runs, in both engines, against the stand-in
// bridge: the loop handed to the host for the MIDI audition is played through the console's
// kit at the pads' levels and follows their changes; the pad meters, the playheads and the
// keys move with the groove; and a note auditioned in an editor never records.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { inEachEngine, type BrowserDriver } from './engines';
import { click, pageErrors, pressAt, selectOption, waitForSelector, waitForText } from './page';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
  server.headScript = FAKE_BRIDGE_SCRIPT;
});

afterAll(async () => {
  await server?.close();
});

const PLAY = '.tgf-play';
const MIDI_MODE = { selector: '.tgf-seg button', text: 'MIDI' };
const DRY_KICK = 'kick-7Qd1nqad.wav';
const SESSION_KICK = 'kick-7QJLqPNU.wav';
const EVERY_VOICE = ['low', 'mid', 'sidestick', 'clap', 'high', 'open', 'pedal', 'tamb', 'htom', 'mtom', 'ftom', 'cowbell', 'crash', 'china', 'ride', 'bell'];

/** Opens the page with these settings in the browser's storage, and waits for the first groove. */
async function openWith(d: BrowserDriver, settings: Record<string, string>): Promise<void> {
  await d.open(server.url);
  await d.evaluate((s: Record<string, string>) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(s)) localStorage.setItem('larder.thimblegroove.' + k, v);
  }, settings);
  await d.open(server.url);
  await waitForSelector(d, '[data-testid=hit-count]', 90_000);
}

const bridgeLength = (d: BrowserDriver): Promise<number> => d.evaluate(() => (window as any).__bridgeLog.length);

const playing = (d: BrowserDriver) => d.waitFor(() => document.querySelector('.tgf-play')?.getAttribute('data-state') === 'on', undefined, 30_000);

interface HeldLoop {
  /** Its place in the bridge log. */
  at: number;
  /** The largest sample of its first channel. */
  peak: number;
  /** How closely its first kick matches each reference kick (normalised cross-correlation, best lag). */
  match: Record<string, number>;
}

/**
 * The last loop handed to the host from log entry `from` on, once there is one, read back in
 * the page from its WAV bytes. Its first sound is compared with each reference file's start:
 * with every pad but the kick silent, that sound is the kit's kick and nothing else.
 */
async function heldLoop(d: BrowserDriver, from: number, refs: Record<string, string>): Promise<HeldLoop> {
  await d.waitFor((n: number) => ((window as any).__bridgeLog as any[]).slice(n).some((e) => e.payload?.type === 'previewBuffer'), from, 30_000);
  // A live change sends its loop a moment after the first: the newest one settles.
  await new Promise((r) => setTimeout(r, 600));
  return d.evaluate(
    async (a: { from: number; refs: Record<string, string> }) => {
      const log = (window as any).__bridgeLog as any[];
      let at = -1;
      for (let i = log.length - 1; i >= a.from; i--) {
        if (log[i].emit === 'tgToNative' && log[i].payload?.type === 'previewBuffer') {
          at = i;
          break;
        }
      }
      /** The first channel of a 16-bit PCM WAV file. */
      const firstChannel = (bytes: Uint8Array): Float32Array => {
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        let channels = 1;
        let p = 12;
        while (p + 8 <= bytes.length) {
          const id = String.fromCharCode(bytes[p], bytes[p + 1], bytes[p + 2], bytes[p + 3]);
          const size = view.getUint32(p + 4, true);
          if (id === 'fmt ') channels = view.getUint16(p + 10, true);
          if (id === 'data') {
            const frames = Math.floor(size / 2 / channels);
            const out = new Float32Array(frames);
            for (let i = 0; i < frames; i++) out[i] = view.getInt16(p + 8 + i * 2 * channels, true) / 32768;
            return out;
          }
          p += 8 + size + (size & 1);
        }
        return new Float32Array(0);
      };
      const text = atob(log[at].payload.base64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      const loop = firstChannel(bytes);
      let peak = 0;
      for (const v of loop) peak = Math.max(peak, Math.abs(v));
      const N = 2048;
      const ncc = (x: Float32Array, xo: number, y: Float32Array, yo: number) => {
        let xy = 0;
        let xx = 0;
        let yy = 0;
        for (let i = 0; i < N; i++) {
          const p = x[xo + i] ?? 0;
          const q = y[yo + i] ?? 0;
          xy += p * q;
          xx += p * p;
          yy += q * q;
        }
        return xx > 0 && yy > 0 ? xy / Math.sqrt(xx * yy) : 0;
      };
      const first = loop.findIndex((v) => Math.abs(v) > 0.002);
      const match: Record<string, number> = {};
      for (const [name, url] of Object.entries(a.refs)) {
        const ref = firstChannel(new Uint8Array(await (await fetch(url)).arrayBuffer()));
        let best = -1;
        // The kick starts where the silence before it ends (a hit never starts before the loop does).
        for (let l = Math.max(0, first - 64); l <= first + 256; l++) best = Math.max(best, ncc(loop, l, ref, 0));
        match[name] = best;
      }
      return { at, peak, match };
    },
    { from, refs },
  );
}

/** Notes in the page, from now on, which of the elements matching `selector` ever turn `data-on`/`data-lit` true. */
const watchLit = (d: BrowserDriver, name: string, selector: string, attribute: string) =>
  d.evaluate(
    (a: { name: string; selector: string; attribute: string }) => {
      const w = window as any;
      w.__lit = w.__lit ?? {};
      const seen: string[] = (w.__lit[a.name] = []);
      const look = () => {
        document.querySelectorAll(a.selector).forEach((el) => {
          if (el.getAttribute(a.attribute) !== 'true') return;
          const key = el.closest('[data-lane]')?.getAttribute('data-lane') ?? el.getAttribute('data-voice') ?? '?';
          if (!seen.includes(key)) seen.push(key);
        });
      };
      new MutationObserver(look).observe(document.body, { subtree: true, attributes: true, attributeFilter: [a.attribute], childList: true });
      look();
    },
    { name, selector, attribute },
  );
const litSoFar = (d: BrowserDriver, name: string): Promise<string[]> => d.evaluate((n: string) => ((window as any).__lit?.[n] ?? []).slice(), name);

/** How many notes the groove's last edit state sent to the project adds; -1 before any. */
const addedCount = (d: BrowserDriver) =>
  d.evaluate(() => {
    const last = ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').at(-1);
    if (!last) return -1;
    const added = JSON.parse(last.payload.json).addedNotes;
    return Array.isArray(added) ? added.length : Object.keys(added ?? {}).length;
  });

const settle = (d: BrowserDriver, ms: number) => d.evaluate((t: number) => new Promise((r) => setTimeout(r, t)), ms);

inEachEngine('the live audition', (browser) => {
  test('the loop handed to the host for the MIDI audition plays the console\u2019s kit at the pads\u2019 levels, and follows a level, a kit and the A/B switch while it plays', async () => {
    const d = browser();
    // A custom kit whose kick is the Dry Kit's, every other pad silent: the MIDI layer is that kick alone.
    await openWith(d, {
      kit: 'custom',
      kitpads: JSON.stringify({ low: { shot: { url: DRY_KICK, label: 'Dry kick' } } }),
      pads: JSON.stringify(Object.fromEntries(EVERY_VOICE.filter((v) => v !== 'low').map((v) => [v, -999]))),
    });
    const refs = { dry: DRY_KICK, session: SESSION_KICK };
    await click(d, MIDI_MODE);
    let from = await bridgeLength(d);
    await click(d, PLAY);
    await playing(d);
    const dry = await heldLoop(d, 0, refs);
    expect(dry.match.dry).toBeGreaterThan(0.95);
    expect(dry.match.session).toBeLessThan(0.6);

    // The kick's fader pressed at its middle: -21 dB, heard at once without a stop.
    from = await bridgeLength(d);
    await pressAt(d, '.tgf-pads [role=slider]', 0.5);
    const quieter = await heldLoop(d, from, refs);
    expect(quieter.at).toBeGreaterThan(dry.at);
    expect(quieter.peak).toBeLessThan(0.3 * dry.peak);
    expect(quieter.match.dry).toBeGreaterThan(0.95);
    expect(await d.evaluate(() => document.querySelector('.tgf-play')?.getAttribute('data-state'))).toBe('on');

    // Another kit (an artist kit, which without the catalogue sounds the Session Kit's kick).
    from = await bridgeLength(d);
    await selectOption(d, '[aria-label="MIDI kit"]', 'mae-okafor');
    const artist = await heldLoop(d, from, refs);
    expect(artist.match.session).toBeGreaterThan(0.95);
    expect(artist.match.dry).toBeLessThan(0.6);

    // B: back to the kit before, the Dry kick again.
    from = await bridgeLength(d);
    await click(d, { selector: '.tgf-ab', text: 'B' });
    const back = await heldLoop(d, from, refs);
    expect(back.match.dry).toBeGreaterThan(0.95);
    await playing(d);
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);

  test('the pad meters light for a pad play and while the groove plays, in the Kit lens and the KIT EDITOR; the playheads run and the keys light with the groove', async () => {
    const d = browser();
    await openWith(d, {});
    await d.evaluate(() => {
      // Each meter row knows its pad, for the watch below.
      document.querySelectorAll('.tgf-pads .tgf-pad').forEach((row) => {
        const name = row.querySelector('.tgf-pad-name .nm')?.textContent ?? '';
        row.setAttribute('data-lane', name);
      });
    });
    await watchLit(d, 'pads', '.tgf-pads .tgf-led span', 'data-on');
    await click(d, '[aria-label="Play the snare"]');
    // The kit's samples are fetched and decoded before the first ping: slow on a busy machine.
    await d.waitFor(() => ((window as any).__lit.pads as string[]).length > 0, undefined, 30_000);
    const afterPing = await litSoFar(d, 'pads');
    expect(afterPing.length).toBe(1);
    expect(afterPing[0]).toMatch(/snare/i);

    await click(d, MIDI_MODE);
    await click(d, PLAY);
    await playing(d);
    // A meter's flash lasts a few frames, and a busy machine drops frames: a lane missed on one
    // pass of the loop lights on a later one.
    await d.waitFor(() => {
      const lit = (window as any).__lit.pads as string[];
      return lit.length >= 3 && lit.some((lane) => /kick|bass/i.test(lane));
    }, undefined, 30_000);

    // The playheads: over the MIDI Out notes, and the waveform dims ahead of the one over it.
    await waitForSelector(d, '[data-testid=midi-playhead]');
    await waitForSelector(d, '.tgf-trans-static path[fill-opacity="0.32"]');

    await click(d, { selector: 'button', text: 'Edit kit…' });
    await waitForSelector(d, '.tgf-padcards');
    await d.evaluate(() => {
      document.querySelectorAll('.tgf-padcard').forEach((card) => card.setAttribute('data-lane', card.querySelector('.tgf-padcard-n')?.textContent ?? ''));
    });
    await watchLit(d, 'cards', '.tgf-padcards .tgf-led span', 'data-on');
    await d.waitFor(() => ((window as any).__lit.cards as string[]).length >= 2, undefined, 30_000);
    await click(d, { selector: 'button', text: 'Done' });

    await click(d, { selector: '.tgf-lens', text: 'Keys' });
    await waitForSelector(d, '.tgf-key[data-voice=low]');
    await watchLit(d, 'keys', '.tgf-key, .tgf-key-btn', 'data-lit');
    // No key is pressed: the groove lights its kick, and more, as the playhead passes its hits.
    await d.waitFor(() => ((window as any).__lit.keys as string[]).includes('low') && (window as any).__lit.keys.length >= 2, undefined, 30_000);
    await click(d, PLAY);
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);

  test('with Rec armed and the loop playing, a note pressed in the MIDI Out editor or a pad tried in the KIT EDITOR adds no note; a key of the Keys lens does', async () => {
    const d = browser();
    await openWith(d, {});
    await d.waitFor(() => ((window as any).__bridgeLog as any[]).some((e) => e.payload?.type === 'uiState'), undefined, 30_000);
    await click(d, { selector: '.tgf-lens', text: 'Keys' });
    await click(d, '.tgf-rec');
    await waitForText(d, '.tgf-rec', 'Rec armed');
    await click(d, PLAY);
    await playing(d);
    await settle(d, 300);
    const before = await addedCount(d);

    const shots = async () => (await d.evaluate(() => ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'previewShot').length)) as number;
    const heard = await shots();
    await click(d, { selector: '.tgf-midi-note', nth: 0 });
    await d.waitFor((n: number) => ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'previewShot').length > n, heard, 10_000);
    await settle(d, 400);
    expect(await addedCount(d)).toBe(before);

    await click(d, { selector: '.tgf-tile', contains: 'SNARE' });
    await waitForSelector(d, '.tgf-padcards');
    const tried = await shots();
    await click(d, '[aria-label^="Play "].tgf-kbtn--round');
    await d.waitFor((n: number) => ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'previewShot').length > n, tried, 10_000);
    await settle(d, 400);
    expect(await addedCount(d)).toBe(before);
    await click(d, { selector: 'button', text: 'Done' });

    // The keys record: the same press through the Keys lens adds a note.
    await click(d, '.tgf-key[data-voice=mid]');
    await d.waitFor(
      (want: number) => {
        const last = ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').at(-1);
        const added = last ? JSON.parse(last.payload.json).addedNotes : null;
        return (Array.isArray(added) ? added.length : Object.keys(added ?? {}).length) === want;
      },
      before + 1,
      15_000,
    );
    await click(d, PLAY);
    expect(await pageErrors(d)).toEqual([]);
  }, 240_000);
});
