// The page's only calls into the native bridge for user samples: the pick and read
// requests and their two answers. Everything else about samples is plain code over these.
import { getBackend, sendToNative } from '../shell/bridge';

/** "audio": one loop or song; "files": several samples; "folder": a folder and all below it. */
export type PickMode = 'audio' | 'files' | 'folder';

export interface SampleBridge {
  /** True while the native side is there to ask. */
  available(): boolean;
  pickSamples(mode: PickMode): void;
  readSample(id: string, path: string): void;
  /** Registers the listeners of "tgSamplesPicked" and "tgSampleData"; once per page. */
  listen(onPicked: (payload: unknown) => void, onData: (payload: unknown) => void): void;
}

export function nativeSampleBridge(win?: Window): SampleBridge {
  return {
    available: () => getBackend(win) !== null,
    pickSamples: (mode) => sendToNative({ type: 'pickSamples', mode }, win),
    readSample: (id, path) => sendToNative({ type: 'readSample', path, id }, win),
    listen(onPicked, onData) {
      const backend = getBackend(win);
      backend?.addEventListener('tgSamplesPicked', onPicked);
      backend?.addEventListener('tgSampleData', onData);
    },
  };
}
