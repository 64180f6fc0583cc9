// Decodes any audio file the browser understands. The offline context resamples to
// 44.1 kHz without needing an output device; some engines refuse formats there that a
// live context accepts, so that is the fallback (at the live context's own rate).

import sharedLimits from '../sharedLimits.json';
import type { AudioBufferLike } from '../engine/types';
import { makeAudioBuffer } from '../engine/audioBuffer';
import { PCM_RATE, pcmWavBytes, plainPcmLayout, probeSamples, scaleFromProbe, type PcmKind, type PcmScales } from './pcmWav';

/** The largest source file the page reads: decoding more would exhaust the page's memory. The
    native side reads sample files up to the same size (the build hands it the same number). */
export const MAX_SOURCE_BYTES: number = sharedLimits.largestAudioFileBytes;

type DecodingContext = Pick<BaseAudioContext, 'decodeAudioData'>;

export interface DecoderContexts {
  offline: () => DecodingContext;
  live: () => DecodingContext & { close(): Promise<void> };
}

const BROWSER_CONTEXTS: DecoderContexts = {
  offline: () => new OfflineAudioContext(2, 1, 44100),
  live: () => new AudioContext(),
};

/**
 * Takes the file's bytes away and gives them back with a spare copy made off the page's
 * thread (none when it could not make one). Given `scales`, a plain PCM WAV comes back as its
 * `channels` instead of a spare. Rejects, leaving the bytes where they were, when it cannot
 * take them.
 */
export type SpareCopier = (
  bytes: ArrayBuffer,
  scales?: PcmScales,
) => Promise<{ bytes: ArrayBuffer; spare: ArrayBuffer | null; channels?: Float32Array[] }>;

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

// What each decoder gave for the probes, asked once per kind.
const probed = new WeakMap<DecoderContexts, Map<PcmKind, Promise<PcmScales[PcmKind] | undefined>>>();

function probe(contexts: DecoderContexts, kind: PcmKind): Promise<PcmScales[PcmKind] | undefined> {
  let kinds = probed.get(contexts);
  if (!kinds) probed.set(contexts, (kinds = new Map()));
  let scale = kinds.get(kind);
  if (!scale) {
    const file = pcmWavBytes(kind, 2, probeSamples(kind));
    // A browser without an offline context, or one that refuses the probe, decodes every file itself.
    scale = Promise.resolve()
      .then(() => decodeOnce(contexts.offline(), file.buffer))
      .then(
        (decoded) => scaleFromProbe(kind, decoded),
        () => undefined,
      );
    kinds.set(kind, scale);
  }
  return scale;
}

/** The scale a plain PCM WAV needs to be read away from the page; none for any other file. */
async function scalesFor(bytes: ArrayBuffer, contexts: DecoderContexts): Promise<PcmScales | undefined> {
  const layout = plainPcmLayout(new Uint8Array(bytes));
  if (!layout) return undefined;
  const scale = await probe(contexts, layout.kind);
  return scale === undefined ? undefined : { [layout.kind]: scale };
}

/** Samples copied into the page's buffer at a time, and how long one turn of the event loop may copy. */
const BUFFER_STEP_SAMPLES = 1 << 16;
const BUFFER_TURN_MS = 8;

const nextTurn = () => new Promise<void>((r) => setTimeout(r, 0));

/**
 * The browser's own buffer over read channels, filled a piece at a time so that no single
 * task holds the page; a plain record where there is no Web Audio. Null when the browser
 * refuses the shape.
 */
async function bufferInSteps(channels: Float32Array[]): Promise<AudioBufferLike | null> {
  const length = channels[0]?.length ?? 0;
  if (channels.length < 1 || channels.length > 2 || length === 0 || channels.some((c) => !(c instanceof Float32Array) || c.length !== length)) return null;
  const Ctor = (globalThis as { AudioBuffer?: typeof AudioBuffer }).AudioBuffer;
  if (typeof Ctor !== 'function') return makeAudioBuffer(channels, PCM_RATE);
  let buffer: AudioBuffer;
  try {
    buffer = new Ctor({ numberOfChannels: channels.length, length, sampleRate: PCM_RATE });
  } catch {
    return null;
  }
  // Fresh memory is slow to come by on a busy machine: the turns are timed, not counted.
  let turn = performance.now();
  for (let c = 0; c < channels.length; c++) {
    for (let at = 0; at < length; at += BUFFER_STEP_SAMPLES) {
      if (performance.now() - turn > BUFFER_TURN_MS) {
        await nextTurn();
        turn = performance.now();
      }
      buffer.copyToChannel(channels[c].subarray(at, Math.min(length, at + BUFFER_STEP_SAMPLES)) as Float32Array<ArrayBuffer>, c, at);
    }
  }
  return buffer;
}

/** Bytes of a file read in one turn of the event loop. */
const READ_PIECE_BYTES = 1 << 20;

/**
 * A file's bytes, read a piece at a time: the browser hands a song's tens of megabytes over
 * in one task when asked for all of them at once. A file whose pieces do not add up (it
 * changed while it was read) is read whole, as the browser would.
 */
async function readInPieces(file: Blob): Promise<ArrayBuffer> {
  const size = file.size;
  if (size <= READ_PIECE_BYTES) return file.arrayBuffer();
  const whole = new Uint8Array(size);
  for (let at = 0; at < size; at += READ_PIECE_BYTES) {
    if (at > 0) await nextTurn();
    const piece = new Uint8Array(await file.slice(at, Math.min(size, at + READ_PIECE_BYTES)).arrayBuffer());
    if (piece.length !== Math.min(READ_PIECE_BYTES, size - at)) return file.arrayBuffer();
    whole.set(piece, at);
  }
  return whole.buffer;
}

/**
 * The decoders take the bytes they are given, and a failed first try needs them again: each
 * try gets bytes of its own. A `copier` takes the caller's bytes over for good; a song's
 * bytes are then copied away from the page, which would otherwise stall while that is done.
 */
export async function decodeAudio(
  file: ArrayBuffer | Uint8Array | Blob,
  contexts: DecoderContexts = BROWSER_CONTEXTS,
  copier?: SpareCopier,
): Promise<AudioBufferLike> {
  let taken: { bytes: ArrayBuffer; spare: ArrayBuffer } | null = null;
  // A file is read here, not in the worker: in the editor's WebKitGTK a worker handed a file
  // dropped from the desktop never answered. The bytes read are the page's own to hand over.
  const bytes = file instanceof Blob ? await readInPieces(file) : file;
  if (copier && bytes instanceof ArrayBuffer && bytes.byteLength > 0) {
    const size = bytes.byteLength;
    try {
      const back = await copier(bytes, await scalesFor(bytes, contexts));
      const read = back.channels && (await bufferInSteps(back.channels));
      if (read) return read;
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
