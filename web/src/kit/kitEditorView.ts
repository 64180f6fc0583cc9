// What the KIT EDITOR's sound browser lists: the categories, the rows of the catalogue and of
// the user's sample folders under the current filters, the list limit and its hint, and the
// counts the fill buttons show. Pure: the component only draws these.
import type { VoiceId } from '../engine/types';
import { classify, group } from '../samples/classify';
import { userSampleAddress, type SampleFolder } from '../samples/sampleFolders';
import type { CustomPads, Shot } from '../shell/settings';
import { CATALOGUE_PADS, CATALOGUE_VOICES } from './builtInKits';
import type { EditorEntry } from './catalogue';

export type BrowserSource = 'larder' | 'mine';

export type CategoryId = 'all' | 'kick' | 'snare' | 'hat' | 'toms' | 'cym' | 'perc';

export interface Category {
  id: CategoryId;
  label: string;
  /** Empty for "all", which takes every voice. */
  voices: readonly VoiceId[];
}

export const CATEGORIES: readonly Category[] = [
  { id: 'all', label: 'All', voices: [] },
  { id: 'kick', label: 'Kick', voices: ['low'] },
  { id: 'snare', label: 'Snare', voices: ['mid', 'sidestick', 'clap'] },
  { id: 'hat', label: 'Hat', voices: ['high', 'open', 'pedal'] },
  { id: 'toms', label: 'Toms', voices: ['htom', 'mtom', 'ftom'] },
  { id: 'cym', label: 'Cymbals', voices: ['crash', 'china', 'ride', 'bell'] },
  { id: 'perc', label: 'Perc', voices: ['tamb', 'cowbell'] },
];

/** The catalogue only has kicks, snares and hats, so it offers no other chips. */
export const LARDER_CATEGORY_IDS: readonly CategoryId[] = ['all', 'kick', 'snare', 'hat'];

/** Rows listed at most; the rest are counted in the hint below the list. */
export const LIST_LIMIT = 160;

/**
 * What the Larder's list says when the catalogue gave no sounds at all: a build made without the
 * content API's address has no catalogue, and no filter would find anything in it.
 */
export function emptyLarderText(contentApiBase: string): string {
  return (contentApiBase ? 'Couldn’t reach the Larder' : 'This build has no Larder catalogue') + ' — use Your samples for this pad.';
}

/**
 * Whether The Larder offers anything to search, filter by or fill from: not once the catalogue
 * came back empty, when no pack exists to pick. While it loads its controls stand ready.
 */
export function larderHasPacks(entries: readonly EditorEntry[] | null): boolean {
  return entries === null || entries.length > 0;
}

const categoryOf = (id: CategoryId): Category => CATEGORIES.find((c) => c.id === id) ?? CATEGORIES[0];

/** The override when set, else the first category holding the target, else all. */
export function currentCategory(override: CategoryId | null, target: VoiceId): CategoryId {
  if (override) return override;
  return CATEGORIES.slice(1).find((c) => c.voices.includes(target))?.id ?? 'all';
}

export interface BrowserRow {
  /** Unique within one list: the same file may sit in two folders. */
  key: string;
  address: string;
  title: string;
  sub: string;
  tag: string;
  free: boolean;
  shot: Shot;
}

const needle = (search: string) => search.trim().toLowerCase();

export function larderRows(entries: readonly EditorEntry[], category: CategoryId, packFilter: string | null, search: string): BrowserRow[] {
  const cat = categoryOf(category);
  const wanted = cat.id === 'all' ? null : new Set(cat.voices.map((v) => CATALOGUE_VOICES[v]).filter((v) => v !== undefined));
  const text = needle(search);
  const seen = new Set<string>();
  const rows: BrowserRow[] = [];
  for (const e of entries) {
    if (seen.has(e.url)) continue;
    seen.add(e.url);
    if (wanted && !wanted.has(e.voice)) continue;
    if (packFilter !== null && e.slug !== packFilter) continue;
    if (text && !(e.label + ' ' + e.pack).toLowerCase().includes(text)) continue;
    rows.push({
      key: e.url,
      address: e.url,
      title: e.label,
      sub: e.pack,
      tag: '',
      free: e.free,
      shot: { url: e.url, label: e.label, free: e.free, pack: e.pack },
    });
  }
  return rows;
}

function subOf(folder: SampleFolder, rel: string): string {
  const parts = rel.split('/').slice(0, -1);
  return parts.length > 0 ? folder.name + ' / ' + parts.join(' / ') : folder.name;
}

export function sampleRows(
  folders: readonly SampleFolder[],
  folderFilter: string | null,
  category: CategoryId,
  search: string,
  laneName: (voice: VoiceId) => string | undefined,
): BrowserRow[] {
  const cat = categoryOf(category);
  const text = needle(search);
  const rows: BrowserRow[] = [];
  for (const folder of folders) {
    if (folderFilter !== null && folder.path !== folderFilter) continue;
    for (const file of folder.files) {
      const voice = classify(file.name, file.rel);
      if (cat.id !== 'all' && (!voice || !cat.voices.includes(voice))) continue;
      if (text && !(file.name + ' ' + folder.name).toLowerCase().includes(text)) continue;
      const address = userSampleAddress(file.path);
      rows.push({
        key: folder.path + '\u0000' + file.path,
        address,
        title: file.name,
        sub: subOf(folder, file.rel),
        tag: voice ? (laneName(voice) ?? '') : '',
        free: false,
        shot: { url: address, label: file.name, pack: folder.name },
      });
    }
  }
  return rows;
}

/** The rows shown and how many more there are. */
export function capRows<T>(rows: readonly T[], limit = LIST_LIMIT): { shown: readonly T[]; more: number } {
  return { shown: rows.slice(0, limit), more: Math.max(0, rows.length - limit) };
}

export function moreHint(source: BrowserSource, more: number): string {
  return more + (source === 'larder' ? ' more — search or pick a pack to narrow it' : ' more — search or pick a folder');
}

/** One choice per pack (its first title), in title order. */
export function packOptions(entries: readonly EditorEntry[]): { slug: string; title: string }[] {
  const titles = new Map<string, string>();
  for (const e of entries) if (!titles.has(e.slug)) titles.set(e.slug, e.pack);
  return [...titles].map(([slug, title]) => ({ slug, title })).sort((a, b) => a.title.localeCompare(b.title));
}

export const folderOption = (f: SampleFolder) => f.name + ' (' + f.files.length + ')';

const locked = (pads: CustomPads, voice: VoiceId) => pads[voice]?.locked === true;

/** Kick, snare and hat pads a pack fill would change. */
export function packFillCount(pads: CustomPads): number {
  return CATALOGUE_PADS.filter((v) => !locked(pads, v)).length;
}

/** Shown pads that are unlocked and that the folder's grouping has a file for. */
export function folderFillCount(pads: CustomPads, laneVoices: readonly VoiceId[], folder: SampleFolder | undefined): number {
  if (!folder) return 0;
  const grouped = group(folder.files);
  return laneVoices.filter((v) => !locked(pads, v) && (grouped[v]?.length ?? 0) > 0).length;
}

export const fillLabel = (n: number, what: 'pack' | 'folder') => 'Fill ' + n + ' pad' + (n === 1 ? '' : 's') + ' from this ' + what;

export const saveLabel = (name: string, saved: ReadonlySet<string> | ReadonlyMap<string, unknown>) =>
  saved.has(name.trim()) ? 'Overwrite' : 'Save';
