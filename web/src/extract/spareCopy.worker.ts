// Makes the spare copy of a file's bytes that a second decoding try needs, away from the
// page: copying a song's tens of megabytes would hold the page's thread.
const scope = self as unknown as {
  onmessage: ((e: MessageEvent<ArrayBuffer>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
};

scope.onmessage = (e) => {
  const bytes = e.data;
  if (!(bytes instanceof ArrayBuffer)) {
    scope.postMessage({ error: 'the copy worker takes bytes only' });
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
