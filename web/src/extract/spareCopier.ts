// The page's side of the spare-copy worker: one worker per file, gone once it answers. The
// bytes, and the channels read from them, go over without a copy.
import type { SpareCopier } from '../formats/decodeAudio';

interface CopyWorker {
  postMessage(message: unknown, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((e: MessageEvent) => void) | null;
  onerror: ((e: Event) => void) | null;
}

export function spareCopier(factory: () => CopyWorker): SpareCopier {
  return (bytes, scales) =>
    new Promise((resolve, reject) => {
      let worker: CopyWorker;
      try {
        worker = factory();
      } catch (e) {
        reject(e);
        return;
      }
      let handed = false;
      worker.onmessage = (e) => {
        if (!handed) {
          if (e.data !== 'ready') return;
          handed = true;
          worker.postMessage(scales ? { bytes, scales } : bytes, [bytes]);
          return;
        }
        worker.terminate();
        const back = e.data as { bytes?: unknown; spare?: unknown; channels?: unknown; error?: unknown } | null;
        const channels = Array.isArray(back?.channels) && back.channels.every((c) => c instanceof Float32Array) ? (back.channels as Float32Array[]) : undefined;
        if (back && back.bytes instanceof ArrayBuffer)
          resolve({ bytes: back.bytes, spare: back.spare instanceof ArrayBuffer ? back.spare : null, ...(channels ? { channels } : {}) });
        else reject(new Error(typeof back?.error === 'string' ? back.error : 'the copy worker gave no bytes back'));
      };
      worker.onerror = (e) => {
        e.preventDefault?.();
        worker.terminate();
        reject(new Error('the copy worker failed'));
      };
    });
}

/** A module worker for the page's build and the dev server alike; none where workers do not exist. */
export const pageSpareCopier: SpareCopier | undefined =
  typeof Worker === 'undefined'
    ? undefined
    : spareCopier(() => new Worker(new URL('./spareCopy.worker.ts', import.meta.url), { type: 'module' }) as unknown as CopyWorker);
