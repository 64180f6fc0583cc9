// The catalogue's packs and loops as the library browser shows them. Every answer comes
// from the network, so each element is checked before it is read.

import { pathSegment } from '../shell/endpoints';

export interface Pack {
  id: unknown;
  slug?: string;
  title: string;
  artist?: string;
  genre?: string;
  artworkUrlSm?: string;
}

export interface Asset {
  id: unknown;
  type: string;
  title?: string;
  filename?: string;
  bpm?: number;
  waveform?: { peaks?: unknown; tone?: unknown };
}

export const RELEASES_PATH = 'larderapi/releases';

export const BROWSE_FAILED = "Couldn't reach the Larder — check your connection.";
export const NO_CATALOGUE = 'This build has no Larder catalogue — the built-in loops and kits work without it.';

/**
 * Why the pack list could not be had. A build made without the content API's address has no
 * catalogue at all, and no connection would bring one.
 */
export function browseFailedText(contentApiBase: string): string {
  return contentApiBase ? BROWSE_FAILED : NO_CATALOGUE;
}

/** Only sample and loop packs have loops to take a groove from. */
export const LIBRARY_GENRE = 'Loops and Samples';

// Titles of releases that carry no drum loops: MIDI packs, locked or multitrack sessions,
// instrument formats, and the maker's own Pantry and Cellar product lines.
const HIDDEN_TITLE = /\bmidi\b|locked|multitrack|maschine|ableton pack|pro tools session|sample library|pantry|cellar/i;

/** Packs that lead the list, in this order. */
export const PRIORITY_SLUGS: readonly string[] = [
  'porch-light-breaks',
  'foundry-floor-grooves',
  'ember-room-kits',
  'tumbleweed-shuffles',
  'backline-essentials',
];

/** Packs that close the list, in this order. */
export const DEMOTED_SLUGS: readonly string[] = ['first-steps-sampler', 'archive-odds-and-ends'];

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

export function hiddenTitle(title: string): boolean {
  return HIDDEN_TITLE.test(title);
}

function sortKey(slug: string | undefined): number {
  const first = slug === undefined ? -1 : PRIORITY_SLUGS.indexOf(slug);
  if (first >= 0) return first;
  const last = slug === undefined ? -1 : DEMOTED_SLUGS.indexOf(slug);
  return last >= 0 ? 100_000 + last : PRIORITY_SLUGS.length;
}

/**
 * The packs of a releases answer (the list itself, or an object holding it as `releases`):
 * loop packs whose titles are not hidden, the priority packs first and the demoted last,
 * the rest in the catalogue's order. Anything that is not a list gives none.
 */
export function libraryPacks(body: unknown): Pack[] {
  const list = Array.isArray(body) ? body : isRecord(body) ? body.releases : undefined;
  if (!Array.isArray(list)) return [];
  const packs: Pack[] = [];
  for (const r of list) {
    if (!isRecord(r) || r.genre !== LIBRARY_GENRE) continue;
    const title = text(r.title) ?? '';
    if (hiddenTitle(title)) continue;
    packs.push({ id: r.id, slug: text(r.slug), title, artist: text(r.artist), genre: LIBRARY_GENRE, artworkUrlSm: text(r.artworkUrlSm) });
  }
  // Array.prototype.sort is stable, so equal keys keep the catalogue's order.
  return packs.map((p, i) => ({ p, i, k: sortKey(p.slug) })).sort((a, b) => a.k - b.k || a.i - b.i).map((e) => e.p);
}

/** Proxy path of one pack, or null when its id cannot stand as one path segment. */
export function packPath(id: unknown): string | null {
  const seg = pathSegment(id);
  return seg === null ? null : RELEASES_PATH + '/' + seg;
}

/** The audio assets of a pack answer; null when it has no list of assets. */
export function audioAssets(body: unknown): Asset[] | null {
  const assets = isRecord(body) ? body.assets : undefined;
  if (!Array.isArray(assets)) return null;
  return assets
    .filter((a): a is Record<string, unknown> => isRecord(a) && a.type === 'audio')
    .map((a) => ({
      id: a.id,
      type: 'audio',
      title: text(a.title),
      filename: text(a.filename),
      bpm: typeof a.bpm === 'number' && Number.isFinite(a.bpm) && a.bpm > 0 ? a.bpm : undefined,
      waveform: isRecord(a.waveform) ? { peaks: a.waveform.peaks, tone: a.waveform.tone } : undefined,
    }));
}

export function assetName(a: Pick<Asset, 'title' | 'filename'>): string {
  return a.title || a.filename || '';
}

export function loopCount(n: number): string {
  return n + (n === 1 ? ' loop' : ' loops');
}
