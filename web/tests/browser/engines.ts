// Declares browser scenarios once and runs them in both engines the page meets: Chromium
// (a plain browser) and WebKitGTK (the editor's own web view).
import { afterAll, afterEach, beforeAll, beforeEach, describe } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserDriver, EngineName } from './driver/driver';
import { launchChromium } from './driver/chromium';
import { launchWebKit } from './driver/webkit';
import { setScenarioTime } from './driver/deadline';
import { ARTIFACTS_DIR } from './page';

export type { BrowserDriver, EngineName } from './driver/driver';

export const ENGINES: readonly { name: EngineName; launch(): Promise<BrowserDriver> }[] = [
  { name: 'chromium', launch: launchChromium },
  { name: 'webkit', launch: launchWebKit },
];

/** Where a failed scenario leaves the picture of what its page showed last. */
export const FAILURES_DIR = join(ARTIFACTS_DIR, 'failures');

const LAST_LOOK_MS = 20_000;

/** A picture of the page as the scenario failed, if the browser can still give one soon. */
async function keepLastLook(d: BrowserDriver, engine: EngineName, test: string): Promise<void> {
  const name = `${engine}-${test.replace(/[^A-Za-z0-9]+/g, '-').slice(0, 90)}.png`;
  const shot = await Promise.race([d.screenshot().catch(() => null), new Promise<null>((r) => setTimeout(() => r(null), LAST_LOOK_MS))]);
  if (!shot) return;
  mkdirSync(FAILURES_DIR, { recursive: true });
  writeFileSync(join(FAILURES_DIR, name), shot);
}

/**
 * One group of scenarios per engine, each with its own browser for the whole group (a fresh
 * one after a failure). `body` declares the tests; `browser()` gives the engine's driver
 * inside them. A check that only one engine can make asks `engine`.
 */
export function inEachEngine(title: string, body: (browser: () => BrowserDriver, engine: EngineName) => void): void {
  for (const { name, launch } of ENGINES) {
    describe(`${title} in ${name}`, () => {
      let driver: BrowserDriver | null = null;
      // A start that outlives its hook's limit still ends with a browser, which is closed then.
      let starting: Promise<BrowserDriver> | null = null;
      const start = async () => {
        starting = launch();
        driver = await starting;
        starting = null;
      };
      beforeAll(start, 120_000);
      // Every wait inside a scenario may take as long as the scenario may.
      beforeEach(({ task }) => setScenarioTime(task.timeout));
      // A scenario that failed may have left its browser dead or stuck (WebKitWebDriver now
      // and then loses its session under load): the scenarios after it get a browser of their
      // own, once a picture of what the failed one showed is kept.
      afterEach(async ({ task }) => {
        setScenarioTime(null);
        if (task.result?.state !== 'fail') return;
        const old = driver;
        driver = null;
        if (old) await keepLastLook(old, name, task.name);
        await old?.close().catch(() => undefined);
        await start();
      }, 120_000);
      afterAll(async () => {
        const late = starting;
        await driver?.close();
        if (late) await (await late.catch(() => null))?.close();
      }, 120_000);
      body(() => {
        if (!driver) throw new Error(name + ' did not start');
        return driver;
      }, name);
    });
  }
}
