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

export async function decodeAudio(
  bytes: ArrayBuffer | Uint8Array,
  contexts: DecoderContexts = browserContexts(),
): Promise<AudioBuffer> {
  try {
    return await decodeOnce(contexts.offline(), copyOf(bytes));
  } catch (first) {
    console.warn('offline decode failed, retrying on AudioContext:', first);
  }
  const live = contexts.live();
  try {
    return await decodeOnce(live, copyOf(bytes));
  } finally {
    try {
      await live.close();
    } catch {
      // A context that cannot close has nothing left to release.
    }
  }
}
