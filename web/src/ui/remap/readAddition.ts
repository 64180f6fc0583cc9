// Reads one addition of files (a drop or a choice) into list entries, within the caps.
import type { RemapEntry } from '../../remap/remapBatch';
import { FILE_TOO_BIG, planAddition } from '../../remap/remapLimits';
import { isMidiPath } from '../../remap/remapNames';
import { leftOutText } from './remapTexts';

export interface AddedFile {
  path: string;
  file: Pick<File, 'size' | 'arrayBuffer'> | null;
}

export interface Addition {
  entries: Omit<RemapEntry, 'id'>[];
  notice: string | null;
}

async function readBytes(file: Pick<File, 'arrayBuffer'>): Promise<Uint8Array | null> {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch {
    return null;
  }
}

/**
 * Only MIDI files count; with none, the result is null and nothing changes. Files are read
 * one after the other; one that cannot be read keeps its row with no bytes.
 */
export async function readAddition(
  picked: readonly AddedFile[],
  list: { files: number; bytes: number },
  walkCut = false,
): Promise<Addition | null> {
  const midi = picked.filter((p) => isMidiPath(p.path));
  if (midi.length === 0) return null;
  const plan = planAddition(list.files, list.bytes, midi.map((p) => ({ path: p.path, size: p.file ? p.file.size : null })));
  const entries: Addition['entries'] = [];
  for (const row of plan.rows) {
    const { path, file } = midi[row.index];
    if (!row.read) entries.push({ path, bytes: null, readError: FILE_TOO_BIG });
    else entries.push({ path, bytes: file ? await readBytes(file) : null });
  }
  return { entries, notice: leftOutText(plan.leftOut, walkCut) };
}

/** What an addition claims of the caps while it is still being read. */
export function additionClaim(picked: readonly AddedFile[]): { files: number; bytes: number } {
  const midi = picked.filter((p) => isMidiPath(p.path));
  return { files: midi.length, bytes: midi.reduce((sum, p) => sum + (p.file?.size ?? 0), 0) };
}
