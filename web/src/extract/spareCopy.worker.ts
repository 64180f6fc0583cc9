// Reads a dropped file and makes the spare copy of its bytes that a second decoding try
// needs, away from the page: a song's tens of megabytes never pass through the page's thread.
const scope = self as unknown as {
  onmessage: ((e: MessageEvent<ArrayBuffer | Blob>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
};

scope.onmessage = async (e) => {
  let bytes: ArrayBuffer;
  try {
    bytes = e.data instanceof ArrayBuffer ? e.data : await e.data.arrayBuffer();
  } catch (err) {
    scope.postMessage({ error: err instanceof Error ? err.message : String(err) });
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
