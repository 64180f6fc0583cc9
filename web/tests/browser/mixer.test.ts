// The audition mixer in both engines: three meter faces, faders that read in dB, unity on a
// double click, and needles that move from the audition's own analysers.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { requirePageBuild, startPageServer, type PageServer } from './pageServer';
import { inEachEngine } from './engines';
import { boxOf, click, doubleClick, pageErrors, text, texts, waitForSelector } from './page';

let server: PageServer;

beforeAll(async () => {
  requirePageBuild();
  server = await startPageServer();
});

afterAll(async () => {
  await server?.close();
});

const MASTER = '.tgvu-col[data-channel=master]';

inEachEngine('the audition mixer', (browser) => {
  test('shows LOOP, MIDI and MASTER faces; a fader pushed past its top reads +3.5 dB and a double click gives unity', async () => {
    const d = browser();
    server.headScript = null;
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=vu-mixer]');
    expect(await texts(d, '.tgvu-label')).toEqual(['LOOP', 'MIDI', 'MASTER']);
    // Each face's "VU" stands in the display face.
    expect(await d.evaluate(() => Array.from(document.querySelectorAll('.tgvu-face svg text')).filter((t) => t.textContent === 'VU').map((t) => getComputedStyle(t).fontFamily.split(',')[0].replace(/["']/g, '')))).toEqual([
      'Archivo Black',
      'Archivo Black',
      'Archivo Black',
    ]);
    for (const ch of ['loop', 'midi', 'master']) {
      const face = await d.evaluate((c: string) => {
        const g = document.getElementById(`tgvu-ndl-${c}`);
        const svg = g?.closest('svg');
        const r = svg?.getBoundingClientRect();
        return { ticks: svg?.querySelectorAll('line').length ?? 0, width: r?.width ?? 0, height: r?.height ?? 0 };
      }, ch);
      expect(face.ticks).toBeGreaterThan(19);
      expect(face.width).toBeGreaterThan(50);
      expect(face.height).toBeGreaterThan(30);
    }

    const rail = await boxOf(d, `${MASTER} .tgvu-slot`);
    const y = rail.y + rail.height / 2;
    await d.pointer([
      { type: 'move', x: rail.x + rail.width / 2, y },
      { type: 'down' },
      { type: 'move', x: rail.x + rail.width + 60, y },
      { type: 'up' },
    ]);
    await d.waitFor(() => document.querySelector('.tgvu-col[data-channel=master] .tgvu-db')?.textContent === '+3.5 dB');
    // WebKit's driver counts the drag's release as the first click of whatever follows within
    // the double-click time, so the double click would arrive as a triple click whose third
    // press moves the fader again; let that time run out first.
    await d.pointer([{ type: 'pause', ms: 800 }]);

    await doubleClick(d, `${MASTER} .tgvu-slot`);
    await d.waitFor(() => document.querySelector('.tgvu-col[data-channel=master] .tgvu-db')?.textContent === '0.0 dB');
    expect(await text(d, '.tgvu-col[data-channel=loop] .tgvu-db')).toBe('0.0 dB');
    expect(await pageErrors(d)).toEqual([]);
  });

  test('the loop needle leaves its stop while the loop plays', async () => {
    const d = browser();
    server.headScript = null;
    await d.open(server.url);
    await waitForSelector(d, '[data-testid=hit-count]', 90_000);
    const angle = () => Number(/rotate\((-?[\d.]+)/.exec(document.getElementById('tgvu-ndl-loop')?.getAttribute('transform') ?? '')?.[1]);
    expect(await d.evaluate(angle)).toBeLessThan(-50);
    await click(d, '.tgf-play');
    await d.waitFor(() => Number(/rotate\((-?[\d.]+)/.exec(document.getElementById('tgvu-ndl-loop')?.getAttribute('transform') ?? '')?.[1]) > -30, undefined, 15_000);
    expect(await pageErrors(d)).toEqual([]);
  });
});
