// "Open an audio file…": inside the editor the native chooser picks the file and the native
// reader hands its bytes over; in a plain browser the page's own file input does both.
import type { SampleClient } from '../samples/sampleClient';

export interface OpenAudioFileDeps {
  /** True while the page runs inside the editor's web view. */
  native(): boolean;
  client(): SampleClient;
  /** Opens the page's own file chooser, whose choice loads by itself. */
  browserChooser(): void;
  load(file: File): void;
  /** A picked file is being read: the workspace says so until the load takes over; the answer ends it when none follows. */
  reading?(name: string): () => void;
  warn(message: string, detail: string): void;
}

export async function openAudioFile(deps: OpenAudioFileDeps): Promise<void> {
  if (!deps.native()) {
    deps.browserChooser();
    return;
  }
  const read: { stop?: () => void } = {};
  const picked = await deps.client().openAudioFile((name) => {
    read.stop = deps.reading?.(name);
  });
  if (!picked || 'error' in picked) {
    read.stop?.();
    // None: cancelled, or superseded by a newer pick.
    if (picked) deps.warn('open audio file failed:', picked.error);
    return;
  }
  deps.load(new File([picked.bytes as BlobPart], picked.name));
}
