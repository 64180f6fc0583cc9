// The catalogue of single drum hits (kick, snare and hat per pack), reached through the
// native content proxy. Without a content address the proxy fails and the list is empty.
import type { Shot } from '../shell/settings';
import type { CatalogueVoice } from './builtInKits';

export const ONESHOTS_PATH = 'larderapi/plugin/oneshots';

export interface CatalogueEntry {
  slug: string;
  pack: string;
  voice: CatalogueVoice;
  label: string;
  free: boolean;
  file: string;
}

/** What the KIT EDITOR lists for an entry. */
export interface EditorEntry {
  slug: string;
  pack: string;
  voice: CatalogueVoice;
  label: string;
  free: boolean;
  url: string;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const VOICES: readonly string[] = ['kick', 'snare', 'hat'];

/** The address of an entry's audio; each path segment is encoded as one address component. */
export function entryUrl(e: Pick<CatalogueEntry, 'slug' | 'voice' | 'file'>): string {
  return ONESHOTS_PATH + '/audio/' + encodeURIComponent(e.slug) + '/' + encodeURIComponent(e.voice) + '/' + encodeURIComponent(e.file);
}

export function entryShot(e: CatalogueEntry): Shot {
  return { url: entryUrl(e), label: e.label, free: e.free, pack: e.pack };
}

export function editorEntries(list: readonly CatalogueEntry[]): EditorEntry[] {
  return list.map((e) => ({ slug: e.slug, pack: e.pack, voice: e.voice, label: e.label, free: e.free, url: entryUrl(e) }));
}

/** The document's `samples`, keeping entries that name a pack, a served voice and a file. */
export function parseCatalogue(doc: unknown): CatalogueEntry[] {
  const samples = isRecord(doc) && Array.isArray(doc.samples) ? doc.samples : [];
  const out: CatalogueEntry[] = [];
  for (const s of samples) {
    if (!isRecord(s) || typeof s.slug !== 'string' || typeof s.file !== 'string' || !VOICES.includes(s.voice as string)) continue;
    out.push({
      slug: s.slug,
      pack: typeof s.pack === 'string' ? s.pack : '',
      voice: s.voice as CatalogueVoice,
      label: typeof s.label === 'string' ? s.label : s.file,
      free: s.free === true,
      file: s.file,
    });
  }
  return out;
}

/** The first free entry of a pack for a catalogue voice: what an artist kit plays. */
export function freeEntryOf(list: readonly CatalogueEntry[], slug: string, voice: CatalogueVoice): CatalogueEntry | undefined {
  return list.find((e) => e.slug === slug && e.voice === voice && e.free);
}

export type FetchJson = (url: string) => Promise<{ ok: boolean; json(): Promise<unknown> }>;

export interface CatalogueLoader {
  /** The list, fetched on first use; a failed fetch is remembered as an empty list. */
  load(): Promise<CatalogueEntry[]>;
  /** The list once loaded, else null. */
  loaded(): CatalogueEntry[] | null;
}

export function createCatalogueLoader(
  fetchJson: FetchJson = (u) => fetch(u),
  publish: (list: CatalogueEntry[]) => void = () => {},
): CatalogueLoader {
  let list: CatalogueEntry[] | null = null;
  let pending: Promise<CatalogueEntry[]> | null = null;
  const fetchList = async (): Promise<CatalogueEntry[]> => {
    try {
      const res = await fetchJson(ONESHOTS_PATH);
      if (!res.ok) return [];
      return parseCatalogue(await res.json());
    } catch {
      return [];
    }
  };
  return {
    load() {
      if (list) return Promise.resolve(list);
      if (!pending) {
        pending = fetchList().then((l) => {
          list = l;
          publish(l);
          return l;
        });
      }
      return pending;
    },
    loaded: () => list,
  };
}
