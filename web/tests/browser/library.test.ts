// The update check and the Larder library in both engines, against the catalogue stub: the
// page built with the stub as its content API, served behind a proxy that forwards the way
// the editor's does.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { startCatalogueStub, type CatalogueStub } from '../support/catalogueStub';
import { buildPageFor, TEST_WEB_HOST, type PageBuild } from '../support/pageBuild';
import { inEachEngine, type BrowserDriver } from './engines';
import { attr, click, count, fromNative, pageErrors, selectOption, text, texts, toNative, waitForSelector } from './page';

let stub: CatalogueStub;
let build: PageBuild;
let server: PageServer;
let plain: PageServer;
let offline: PageServer;
let cutOff: PageServer;

beforeAll(async () => {
  requirePageBuild();
  stub = await startCatalogueStub();
  build = await buildPageFor(stub.origin + '/api');
  const catalogue = { apiBase: stub.apiBase, versionsAddress: stub.versionsAddress };
  server = await startPageServer({ dist: build.dir, catalogue });
  // The ordinary build names no catalogue or web host, whatever its proxy can reach.
  plain = await startPageServer({ catalogue });
  offline = await startPageServer();
  // A build that names the catalogue, on a machine whose proxy cannot reach it.
  cutOff = await startPageServer({ dist: build.dir });
}, 120_000);

afterAll(async () => {
  await server?.close();
  await plain?.close();
  await offline?.close();
  await cutOff?.close();
  await stub?.close();
  build?.remove();
});

// Every media element that is asked to play, and the source it had then.
function recordPlays(): void {
  const w = window as any;
  w.__plays = [];
  w.__media = [];
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
    if (!w.__media.includes(this)) w.__media.push(this);
    w.__plays.push(this.src);
    return play.call(this);
  };
}

async function open(d: BrowserDriver, on: PageServer, query = '', bridge = true): Promise<void> {
  on.requests.length = 0;
  on.headScript = (bridge ? FAKE_BRIDGE_SCRIPT : '') + '(' + recordPlays.toString() + ')();';
  await d.open(on.url + query);
}

const RUNNING = { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, version: '0.1.43' };

/** The editor's state, once the page has said it listens (the editor repeats it until then). */
async function sendRunningVersion(d: BrowserDriver): Promise<void> {
  await d.waitFor(() => (window as any).__bridgeLog.some((e: any) => e.payload?.type === 'ready'));
  await fromNative(d, 'tgFromNative', RUNNING);
}
const coverTitles = (d: BrowserDriver) => texts(d, '.fp-cover .fp-cover-title');
const playKeys = (d: BrowserDriver) => d.evaluate(() => Array.from(document.querySelectorAll('.fp-strip .fp-key--icon')).map((e) => e.getAttribute('aria-label')));
const mediaState = (d: BrowserDriver) =>
  d.evaluate(() => ({ count: (window as any).__media.length, src: (window as any).__media[0]?.src, paused: (window as any).__media[0]?.paused }));
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

inEachEngine('the update check', (browser) => {
  test('a newer published version shows the update button, whose press asks the editor to open the plug-ins page', async () => {
    const d = browser();
    await open(d, server);
    await sendRunningVersion(d);
    await waitForSelector(d, '.tg-update-btn', 30_000);
    expect(await text(d, '.tg-update-btn')).toBe('Update available · v0.1.44 ↗');
    expect(await attr(d, '.tg-update-btn', 'title')).toBe('Version 0.1.44 is available — open Your Plug-Ins on The Larder');
    expect(await text(d, '.tg-update-v')).toBe('v0.1.43');
    expect(server.requests.filter((r) => r.includes('versions.json'))).toEqual(['/larderdl/versions.json']);

    await click(d, '.tg-update-btn');
    // The press's message is not always the last one: the idle page hands the editor the demo
    // loop's audition ahead of a Play, at a moment of its own.
    await d.waitFor(() => (window as any).__bridgeLog.some((e: any) => e.payload?.type === 'openExternal'));
    expect(await toNative(d, 'openExternal')).toEqual([{ type: 'openExternal', url: TEST_WEB_HOST + '/?plugins' }]);
    expect(await pageErrors(d)).toEqual([]);
  });

  test('a build without a web host shows the running version alone, and so does an unreadable document', async () => {
    const d = browser();
    for (const [on, override] of [
      [plain, null],
      [server, { type: 'text/html', body: '<html>Bad gateway</html>' }],
    ] as const) {
      if (override) stub.overrides.set('/download/versions.json', override);
      try {
        await open(d, on);
        await sendRunningVersion(d);
        await waitForSelector(d, '.tg-update-v');
        // The document has been asked for and answered by now.
        await d.waitFor(() => performance.getEntriesByType('resource').some((e) => e.name.includes('versions.json')));
        await sleep(300);
        expect(await count(d, '.tg-update-btn')).toBe(0);
        expect(await text(d, '.tg-update-v')).toBe('v0.1.43');
        expect(await pageErrors(d)).toEqual([]);
      } finally {
        stub.overrides.delete('/download/versions.json');
      }
    }
  });
});

inEachEngine('the Larder library', (browser) => {
  test('packs in priority order with the hidden ones left out; a pack plays one preview at a time and hands a loop to the workspace', async () => {
    const d = browser();
    stub.requests.length = 0;
    await open(d, server, '?tab=larder');
    await waitForSelector(d, '.fp-cover', 30_000);
    expect(await coverTitles(d)).toEqual(['Porch Light Breaks', 'Backline Essentials', 'Dust Bowl Breaks', 'Midiland Grooves', 'Night Shift', 'First Steps Sampler']);
    expect(stub.requests).toContain('/api/releases?limit=200');
    // The catalogue's starter loops have replaced the demo loops in the loop list.
    await d.waitFor(() => document.querySelectorAll('[aria-label="Choose a loop"] option').length === 5);
    expect(await texts(d, '[aria-label="Choose a loop"] option')).toEqual([
      'Choose a loop…',
      'Stub Starter — Test Drummer · 120',
      'Second Starter — Test Drummer · 96',
      'Browse the Larder library…',
      'Open an audio file…',
    ]);
    // Covers are asked for at twice their 200 px on a display without a pixel ratio of its own.
    expect(await attr(d, '.fp-cover img', 'src')).toBe(stub.origin + '/art/porch-light-breaks.svg?width=200');

    await click(d, { selector: '.fp-cover', contains: 'Porch Light Breaks' });
    await waitForSelector(d, '.fp-strip');
    expect(await text(d, '.fp-pack-sub')).toBe('Mae Okafor · 2 loops');
    expect(await texts(d, '.fp-strip-name')).toEqual(['Porch Groove', 'porch_shuffle_120.wav']);
    expect(await texts(d, '.fp-strip .fp-lcd')).toEqual(['120 BPM', '120 BPM']);
    expect(await d.evaluate(() => document.querySelector('.fp-strip')!.querySelectorAll('svg rect').length)).toBe(72);

    const preview = (id: string) => stub.origin + '/api/assets/' + id + '/preview-audio';
    const key = (nth: number) => ({ selector: '.fp-strip .fp-key--icon', nth });
    await click(d, key(0));
    await d.waitFor(() => (window as any).__media[0]?.currentTime > 0);
    expect(await playKeys(d)).toEqual(['Pause preview', 'Play preview']);
    expect(await mediaState(d)).toEqual({ count: 1, src: preview('a-1061'), paused: false });

    // Another loop takes over the one player.
    await click(d, key(1));
    expect(await playKeys(d)).toEqual(['Play preview', 'Pause preview']);
    expect(await mediaState(d)).toMatchObject({ count: 1, src: preview('a-1062') });

    // Space pauses and resumes it, unless the user is typing.
    await d.press('Space');
    expect(await playKeys(d)).toEqual(['Play preview', 'Play preview']);
    expect(await mediaState(d)).toMatchObject({ paused: true });
    await d.press('Space');
    expect(await playKeys(d)).toEqual(['Play preview', 'Pause preview']);
    expect(await mediaState(d)).toMatchObject({ paused: false });
    await d.evaluate(() => {
      const probe = Object.assign(document.createElement('input'), { id: 'probe' });
      document.body.appendChild(probe);
      probe.focus();
    });
    await d.press('Space');
    expect(await playKeys(d)).toEqual(['Play preview', 'Pause preview']);

    // Back to the packs keeps the preview playing.
    await click(d, { selector: '.fp-head .fp-key', contains: 'Larder' });
    await waitForSelector(d, '.fp-cover');
    expect(await mediaState(d)).toMatchObject({ paused: false });
    await click(d, { selector: '.fp-cover', contains: 'Porch Light Breaks' });
    await waitForSelector(d, '.fp-strip');

    await click(d, { selector: '.fp-strip button', text: 'Extract groove' });
    await d.waitFor(() => document.querySelector('[data-testid=source] strong')?.textContent === 'Porch Groove', undefined, 60_000);
    expect(await attr(d, '[data-testid=source]', 'data-load-id')).toBe('1000001');
    expect(await text(d, '[data-testid=loop-tag]')).toBe('Larder');
    expect(await count(d, '.fp-browser')).toBe(0);
    expect(await mediaState(d)).toMatchObject({ count: 1, paused: true });
    expect(server.requests).toContain('/larderapi/assets/a-1061/preview-audio');
    expect(await pageErrors(d)).toEqual([]);
  }, 150_000);

  test('ids with slashes and spaces stay one segment; a preview that cannot play lets go of its pause key', async () => {
    const d = browser();
    stub.requests.length = 0;
    stub.overrides.set('/api/assets/a%201091%2Flate/preview-audio', { status: 404, type: 'text/html', body: '<h1>gone</h1>' });
    try {
      await open(d, server, '?tab=larder', false);
      await waitForSelector(d, '.fp-cover', 30_000);
      await click(d, { selector: '.fp-cover', contains: 'Night Shift' });
      await waitForSelector(d, '.fp-strip');
      expect(stub.requests).toContain('/api/releases/p%2F109');
      expect(await text(d, '.fp-strip .fp-lcd')).toBe('96 BPM');
      await click(d, '.fp-strip .fp-key--icon');
      await d.waitFor(() => (window as any).__plays.length === 1);
      expect(await d.evaluate(() => (window as any).__plays)).toEqual([stub.origin + '/api/assets/a%201091%2Flate/preview-audio']);
      await d.waitFor(() => document.querySelector('.fp-strip .fp-key--icon')?.getAttribute('aria-label') === 'Play preview', undefined, 15_000);
      expect(await attr(d, '.fp-strip', 'data-on')).toBe('false');

      // A pack without audio loops says so.
      await click(d, { selector: '.fp-head .fp-key', contains: 'Larder' });
      await waitForSelector(d, '.fp-cover');
      await click(d, { selector: '.fp-cover', contains: 'Backline Essentials' });
      await waitForSelector(d, '.fp-pack');
      await waitForSelector(d, '.fp-pack .fp-message');
      expect(await text(d, '.fp-pack .fp-message')).toBe('No audio loops in this pack.');
      expect(await text(d, '.fp-pack-sub')).toBe('Rue Marsh · 0 loops');
      expect(await pageErrors(d)).toEqual([]);
    } finally {
      stub.overrides.clear();
    }
  });

  test.each([
    ['a releases answer that is no list gives an empty library', '{"releases":"soon"}', [], null],
    ['non-objects in the list are passed over', '[null, 7, "x", {"id":"p-1","title":"Kept","genre":"Loops and Samples"}]', ['Kept'], null],
    ['a pack that fails to load keeps the list under its message', null, ['Porch Light Breaks'], "Couldn't load that pack."],
  ] as const)('%s', async (_name, releases, titles, message) => {
    const d = browser();
    if (releases) stub.overrides.set('/api/releases', { body: releases });
    else {
      stub.overrides.set('/api/releases', { body: JSON.stringify([{ id: 'p-106', title: 'Porch Light Breaks', genre: 'Loops and Samples' }]) });
      stub.overrides.set('/api/releases/p-106', { body: '{"assets":' });
    }
    try {
      await open(d, server, '?tab=larder', false);
      await waitForSelector(d, '.fp-browser', 30_000);
      await d.waitFor(() => !document.querySelector('.fp-message')?.textContent?.startsWith('Opening'), undefined, 30_000);
      if (!releases) {
        await waitForSelector(d, '.fp-cover');
        await click(d, '.fp-cover');
      }
      if (message) await waitForSelector(d, '.fp-message');
      expect(await coverTitles(d)).toEqual(titles);
      expect(await count(d, '.fp-message')).toBe(message ? 1 : 0);
      if (message) expect(await text(d, '.fp-message')).toBe(message);
      expect(await pageErrors(d)).toEqual([]);
    } finally {
      stub.overrides.clear();
    }
  });

  // The faceplate's ground stays dark; the panels' text must stay readable on their own ground.
  test.each([
    ['cool-light', { faceplate: 'rgb(10, 13, 19)', title: 'rgb(32, 36, 43)', lcd: 'rgb(240, 196, 106)' }],
    ['crimson', { faceplate: 'rgb(10, 13, 19)', title: 'rgb(242, 244, 247)', lcd: 'rgb(255, 90, 74)' }],
  ])('under %s the panels draw in their own colours inside the dark faceplate', async (theme, wanted) => {
    const d = browser();
    await open(d, server, '?tab=larder&theme=' + theme);
    await waitForSelector(d, '.fp-cover', 30_000);
    await click(d, { selector: '.fp-cover', contains: 'Porch Light Breaks' });
    await waitForSelector(d, '.fp-strip .fp-lcd');
    expect(
      await d.evaluate(() => ({
        faceplate: getComputedStyle(document.querySelector('.tgf')!).backgroundColor,
        title: getComputedStyle(document.querySelector('.fp-pack-title')!).color,
        lcd: getComputedStyle(document.querySelector('.fp-strip .fp-lcd')!).color,
      })),
    ).toEqual(wanted);
  });

  test('reached from the menu and the loop list; a build without a catalogue says so, and Close returns to the workspace', async () => {
    const d = browser();
    await open(d, offline, '', false);
    await waitForSelector(d, '[data-testid=source] strong', 60_000);
    await click(d, '[aria-label="More"]');
    await click(d, { selector: '[role=menuitem]', text: 'Larder library' });
    await d.waitFor(
      () => Array.from(document.querySelectorAll('.fp-message')).some((e) => e.textContent === 'This build has no Larder catalogue — the built-in loops and kits work without it.'),
      undefined,
      30_000,
    );
    await click(d, '[aria-label="Close the Larder library"]');
    expect(await count(d, '.fp-browser')).toBe(0);
    await selectOption(d, '[aria-label="Choose a loop"]', 'larder');
    await waitForSelector(d, '.fp-browser');
    expect(await pageErrors(d)).toEqual([]);
  });

  test('a build with a catalogue that cannot be reached asks the user to check the connection', async () => {
    const d = browser();
    await open(d, cutOff, '?tab=larder', false);
    await d.waitFor(
      () => Array.from(document.querySelectorAll('.fp-message')).some((e) => e.textContent === "Couldn't reach the Larder — check your connection."),
      undefined,
      30_000,
    );
  });
});
