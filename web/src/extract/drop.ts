// Which drags and dropped files the workspace takes as a new source.
import { MAX_SOURCE_BYTES } from '../formats/decodeAudio';
import { FILE_DRAG_EVENT } from '../shell/nativeEvents';

export const AUDIO_ACCEPT = 'audio/*,.wav,.aif,.aiff,.mp3,.m4a,.flac,.ogg';
const AUDIO_EXTENSIONS = ['.wav', '.aif', '.aiff', '.mp3', '.m4a', '.flac', '.ogg'];

export const NO_AUDIO_TEXT = 'Drop an audio file (wav, aiff, mp3, m4a, flac…).';
export const EMPTY_FILE_TEXT = 'That file is empty.';
export const TOO_LARGE_TEXT = `That file is larger than ${MAX_SOURCE_BYTES / (1024 * 1024)} MB.`;
export const NO_SAMPLES_TEXT = 'That file holds no audio.';

/** A file drag from outside; a drag of the page's own export carries "downloadurl" and is not one. */
export function isFileDrag(types: ArrayLike<string> | null | undefined): boolean {
  if (!types) return false;
  const list = Array.from(types).map((t) => t.toLowerCase());
  return list.includes('files') && !list.includes('downloadurl');
}

/** Calls `onChange` with each hover change the editor reports; returns the way to stop. */
export function listenFileDrag(win: Pick<Window, 'addEventListener' | 'removeEventListener'>, onChange: (over: boolean) => void): () => void {
  const heard = (e: Event) => {
    const detail: unknown = (e as CustomEvent).detail;
    if (detail && typeof detail === 'object' && typeof (detail as { over?: unknown }).over === 'boolean') {
      onChange((detail as { over: boolean }).over);
    }
  };
  win.addEventListener(FILE_DRAG_EVENT, heard);
  return () => win.removeEventListener(FILE_DRAG_EVENT, heard);
}

export interface FileLike {
  name: string;
  type: string;
  size: number;
}

export function isAudioFile(f: FileLike): boolean {
  if (f.type && f.type.toLowerCase().startsWith('audio/')) return true;
  const name = f.name.toLowerCase();
  return AUDIO_EXTENSIONS.some((ext) => name.endsWith(ext));
}

/** The dropped file to load, or the status text that says why none is taken. */
export function pickDroppedFile<F extends FileLike>(files: ArrayLike<F> | null | undefined): { file: F } | { error: string } {
  const file = files ? Array.from(files).find(isAudioFile) : undefined;
  if (!file) return { error: NO_AUDIO_TEXT };
  if (!(file.size > 0)) return { error: EMPTY_FILE_TEXT };
  if (file.size > MAX_SOURCE_BYTES) return { error: TOO_LARGE_TEXT };
  return { file };
}

export function decodeFailedText(name: string): string {
  return 'Couldn\'t decode "' + name + '" \u2014 is it an audio file?';
}
