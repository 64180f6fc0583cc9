// The same files through the same decoding in WebKitGTK, the engine inside the editor.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchWebKit, requireWebKit, type WebKitSession } from './webkit';
import { startModuleServer, type ModuleServer } from './moduleServer';
import { DECODE_CASES, ENGINE_MODULE, makeAudioFixtures } from './audioFixtures';

let dir: string;
let server: ModuleServer;
let browser: WebKitSession;

beforeAll(async () => {
  requireWebKit();
  dir = mkdtempSync(join(tmpdir(), 'tg-decode-webkit-'));
  makeAudioFixtures(dir);
  server = await startModuleServer(dir);
  browser = await launchWebKit();
  await browser.goto(server.origin + '/');
  await browser.run(
    "const s = document.createElement('script'); s.type = 'module'; s.textContent = arguments[0]; document.head.appendChild(s);",
    ENGINE_MODULE,
  );
  await browser.waitFor('return window.__engine !== undefined', 30_000);
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// WebDriver waits for a returned promise, so the decode can be awaited in the page.
const DECODE = `
  const bytes = await (await fetch('/files/' + arguments[0])).arrayBuffer();
  try {
    const b = await window.__engine.decodeAudio(bytes);
    return { rate: b.sampleRate, channels: b.numberOfChannels, length: b.length, loud: b.getChannelData(0).some((x) => x !== 0) };
  } catch (e) {
    return { error: String(e) };
  }`;

describe('decoding audio files in WebKitGTK', () => {
  test.each(DECODE_CASES)('$name', async ({ file, channels, seconds, slack }) => {
    const d = await browser.run<{ rate: number; channels: number; length: number; loud: boolean; error?: string }>(
      `return (async () => {${DECODE}})();`,
      file,
    );
    expect(d.error).toBeUndefined();
    expect(d.rate).toBe(44100);
    expect(d.channels).toBe(channels);
    expect(Math.abs(d.length - seconds * 44100)).toBeLessThanOrEqual(slack);
    expect(d.loud).toBe(true);
  }, 60_000);

  test('bytes no decoder understands reject', async () => {
    const d = await browser.run<{ error?: string }>(`return (async () => {${DECODE}})();`, 'noise.bin');
    expect(d.error).toBeDefined();
  }, 60_000);
});
