// Turns a drop of files and folders into files with their paths, walking folders the
// way the browser hands them out: a batch of children at a time.
import { MAX_WALK_FILES } from '../../remap/remapLimits';

export interface PickedFile {
  /** Folders joined by "/", starting with the dropped folder's name. */
  path: string;
  /** null when the browser could not open the file. */
  file: File | null;
}

export interface Collected {
  files: PickedFile[];
  /** The walk stopped at its limit; more files were there. */
  cut: boolean;
}

type Item = Pick<DataTransferItem, 'kind' | 'webkitGetAsEntry'> & { getAsFile?: () => File | null };
type Transfer = Pick<DataTransfer, 'files'> & { items?: ArrayLike<Item> | null };

function fileOf(entry: FileSystemFileEntry): Promise<File | null> {
  return new Promise((resolve) => entry.file(resolve, () => resolve(null)));
}

// A failed read ends the folder, so a walk always finishes.
function nextBatch(reader: FileSystemDirectoryReader): Promise<FileSystemEntry[]> {
  return new Promise((resolve) => reader.readEntries(resolve, () => resolve([])));
}

/** `lent` is the file as the drop itself handed it over, when it did. */
async function walk(entry: FileSystemEntry, prefix: string, out: Collected, limit: number, lent: File | null = null): Promise<void> {
  if (out.cut) return;
  if (entry.isFile) {
    if (out.files.length >= limit) {
      out.cut = true;
      return;
    }
    out.files.push({ path: prefix + entry.name, file: lent ?? (await fileOf(entry as FileSystemFileEntry)) });
    return;
  }
  if (!entry.isDirectory) return;
  const reader = (entry as FileSystemDirectoryEntry).createReader();
  for (;;) {
    const batch = await nextBatch(reader);
    if (batch.length === 0 || out.cut) return;
    for (const child of batch) await walk(child, prefix + entry.name + '/', out, limit);
  }
}

/**
 * The entries are taken at once, while the drop event still lends them; the walk itself
 * runs afterwards. A file dropped on its own is taken as the drop hands it over: WebKit
 * gives a file that is not on disk (one dragged out of a web page) an entry that cannot
 * open it.
 */
export function collectDroppedFiles(transfer: Transfer, limit = MAX_WALK_FILES): Promise<Collected> {
  const entries: { entry: FileSystemEntry; lent: File | null }[] = [];
  for (const item of Array.from(transfer.items ?? [])) {
    if (item.kind !== 'file') continue;
    const entry = item.webkitGetAsEntry?.();
    if (entry) entries.push({ entry, lent: entry.isFile ? (item.getAsFile?.() ?? null) : null });
  }
  if (entries.length === 0) {
    const files = Array.from(transfer.files ?? []);
    return Promise.resolve({ files: files.slice(0, limit).map((f) => ({ path: f.name, file: f })), cut: files.length > limit });
  }
  return (async () => {
    const out: Collected = { files: [], cut: false };
    for (const { entry, lent } of entries) await walk(entry, '', out, limit, lent);
    return out;
  })();
}

/** Files of a file input; a folder choice gives each file's path from the chosen folder on. */
export function pickedFromInput(files: FileList | null, folder: boolean): PickedFile[] {
  return Array.from(files ?? []).map((f) => ({ path: (folder && f.webkitRelativePath) || f.name, file: f }));
}
