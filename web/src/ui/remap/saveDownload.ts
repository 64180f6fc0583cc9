// Saves a finished file: through the native side into the Downloads folder, or as a
// browser download when the page runs without the bridge. The only place the Remap
// screen talks to the native side.
import { bytesToBase64 } from '../../formats/base64';
import { getBackend, sendToNative } from '../../shell/bridge';
import { downloadFile } from '../../shell/browserDownload';

/** The native side drops a save of this many bytes or more without an answer. */
export const MAX_SAVE_BYTES = 64 * 1024 * 1024;

export type SaveOutcome = 'sent' | 'downloaded' | 'too big';

export function saveDownload(filename: string, bytes: Uint8Array, win: Window = window): SaveOutcome {
  if (getBackend(win)) {
    if (bytes.length >= MAX_SAVE_BYTES) return 'too big';
    sendToNative({ type: 'downloadFree', filename, base64: bytesToBase64(bytes) }, win);
    return 'sent';
  }
  const type = filename.toLowerCase().endsWith('.zip') ? 'application/zip' : 'audio/midi';
  downloadFile(filename, bytes, type, win);
  return 'downloaded';
}
