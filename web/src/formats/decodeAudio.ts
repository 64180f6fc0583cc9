// Decodes any audio file the browser understands. The offline context resamples to
// 44.1 kHz without needing an output device; some engines refuse formats there that a
// live context accepts, so that is the fallback (at the live context's own rate).

type DecodingContext = Pick<BaseAudioContext, 'decodeAudioData'>;

export interface DecoderContexts {
  offline: () => DecodingContext;
  live: () => DecodingContext & { close(): Promise<void> };
}

function browserContexts(): DecoderContexts {
  return {
    offline: () => new OfflineAudioContext(2, 1, 44100),
    live: () => new AudioContext(),
  };
}

/**
 * Takes the file's bytes away and gives them back with a spare copy made off the page's
 * thread (none when it could not make one). Rejects, leaving the bytes where they were, when
 * it cannot take them.
 */
export type SpareCopier = (bytes: ArrayBuffer) => Promise<{ bytes: ArrayBuffer; spare: ArrayBuffer | null }>;

function copyOf(bytes: ArrayBuffer | Uint8Array): ArrayBuffer {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const copy = new ArrayBuffer(view.byteLength);
  new Uint8Array(copy).set(view);
  return copy;
}

// Engines differ in whether decodeAudioData reports through its callbacks, its
// promise or both; the first report settles, a later one is ignored.
function decodeOnce(ctx: DecodingContext, data: ArrayBuffer): Promise<AudioBuffer> {
  return new Promise<AudioBuffer>((resolve, reject) => {
    let settled = false;
    const ok = (b: AudioBuffer) => {
      if (!settled) {
        settled = true;
        resolve(b);
      }
    };
    const fail = (e: unknown) => {
      if (!settled) {
        settled = true;
        reject(e);
      }
    };
    try {
      const p = ctx.decodeAudioData(data, ok, (e) => fail(e));
      if (p && typeof p.then === 'function') p.then(ok, fail);
    } catch (e) {
      fail(e);
    }
  });
}

/**
 * The decoders take the bytes they are given, and a failed first try needs them again: each
 * try gets bytes of its own. A `copier` takes the caller's bytes over for good; a song's
 * bytes are then copied away from the page, which would otherwise stall while that is done.
 */
export async function decodeAudio(
  file: ArrayBuffer | Uint8Array | Blob,
  contexts: DecoderContexts = browserContexts(),
  copier?: SpareCopier,
): Promise<AudioBuffer> {
  let taken: { bytes: ArrayBuffer; spare: ArrayBuffer } | null = null;
  // A file is read here, not in the worker: in the editor's WebKitGTK a worker handed a file
  // dropped from the desktop never answered. The bytes read are the page's own to hand over.
  const bytes = file instanceof Blob ? await file.arrayBuffer() : file;
  if (copier && bytes instanceof ArrayBuffer && bytes.byteLength > 0) {
    const size = bytes.byteLength;
    try {
      const back = await copier(bytes);
      // Without a spare, the copy is made here, before the first try takes the bytes.
      taken = { bytes: back.bytes, spare: back.spare ?? copyOf(back.bytes) };
    } catch (e) {
      // Bytes that went away and did not come back cannot be decoded any more.
      if (bytes.byteLength !== size) throw e;
    }
  }
  const first = taken ? taken.bytes : copyOf(bytes);
  const second = () => (taken ? taken.spare : copyOf(bytes));
  try {
    return await decodeOnce(contexts.offline(), first);
  } catch (firstError) {
    console.warn('offline decode failed, retrying on AudioContext:', firstError);
  }
  const live = contexts.live();
  try {
    return await decodeOnce(live, second());
  } finally {
    try {
      await live.close();
    } catch {
      // A context that cannot close has nothing left to release.
    }
  }
}
