// The user's sample folders as plain records, and how they are read from outside (the native
// side, storage), where anything malformed is left out. Pure.

import type { SampleFile, SampleFolder } from './bridgeSchema';

/** A file's `rel` is its path from the picked folder, extension kept; a folder's `path` is a picked
    folder, or "mem:" + a group name for files chosen through the browser. */
export type { SampleFile, SampleFolder };

const MEMORY_PREFIX = 'mem:';

/** Files chosen through the browser, which live only as long as the page. */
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
