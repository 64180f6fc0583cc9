// What the stand-in host and the page's edit state say, read the same way by every scenario that
// plays along with a rolling host.
import type { BrowserDriver } from './engines';

export interface HostEntry {
  type: string;
  at: number;
  pos: number | null;
  /** For a key: where the loop stood at the press's own time, a moment before the page got it. */
  pressPos?: number | null;
  len?: number;
}

export const hostLog = (d: BrowserDriver): Promise<HostEntry[]> => d.evaluate(() => (window as any).__fakeHost.log());

/** Lets `ms` pass on the page's own clock. */
export const settle = (d: BrowserDriver, ms: number) => d.evaluate((t: number) => new Promise((r) => setTimeout(r, t)), ms);

/** The notes the groove's last edit state adds, in the order they were added. */
export const addedNotes = (d: BrowserDriver): Promise<{ id: number; timeSec: number }[]> =>
  d.evaluate(() => {
    const last = ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').at(-1);
    const added = last ? JSON.parse(last.payload.json).addedNotes : [];
    return (Array.isArray(added) ? added : Object.values(added ?? {})).slice().sort((a: any, b: any) => a.id - b.id);
  });

/** Waits until the groove's edit state adds at least `n` notes. */
export const waitForAdded = (d: BrowserDriver, n: number, limitMs: number) =>
  d.waitFor(
    (want: number) => {
      const last = ((window as any).__bridgeLog as any[]).filter((e) => e.payload?.type === 'uiState').at(-1);
      const added = last ? JSON.parse(last.payload.json).addedNotes : [];
      return (Array.isArray(added) ? added.length : Object.keys(added ?? {}).length) >= want;
    },
    n,
    limitMs,
  );

/** The shorter distance round a loop of `len` seconds between two places in it. */
export const apart = (a: number, b: number, len: number) => {
  const d = Math.abs(a - b) % len;
  return Math.min(d, len - d);
};
