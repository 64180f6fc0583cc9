// What an idle page does: its animation frame requests, React's commits, its timers that
// fire and its running animations, counted from before the page's own scripts run (React
// reports each commit to a development-tools hook when one exists).
import type { BrowserDriver } from './engines';

export const IDLE_PROBE_SCRIPT = `
  window.__idle = { commits: 0, frames: 0, timers: 0 };
  const askFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => { window.__idle.frames++; return askFrame(cb); };
  const later = window.setTimeout.bind(window);
  window.setTimeout = (cb, ...rest) => later(typeof cb === 'function' ? (...a) => { window.__idle.timers++; cb(...a); } : cb, ...rest);
  const every = window.setInterval.bind(window);
  window.setInterval = (cb, ...rest) => every(typeof cb === 'function' ? (...a) => { window.__idle.timers++; cb(...a); } : cb, ...rest);
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true, renderers: new Map(), inject: () => 1, checkDCE: () => {},
    onCommitFiberRoot: () => { window.__idle.commits++; }, onCommitFiberUnmount: () => {}, onPostCommitFiberRoot: () => {},
  };`;

export interface IdleWork {
  commits: number;
  frames: number;
  timers: number;
  animations: number;
}

const resetCounts = (d: BrowserDriver) => d.evaluate(() => Object.assign((window as any).__idle, { commits: 0, frames: 0, timers: 0 }));
const counts = (d: BrowserDriver) =>
  d.evaluate(() => {
    const w = (window as any).__idle;
    // Only animations that keep running count: a finished transition holds nothing.
    const animations = document.getAnimations().filter((a) => a.playState === 'running').length;
    return { commits: w.commits, frames: w.frames, timers: w.timers, animations } as IdleWork;
  });

/** Waits (at most 20 s) for a second in which the page does nothing: a load's own late work ends by itself. */
export async function untilQuiet(d: BrowserDriver): Promise<void> {
  for (let tries = 0; tries < 20; tries++) {
    await resetCounts(d);
    await new Promise((r) => setTimeout(r, 1000));
    const w = await counts(d);
    if (w.commits === 0 && w.frames === 0 && w.timers === 0) return;
  }
}

/**
 * The page's work over a second in which the editor pushes `state` ten times, as it does every
 * 100 ms whether or not anything changed.
 */
export async function workOverQuietSecond(d: BrowserDriver, state: object): Promise<IdleWork> {
  await resetCounts(d);
  for (let i = 0; i < 10; i++) {
    await d.evaluate((s) => (window as any).__fromNative('tgFromNative', s), { ...state });
    await new Promise((r) => setTimeout(r, 100));
  }
  await new Promise((r) => setTimeout(r, 500));
  return counts(d);
}
