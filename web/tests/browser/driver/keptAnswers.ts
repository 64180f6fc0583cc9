// Now and then, under load, WebKitWebDriver cannot read back what a script returned ("Could
// not parse script result"), though the script did run in the page. Running it again would do
// what it does twice, so every script keeps its answer in the page under its number, and an
// answer lost on the way back is read from there instead.

/** Runs a script in the page with these arguments and gives its (awaited) answer, as WebDriver does. */
export type ExecuteScript = <R>(script: string, ...args: unknown[]) => Promise<R>;

export const isLostAnswer = (e: unknown): boolean => e instanceof Error && /Could not (parse|retrieve) script result/.test(e.message);

/** How many times a lost answer is read again before the loss is the scenario's failure. */
const READS = 3;

// Only the last few answers stay: a lost one is read at once.
const KEEP =
  'const keep = (id, r) => {' +
  '  const put = (v) => {' +
  '    const kept = window.__tgDriverAnswers || (window.__tgDriverAnswers = new Map());' +
  '    kept.set(id, v);' +
  '    while (kept.size > 8) kept.delete(kept.keys().next().value);' +
  '    return v;' +
  '  };' +
  "  return r && typeof r.then === 'function' ? r.then(put) : put(r);" +
  '};';
const READ_KEPT = 'const kept = window.__tgDriverAnswers; return kept && kept.has(arguments[0]) ? [kept.get(arguments[0])] : null;';

/**
 * Runs page functions (by their source text, with one argument) through `execute`, and gives
 * each one's answer even when the driver lost it on the way back; the function runs once.
 */
export function answersKept(execute: ExecuteScript): <R>(fn: Function, arg: unknown) => Promise<R> {
  let asked = 0;
  return async <R>(fn: Function, arg: unknown): Promise<R> => {
    const id = ++asked;
    try {
      return await execute<R>(KEEP + 'return keep(arguments[1], (' + fn.toString() + ')(arguments[0]));', arg === undefined ? null : arg, id);
    } catch (e) {
      if (!isLostAnswer(e)) throw e;
      for (let read = 0; read < READS; read++) {
        try {
          const kept = await execute<[R] | null>(READ_KEPT, id);
          if (kept) return kept[0];
          break;
        } catch (again) {
          if (!isLostAnswer(again)) throw again;
        }
      }
      throw e;
    }
  };
}
