// The page's settings in local storage. Every read and write is guarded: storage that
// is missing, full or holds malformed text falls back to the default without a word.
import { isMemoryPath, sampleFoldersFrom, type SampleFolder } from './sampleFolderRecords';

export type { SampleFolder } from './sampleFolderRecords';

export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const THEME_KEY = 'larder.theme';
export const settingKey = (name: string) => 'larder.thimblegroove.' + name;

function defaultStorage(): StorageLike | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null; // some engines throw on the mere access when storage is disabled
  }
}

export function readRaw(key: string, store: StorageLike | null = defaultStorage()): string | null {
  try {
    return store ? store.getItem(key) : null;
  } catch {
    return null;
  }
}

/** False when the value could not be stored (no storage, quota reached): it lives only until the page reloads. */
export function writeRaw(key: string, value: string, store: StorageLike | null = defaultStorage()): boolean {
  try {
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function readJson(key: string, store?: StorageLike | null): unknown {
  const text = readRaw(key, store);
  if (text == null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * A record keyed by whatever a stored text names. It has no prototype, so a key such as
 * "__proto__" is an entry like any other instead of replacing the object's prototype.
 */
const keyedRecord = <V>(): Record<string, V> => Object.create(null) as Record<string, V>;

function oneOf<T extends string>(value: string | null, allowed: readonly T[], fallback: T): T {
  return value != null && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

// ---- theme and tour

export function readTheme(store?: StorageLike | null): string {
  const v = readRaw(THEME_KEY, store);
  return v ? v : 'dark';
}
export const writeTheme = (theme: string, store?: StorageLike | null) => writeRaw(THEME_KEY, theme, store);

export const readTourDone = (store?: StorageLike | null) => !!readRaw(settingKey('tour'), store);
export const writeTourDone = (store?: StorageLike | null) => writeRaw(settingKey('tour'), '1', store);

/** Settings that the page's address may carry at boot. */
export function applyAddressSettings(search: string, store?: StorageLike | null): void {
  const q = new URLSearchParams(search);
  const theme = q.get('theme');
  if (theme) writeTheme(theme, store);
  if (q.get('tour') === '0') writeTourDone(store);
}

// ---- simple choices

export type KitMode = 'groove' | 'full';
export const readKitMode = (store?: StorageLike | null): KitMode => oneOf(readRaw(settingKey('kitmode'), store), ['groove', 'full'] as const, 'full');
export const writeKitMode = (mode: KitMode, store?: StorageLike | null) => writeRaw(settingKey('kitmode'), mode, store);

export const readMidiFold = (store?: StorageLike | null) => readRaw(settingKey('midifold'), store) === '1';
export const writeMidiFold = (folded: boolean, store?: StorageLike | null) => writeRaw(settingKey('midifold'), folded ? '1' : '0', store);

/** The export choice: an export map id or a WAV render id; anything unknown reads as "gm". */
export function readExportChoice(known: readonly string[], store?: StorageLike | null): string {
  const v = readRaw(settingKey('map'), store);
  return v != null && known.includes(v) ? v : 'gm';
}
export const writeExportChoice = (id: string, store?: StorageLike | null) => writeRaw(settingKey('map'), id, store);

/** "custom" or an artist kit's slug; anything else reads as the first artist kit. */
export function readKitId(artistSlugs: readonly string[], store?: StorageLike | null): string {
  const v = readRaw(settingKey('kit'), store);
  if (v === 'custom' || (v != null && artistSlugs.includes(v))) return v;
  return artistSlugs[0] ?? 'custom';
}
export const writeKitId = (id: string, store?: StorageLike | null) => writeRaw(settingKey('kit'), id, store);

export type Latency = 'interactive' | 'balanced' | 'playback';
export const readLatency = (store?: StorageLike | null): Latency =>
  oneOf(readRaw(settingKey('latency'), store), ['interactive', 'balanced', 'playback'] as const, 'interactive');
export const writeLatency = (v: Latency, store?: StorageLike | null) => writeRaw(settingKey('latency'), v, store);

export const readMidiIn = (store?: StorageLike | null) => readRaw(settingKey('midiin'), store) !== '0';
export const writeMidiIn = (on: boolean, store?: StorageLike | null) => writeRaw(settingKey('midiin'), on ? '1' : '0', store);

/** Dispatched on the window by the settings menu after it writes latency, MIDI input or velocity curve. */
export const AUDIO_SETTINGS_EVENT = 'tg-audio-settings';

export type VelCurve = 'soft' | 'linear' | 'hard';
export const VEL_CURVE_EXPONENT: Record<VelCurve, number> = { soft: 0.7, linear: 1, hard: 1.45 };
export const readVelCurve = (store?: StorageLike | null): VelCurve =>
  oneOf(readRaw(settingKey('velcurve'), store), ['soft', 'linear', 'hard'] as const, 'linear');
export const writeVelCurve = (v: VelCurve, store?: StorageLike | null) => writeRaw(settingKey('velcurve'), v, store);

// ---- mix levels

export interface MixLevels { loop: number; midi: number; master: number }
export const MIX_DEFAULT: Readonly<MixLevels> = { loop: 1, midi: 1, master: 1 };

export function readMix(store?: StorageLike | null): MixLevels {
  const v = readJson(settingKey('mix'), store);
  if (!isRecord(v)) return { ...MIX_DEFAULT };
  const ok = (x: unknown) => typeof x === 'number' && Number.isFinite(x) && x >= 0 && x <= 1.5;
  // One bad level makes the whole record suspect, so all three go back to unity.
  if (!ok(v.loop) || !ok(v.midi) || !ok(v.master)) return { ...MIX_DEFAULT };
  return { loop: v.loop as number, midi: v.midi as number, master: v.master as number };
}
export const writeMix = (m: MixLevels, store?: StorageLike | null) =>
  writeRaw(settingKey('mix'), JSON.stringify({ loop: m.loop, midi: m.midi, master: m.master }), store);

// ---- pad levels: dB per voice, silent stored as -999

export const SILENT_DB = -Infinity;

/** The pad fader's range; levels from anywhere else are held to it. */
export const PAD_FLOOR_DB = -48;
export const PAD_TOP_DB = 6;

/** A level within the fader's range: -Infinity stays silent, NaN reads as 0 dB. */
export function clampPadDb(db: number): number {
  if (db === -Infinity) return -Infinity;
  if (Number.isNaN(db)) return 0;
  return Math.min(PAD_TOP_DB, Math.max(PAD_FLOOR_DB, db));
}

export function readPadLevels(store?: StorageLike | null): Record<string, number> {
  const v = readJson(settingKey('pads'), store);
  const out = keyedRecord<number>();
  if (!isRecord(v)) return out;
  for (const [voice, db] of Object.entries(v)) {
    if (typeof db !== 'number' || Number.isNaN(db)) continue;
    // A stored level beyond the fader's range (a hand-edited 200 dB) is held to it instead
    // of turning the pad into full-scale noise.
    out[voice] = db <= -900 ? SILENT_DB : clampPadDb(db);
  }
  return out;
}

export function writePadLevels(levels: Record<string, number>, store?: StorageLike | null): void {
  const out: Record<string, number> = {};
  for (const [voice, db] of Object.entries(levels)) {
    if (db === 0 || typeof db !== 'number' || Number.isNaN(db)) continue;
    out[voice] = db === SILENT_DB || db <= -900 ? -999 : db;
  }
  writeRaw(settingKey('pads'), JSON.stringify(out), store);
}

// ---- custom pads and saved kits

export interface Shot { url: string; label: string; free?: boolean; pack?: string }
export interface CustomPad { shot?: Shot; locked?: boolean }
export type CustomPads = Record<string, CustomPad>;

const isShot = (v: unknown): v is Shot => isRecord(v) && typeof v.url === 'string';
// Files picked through the browser live only as long as the page.
const inPageMemory = (url: string) => url.startsWith('user:mem:');

function padsFrom(v: unknown): CustomPads {
  const out = keyedRecord<CustomPad>();
  if (!isRecord(v)) return out;
  for (const [voice, pad] of Object.entries(v)) {
    if (!isRecord(pad)) continue;
    const p: CustomPad = {};
    if (isShot(pad.shot)) p.shot = pad.shot;
    if (typeof pad.locked === 'boolean') p.locked = pad.locked;
    out[voice] = p;
  }
  return out;
}

function legacyPads(v: unknown): CustomPads {
  const out = keyedRecord<CustomPad>();
  if (!isRecord(v)) return out;
  const pairs: [string, string][] = [['kick', 'low'], ['snare', 'mid'], ['hat', 'high']];
  for (const [old, voice] of pairs) if (isShot(v[old])) out[voice] = { shot: v[old] as Shot };
  return out;
}

export function readKitPads(store?: StorageLike | null): CustomPads {
  if (readRaw(settingKey('kitpads'), store) != null) {
    const pads = padsFrom(readJson(settingKey('kitpads'), store));
    for (const pad of Object.values(pads)) if (pad.shot && inPageMemory(pad.shot.url)) delete pad.shot;
    return pads;
  }
  return legacyPads(readJson(settingKey('customkit'), store));
}
export const writeKitPads = (pads: CustomPads, store?: StorageLike | null) => writeRaw(settingKey('kitpads'), JSON.stringify(pads), store);

/** Saved kits by name. A Map, so that any name (even "__proto__") is a kit like the others. */
export type SavedKits = Map<string, CustomPads>;

export function readPadKits(store?: StorageLike | null): SavedKits {
  const out: SavedKits = new Map();
  if (readRaw(settingKey('padkits'), store) != null) {
    const v = readJson(settingKey('padkits'), store);
    if (isRecord(v)) for (const [name, pads] of Object.entries(v)) out.set(name, padsFrom(pads));
    return out;
  }
  const legacy = readJson(settingKey('customkits'), store);
  if (isRecord(legacy)) for (const [name, kit] of Object.entries(legacy)) out.set(name, legacyPads(kit));
  return out;
}

/** Written as one JSON object; names become own properties, never the object's prototype. */
/** False when the kits could not be stored (the storage is full or refused). */
export function writePadKits(kits: SavedKits, store?: StorageLike | null): boolean {
  const out: Record<string, CustomPads> = {};
  for (const [name, pads] of kits) Object.defineProperty(out, name, { value: pads, enumerable: true, writable: true, configurable: true });
  return writeRaw(settingKey('padkits'), JSON.stringify(out), store);
}

// ---- sample folders

// Folders of files chosen through the browser exist only while the page lives.
const inMemoryFolder = (f: SampleFolder) => isMemoryPath(f.path);

/** The stored folders; malformed folders and files are left out. */
export function readSampleFolders(store?: StorageLike | null): SampleFolder[] {
  return sampleFoldersFrom(readJson(settingKey('samplefolders'), store)).filter((f) => !inMemoryFolder(f));
}
/** False when the list could not be stored (a folder of thousands of files can fill the quota). */
export const writeSampleFolders = (folders: readonly SampleFolder[], store?: StorageLike | null): boolean =>
  writeRaw(settingKey('samplefolders'), JSON.stringify(folders.filter((f) => !inMemoryFolder(f))), store);
