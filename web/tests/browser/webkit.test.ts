// The page's main path in the editor's own engine, so nothing works only in Chromium.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { demoRequests, requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { launchWebKit, requireWebKit, type WebKitSession } from './webkit';
import { EXPECTED_BOOT_LOG, FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { DEMO_LOOPS } from '../../src/shell/loopList';

let server: PageServer;
let browser: WebKitSession;

beforeAll(async () => {
  requirePageBuild();
  requireWebKit();
  server = await startPageServer();
  browser = await launchWebKit();
}, 90_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const SOURCE_SHOWN = "return !!document.querySelector('[data-testid=source] strong')";
const sourceName = () => browser.run<string>("return document.querySelector('[data-testid=source] strong').textContent");

describe('the built page in WebKitGTK', () => {
  test('with the bridge: listeners, then ready, then a demo loop', async () => {
    server.requests.length = 0;
    server.headScript = FAKE_BRIDGE_SCRIPT;
    await browser.goto(server.url);
    await browser.waitFor(SOURCE_SHOWN, 60_000);
    const log = await browser.run<unknown[]>('return window.__bridgeLog');
    expect(log.slice(0, 7)).toEqual(EXPECTED_BOOT_LOG);
    expect(demoRequests(server)).toHaveLength(1);
    expect(DEMO_LOOPS.map((l) => l.name)).toContain(await sourceName());
    await browser.run('window.larderDesktop.kit.clear()');
    expect(await browser.run('return window.__bridgeLog[window.__bridgeLog.length - 1]')).toEqual({ emit: 'tgToNative', payload: { type: 'kitClear' } });
  }, 150_000);

  test('a new capture id is imported once, decoded by the engine itself', async () => {
    server.requests.length = 0;
    server.headScript = FAKE_BRIDGE_SCRIPT;
    await browser.goto(server.url);
    await browser.waitFor(SOURCE_SHOWN, 60_000);
    const state = { capturing: false, seconds: 0, hostBpm: 128, captureId: 2 };
    await browser.run("window.__fromNative('tgFromNative', arguments[0]); window.__fromNative('tgFromNative', arguments[0]);", state);
    await browser.waitFor("return document.querySelector('[data-testid=source] strong').textContent.startsWith('DAW capture 2')", 90_000);
    expect(await sourceName()).toMatch(/^DAW capture 2 · auto-loop [248] bars$/);
    expect(server.requests.filter((r) => r.startsWith('/capture.wav'))).toEqual(['/capture.wav?id=2']);
  }, 150_000);

  test('without a bridge: a demo loop loads on its own', async () => {
    server.requests.length = 0;
    server.headScript = null;
    await browser.goto(server.url);
    await browser.waitFor(SOURCE_SHOWN, 60_000);
    expect(demoRequests(server)).toHaveLength(1);
    expect(await browser.run('return window.larderDesktop.preview === undefined && typeof window.larderDesktop.saveMidi')).toBe('function');
    expect(await browser.run("return document.querySelector('[data-testid=status]').textContent")).toBe(
      'starter loop loaded — capture your track to steal its pocket',
    );
    // The page zooms to the window here too, although this engine measures differently.
    const { scale, expected } = await browser.run<{ scale: number; expected: number }>(
      "return { scale: Number(document.documentElement.style.getPropertyValue('--ui-scale')), expected: Math.min(3, Math.max(0.5, Math.min(innerWidth / 1440, innerHeight / 988))) }",
    );
    expect(expected).not.toBe(1);
    expect(scale).toBeCloseTo(expected, 3);
  }, 150_000);
});
