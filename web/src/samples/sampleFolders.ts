// The user's sample folders as plain records: reading them from untrusted JSON, merging a
// pick in, removing one, and the kit shots that a voice can take from them. Pure.
import type { VoiceId } from '../engine/types';
import { group, type SampleFile } from './classify';

export type { SampleFile } from './classify';

/** A picked folder, or "mem:" + a group name for files chosen through the browser. */
export interface SampleFolder {
  path: string;
  name: string;
  files: SampleFile[];
}

/** One chosen kit sample (the kit model's shot). */
export interface UserShot {
  url: string;
  label: string;
  pack: string;
}

const USER_PREFIX = 'user:';
const MEMORY_PREFIX = 'mem:';

export const userSampleAddress = (path: string) => USER_PREFIX + path;
export const isUserSample = (address: unknown): address is string => typeof address === 'string' && address.startsWith(USER_PREFIX);
export const userSamplePath = (address: string) => address.slice(USER_PREFIX.length);
export const isMemoryPath = (path: string) => path.startsWith(MEMORY_PREFIX);

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A sample file from outside (the native side, storage); null unless its three fields are text. */
export function sampleFileFrom(v: unknown): SampleFile | null {
  if (!isRecord(v)) return null;
  const { path, name, rel } = v;
  if (typeof path !== 'string' || typeof name !== 'string' || typeof rel !== 'string' || path === '') return null;
  return { path, name, rel };
}

/** A folder from outside, keeping only its well-formed files; null when the folder itself is not one. */
export function sampleFolderFrom(v: unknown): SampleFolder | null {
  if (!isRecord(v)) return null;
  const { path, name, files } = v;
  if (typeof path !== 'string' || typeof name !== 'string' || path === '' || !Array.isArray(files)) return null;
  const kept: SampleFile[] = [];
  for (const f of files) {
    const file = sampleFileFrom(f);
    if (file) kept.push(file);
  }
  return { path, name, files: kept };
}

/** Every well-formed folder of a list from outside; anything else reads as no folders. */
export function sampleFoldersFrom(v: unknown): SampleFolder[] {
  if (!Array.isArray(v)) return [];
  const out: SampleFolder[] = [];
  for (const f of v) {
    const folder = sampleFolderFrom(f);
    if (folder) out.push(folder);
  }
  return out;
}

/** Picked folders join the list; a folder already there gains only the files it lacks, after its own. */
export function mergePickedFolders(current: readonly SampleFolder[], picked: readonly SampleFolder[]): SampleFolder[] {
  const out = current.map((f) => ({ ...f, files: [...f.files] }));
  for (const p of picked) {
    const existing = out.find((f) => f.path === p.path);
    if (!existing) {
      out.push({ ...p, files: [...p.files] });
      continue;
    }
    const have = new Set(existing.files.map((f) => f.path));
    for (const file of p.files) {
      if (have.has(file.path)) continue;
      have.add(file.path);
      existing.files.push(file);
    }
  }
  return out;
}

/** The list without that folder; the files on disk are not touched. */
export function removeSampleFolder(current: readonly SampleFolder[], path: string): SampleFolder[] {
  return current.filter((f) => f.path !== path);
}

/** The shots that grouping puts on `voice`, folder by folder; only in the folder `folderPath` when given. */
export function userSamplesForVoice(folders: readonly SampleFolder[], voice: VoiceId, folderPath?: string): UserShot[] {
  const shots: UserShot[] = [];
  for (const folder of folders) {
    if (folderPath !== undefined && folder.path !== folderPath) continue;
    for (const file of group(folder.files)[voice] ?? []) {
      shots.push({ url: userSampleAddress(file.path), label: file.name, pack: folder.name });
    }
  }
  return shots;
}
