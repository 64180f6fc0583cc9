import { afterAll, beforeAll, test } from 'vitest';
import { writeFileSync, mkdirSync } from 'node:fs';
import { startPageServer, type PageServer } from './pageServer';
import { FAKE_BRIDGE_SCRIPT } from './fakeBridge';
import { inEachEngine } from './engines';
import { waitForSelector } from './page';
let server: PageServer;
beforeAll(async () => { server = await startPageServer(); });
afterAll(async () => { await server?.close(); });
inEachEngine('probe', (browser, engine) => {
  test('p', async () => {
    const d = browser();
    server.headScript = FAKE_BRIDGE_SCRIPT;
    mkdirSync('/tmp/shots', { recursive: true });
    for (const [w, h] of [[864, 593], [2880, 1976]]) {
      await d.open(server.url, { width: w, height: h });
      await waitForSelector(d, '[data-testid=hit-count]', 90_000);
      await d.evaluate(() => (window as any).__fromNative('tgFromNative', { capturing: true, seconds: 12.3, hostBpm: 128, captureId: 0, peaks: Array.from({ length: 80 }, (_, i) => Math.abs(Math.sin(i / 5))) }));
      await new Promise((r) => setTimeout(r, 1500));
      writeFileSync(`/tmp/shots/${engine}-${w}-capturing.png`, await d.screenshot());
      await d.evaluate(() => (window as any).__fromNative('tgFromNative', { capturing: false, seconds: 0, hostBpm: 128, captureId: 1 }));
      await d.waitFor(() => !!Array.from(document.querySelectorAll('button')).find((b) => b.textContent === 'Full'), undefined, 90000);
      await new Promise((r) => setTimeout(r, 1500));
      writeFileSync(`/tmp/shots/${engine}-${w}.png`, await d.screenshot());
    }
  }, 400000);
});
