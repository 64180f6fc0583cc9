// The user's sample folders as plain records: reading them from untrusted JSON, merging a
// pick in, removing one, and the kit shots that a voice can take from them. Pure.
import type { VoiceId } from '../engine/types';
import { group } from './classify';
import type { SampleFolder } from '../shell/sampleFolderRecords';

export { isMemoryPath, sampleFileFrom, sampleFolderFrom, sampleFoldersFrom, type SampleFile, type SampleFolder } from '../shell/sampleFolderRecords';

/** One chosen kit sample (the kit model's shot). */
export interface UserShot {
  url: string;
  label: string;
  pack: string;
}

const USER_PREFIX = 'user:';

export const userSampleAddress = (path: string) => USER_PREFIX + path;
export const isUserSample = (address: unknown): address is string => typeof address === 'string' && address.startsWith(USER_PREFIX);
export const userSamplePath = (address: string) => address.slice(USER_PREFIX.length);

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
