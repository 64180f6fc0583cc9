// How much the Remap screen takes in, so that a huge drop cannot freeze the page: every
// file is converted again whenever a setting changes.

/** A drum MIDI file is a few kilobytes; a whole song's drum track some tens. */
export const MAX_FILE_BYTES = 4 * 1024 * 1024;
export const FILE_TOO_BIG = 'over 4 MB';

/**
 * Every change of a setting converts the whole list again, at roughly a quarter of a
 * second per thousand typical files or per megabyte (make bench); the archive of a full
 * list stays far below what one save carries.
 */
export const MAX_LIST_FILES = 5000;
export const MAX_LIST_BYTES = 16 * 1024 * 1024;

/** A folder walk stops after this many files, MIDI or not. */
export const MAX_WALK_FILES = 20000;

export interface Candidate {
  path: string;
  /** Unknown for a file that could not be opened. */
  size: number | null;
}

export interface AdditionPlan {
  /** Indexes of the candidates that get a row, in order; `read` false for one too big to read. */
  rows: { index: number; read: boolean }[];
  leftOut: number;
}

/** Rows go to the candidates in order while the list has room; the rest are left out. */
export function planAddition(listFiles: number, listBytes: number, candidates: readonly Candidate[]): AdditionPlan {
  const rows: AdditionPlan['rows'] = [];
  let files = listFiles;
  let bytes = listBytes;
  let leftOut = 0;
  candidates.forEach((c, index) => {
    const size = c.size ?? 0;
    const read = size <= MAX_FILE_BYTES;
    const adds = read ? size : 0;
    if (files >= MAX_LIST_FILES || bytes + adds > MAX_LIST_BYTES) {
      leftOut++;
      return;
    }
    files++;
    bytes += adds;
    rows.push({ index, read });
  });
  return { rows, leftOut };
}
