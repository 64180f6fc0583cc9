// Makes the spare copy of a file's bytes that a second decoding try needs, away from the
// page: copying a song's tens of megabytes would hold the page's thread. Given the scales
// the browser's decoder was shown to use, a plain PCM WAV is read to its channels here
// instead, and the page need not decode it at all.
import { pcmChannels, plainPcmLayout, type PcmScales } from '../formats/pcmWav';

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<unknown>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
};

function channelsOf(bytes: ArrayBuffer, scales: PcmScales | undefined): Float32Array[] | null {
  if (!scales) return null;
  try {
    const view = new Uint8Array(bytes);
    const layout = plainPcmLayout(view);
    return layout && pcmChannels(view, layout, scales);
  } catch {
    // Out of memory, say: the page decodes the file as it always did.
    return null;
  }
}

scope.onmessage = (e) => {
  const message = e.data as { bytes?: unknown; scales?: PcmScales } | ArrayBuffer;
  const bytes = message instanceof ArrayBuffer ? message : message?.bytes;
  if (!(bytes instanceof ArrayBuffer)) {
    scope.postMessage({ error: 'the copy worker takes bytes only' });
    return;
  }
  const channels = message instanceof ArrayBuffer ? null : channelsOf(bytes, message.scales);
  if (channels) {
    scope.postMessage({ bytes, spare: null, channels }, [bytes, ...channels.map((c) => c.buffer as ArrayBuffer)]);
    return;
  }
  let spare: ArrayBuffer | null = null;
  try {
    spare = bytes.slice(0);
  } catch {
    // Out of memory: the bytes go back alone and the page makes its copy.
  }
  scope.postMessage({ bytes, spare }, spare ? [bytes, spare] : [bytes]);
};
// The page hands its bytes over only to a worker that runs: one that failed to load would lose them.
scope.postMessage('ready');
