// Picking samples with the browser's own file chooser, for a page shown outside the
// editor. Chosen files cannot be named by path later, so each gets a memory id.
import type { SampleFolder } from './sampleFolders';
import type { PickMode } from './sampleBridge';

/** What the page needs of a chosen DOM File. */
export interface ChosenFile {
  name: string;
  size: number;
  webkitRelativePath?: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export const BROWSER_ACCEPT = 'audio/*,.wav,.aif,.aiff,.flac,.mp3,.ogg,.m4a';
const KEPT_EXTENSIONS = ['.wav', '.aif', '.aiff', '.flac', '.mp3', '.ogg', '.m4a'];
const LOOSE_GROUP = 'Added files';

const withoutExtension = (name: string) => {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
};

/**
 * Sorts chosen files into folders named after the first part of their relative path
 * ("Added files" for loose files), in the order their first file comes. Files of other
 * kinds are skipped; every kept file is handed to `remember` under its new memory id.
 */
export function foldersFromChosenFiles(
  files: ArrayLike<ChosenFile>,
  nextNumber: () => number,
  remember: (memoryId: string, file: ChosenFile) => void,
): SampleFolder[] {
  const folders = new Map<string, SampleFolder>();
  for (const file of Array.from(files)) {
    const lower = file.name.toLowerCase();
    if (!KEPT_EXTENSIONS.some((ext) => lower.endsWith(ext))) continue;
    const rel = file.webkitRelativePath || file.name;
    const groupName = rel.includes('/') ? rel.slice(0, rel.indexOf('/')) : LOOSE_GROUP;
    const memoryId = 'mem:' + nextNumber() + '/' + rel;
    remember(memoryId, file);
    let folder = folders.get(groupName);
    if (!folder) {
      folder = { path: 'mem:' + groupName, name: groupName, files: [] };
      folders.set(groupName, folder);
    }
    folder.files.push({ path: memoryId, name: withoutExtension(file.name), rel });
  }
  return [...folders.values()];
}

/**
 * Opens the browser's chooser: one file for "audio", several files for "files", a whole
 * folder for "folder". Resolves with the chosen files, or with none when the engine reports
 * that the chooser was closed without a choice (engines that do not stay pending).
 */
export function chooseInBrowser(mode: PickMode, doc: Document = document): Promise<ChosenFile[]> {
  return new Promise((resolve) => {
    const input = doc.createElement('input');
    input.type = 'file';
    input.accept = BROWSER_ACCEPT;
    input.multiple = mode !== 'audio';
    if (mode === 'folder') input.webkitdirectory = true;
    input.style.display = 'none';
    const done = (files: ChosenFile[]) => {
      input.remove();
      resolve(files);
    };
    input.addEventListener('change', () => done(Array.from(input.files ?? [])));
    input.addEventListener('cancel', () => done([]));
    doc.body.appendChild(input);
    input.click();
  });
}
