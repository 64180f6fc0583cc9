// The loops the page offers without the user's own audio: four demo loops that travel
// with the page, replaced by the catalogue's starter loops when it answers with any.

import { besideScript } from './besideScript';
import { pathSegment } from './endpoints';

export interface LoopItem {
  name: string;
  bpm: number;
  url: string;
  /** A prepared edit state that the Extract view applies when the loop loads. */
  edits?: Record<string, unknown>;
}


export const DEMO_LOOPS: readonly LoopItem[] = [
  { name: 'Porchlight — Mae Okafor', bpm: 94, url: besideScript('porchlight-94-Pq7aLm2x.wav') },
  { name: 'Foundry — Tomas Reyes', bpm: 128, url: besideScript('foundry-128-Fd3kR9wQ.wav') },
  { name: 'Embers — Ilse Varga', bpm: 82, url: besideScript('embers-82-Em5vTc8N.wav') },
  { name: 'Tumbleweed — Kofi Brandt', bpm: 82, url: besideScript('tumbleweed-82-Tw2hJy6B.wav') },
];

export const STARTER_LOOPS_PATH = 'larderapi/plugin/starterloops';

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * One starter-document entry as a loop-list item; the file name is one path segment. An
 * entry whose file cannot be one (none, "." or "..") has no audio to fetch and gives null.
 */
export function starterItem(entry: Record<string, unknown>): LoopItem | null {
  const file = pathSegment(entry.file);
  if (file === null) return null;
  const item: LoopItem = {
    name: String(entry.label ?? ''),
    bpm: Number(entry.bpm),
    url: STARTER_LOOPS_PATH + '/audio/' + file,
  };
  if (isRecord(entry.edits)) item.edits = entry.edits;
  return item;
}

type FetchLike = (url: string) => Promise<{ ok: boolean; json(): Promise<unknown> }>;

/** The catalogue's starter loops, or null when it is unreachable or has none. */
export async function fetchStarterLoops(fetchFn: FetchLike = (u) => fetch(u)): Promise<LoopItem[] | null> {
  try {
    const res = await fetchFn(STARTER_LOOPS_PATH);
    if (!res.ok) return null;
    const doc = await res.json();
    const loops = isRecord(doc) ? doc.loops : undefined;
    if (!Array.isArray(loops)) return null;
    const items = loops.filter(isRecord).map(starterItem).filter((l): l is LoopItem => l !== null);
    return items.length > 0 ? items : null;
  } catch {
    return null;
  }
}

/**
 * Index of the item that a step of -1 or +1 loads, from the item whose name is the
 * current source's; without one, forward starts at the first item and back at the last.
 */
export function stepIndex(list: readonly LoopItem[], currentName: string | undefined, step: -1 | 1): number | null {
  const count = list.length;
  if (count === 0) return null;
  const found = currentName === undefined ? -1 : list.findIndex((l) => l.name === currentName);
  const base = found >= 0 ? found : step > 0 ? -1 : 0;
  return (((base + step + count) % count) + count) % count;
}

export function loopOptions(list: readonly LoopItem[]): { value: string; label: string }[] {
  return [
    ...list.map((l, i) => ({ value: String(i), label: l.name + ' · ' + l.bpm })),
    { value: 'larder', label: 'Browse the Larder library…' },
  ];
}
