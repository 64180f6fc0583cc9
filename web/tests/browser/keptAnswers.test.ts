// The WebKit driver's scripts when WebKitWebDriver loses an answer on its way back: the page
// function runs once, and its answer still arrives. A page stand-in runs the scripts in a
// context of their own, as the browser does; a lossy driver runs each script and then, as the
// real one now and then does, fails to hand back the answer of the ones it was told to lose.
import { describe, expect, test } from 'vitest';
import { createContext, runInContext } from 'node:vm';
import { answersKept, type ExecuteScript } from './driver/keptAnswers';

const LOST = 'Could not parse script result';

/** A page with a counter its functions may bump, and a driver that loses the answers of the scripts numbered in `lose`. */
function lossyPage(lose: (n: number) => boolean, failWith = LOST) {
  const window: Record<string, unknown> = { bumps: 0 };
  const context = createContext({ window, setTimeout });
  let scripts = 0;
  const execute: ExecuteScript = async <R>(script: string, ...args: unknown[]): Promise<R> => {
    const n = ++scripts;
    context.args = args;
    const answer = await runInContext('(function () {' + script + '}).apply(null, args)', context);
    if (lose(n)) throw new Error(failWith);
    // What WebDriver hands back is the answer's JSON.
    return JSON.parse(JSON.stringify(answer ?? null)) as R;
  };
  return { window, execute, scripts: () => scripts };
}

const bump = (by: number) => {
  const w = window as unknown as { bumps: number };
  w.bumps += by;
  return { bumps: w.bumps };
};
const bumpLater = (by: number) =>
  new Promise((r) =>
    setTimeout(() => {
      const w = window as unknown as { bumps: number };
      w.bumps += by;
      r({ bumps: w.bumps });
    }, 1),
  );

describe('an answer WebKitWebDriver loses on its way back', () => {
  test.each([
    ['a plain answer lost once', bump, [1]],
    ['an awaited answer lost once', bumpLater, [1]],
    ['an answer lost, and its first reading lost too', bump, [1, 2]],
    ['the second of two calls lost', bump, [2]],
  ] as const)('%s arrives, and the function ran once', async (_name, fn, lost) => {
    const page = lossyPage((n) => (lost as readonly number[]).includes(n));
    const run = answersKept(page.execute);
    const first = await run<{ bumps: number }>(fn, 2);
    const second = await run<{ bumps: number }>(fn, 3);
    expect([first, second]).toEqual([{ bumps: 2 }, { bumps: 5 }]);
    expect(page.window.bumps).toBe(5);
  });

  test('an answer lost at every reading fails with the driver\u2019s own error, the function having run once', async () => {
    const page = lossyPage(() => true);
    const run = answersKept(page.execute);
    await expect(run(bump, 1)).rejects.toThrow(LOST);
    expect(page.window.bumps).toBe(1);
  });

  test('an error of another kind is the scenario\u2019s at once, and nothing is read again', async () => {
    const page = lossyPage((n) => n === 1, 'javascript error: boom');
    const run = answersKept(page.execute);
    await expect(run(bump, 1)).rejects.toThrow('boom');
    expect(page.scripts()).toBe(1);
  });

  test('the page keeps only the last few answers', async () => {
    const page = lossyPage(() => false);
    const run = answersKept(page.execute);
    for (let i = 0; i < 50; i++) await run(() => 'x'.repeat(1000), null);
    expect((page.window.__tgDriverAnswers as Map<number, unknown>).size).toBeLessThanOrEqual(8);
  });
});
