// How the workspace's source reaches the host project: a loop of the page's own list by
// name, anything else as a WAV file, in one message or, when large, in chunks.
import type { ToNativeMessage } from './bridgeSchema';

/** Base64 text up to this length goes in one message. */
export const SINGLE_MESSAGE_MAX_CHARS = 2_000_000;
/** Chunk length: a multiple of 4, so each chunk is whole base64 on its own. */
export const UPLOAD_CHUNK_CHARS = 1_048_576;

/** The workspace's current source, as it hands it to the root. */
export interface SourceAudio {
  name: string;
  /** The tempo the source came with; none when it was only estimated. */
  bpm: number | null;
  /** The 16-bit WAV file of the buffer as base64; encoded only when it is sent. */
  wav(): string;
  /** The load request the audio came from; none for the user's own files. */
  requestId: number | null;
  /** The buffer is that load's audio itself: not trimmed, not a part of a song. */
  untouched: boolean;
}

/**
 * The messages of one upload, in the order they go. `demo` names a loop of the page's list
 * that the project finds again by name, so no audio goes with it. `nextId` gives a fresh
 * upload id ("x1", "x2", …), asked only for a chunked upload.
 */
export function uploadMessages(source: Pick<SourceAudio, 'name' | 'bpm' | 'wav'>, demo: boolean, nextId: () => string): ToNativeMessage[] {
  const bpm = source.bpm ?? 0;
  if (demo) return [{ type: 'sourceAudio', demo: true, name: source.name, bpm }];
  const text = source.wav();
  if (text.length <= SINGLE_MESSAGE_MAX_CHARS) return [{ type: 'sourceAudio', demo: false, name: source.name, bpm, wavBase64: text }];
  const id = nextId();
  const out: ToNativeMessage[] = [{ type: 'sourceAudioBegin', id, name: source.name, bpm }];
  for (let at = 0; at < text.length; at += UPLOAD_CHUNK_CHARS) out.push({ type: 'sourceAudioChunk', id, data: text.slice(at, at + UPLOAD_CHUNK_CHARS) });
  out.push({ type: 'sourceAudioEnd', id });
  return out;
}
