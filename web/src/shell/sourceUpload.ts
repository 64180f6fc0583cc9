// How the workspace's source reaches the host project: a loop of the page's own list by
// name, anything else as a WAV file, in one message or, when large, in chunks.
import type { ToNativeMessage } from './bridgeSchema';
import { asciiText } from '../formats/base64';

/** Base64 text up to this length goes in one message. */
export const SINGLE_MESSAGE_MAX_CHARS = 2_000_000;
/** Chunk length: a multiple of 4, so each chunk is whole base64 on its own. */
export const UPLOAD_CHUNK_CHARS = 1_048_576;

/**
 * Base64 text whose pieces become strings only as they are sent: a song's text is tens of
 * megabytes, and making it one string would hold the page for as long.
 */
export interface Base64Text {
  readonly length: number;
  slice(start: number, end: number): string;
}

/** Text held as its ASCII codes, as the encoder hands it over. */
export function asciiBase64Text(codes: Uint8Array): Base64Text {
  return { length: codes.length, slice: (start, end) => asciiText(codes.subarray(start, end)) };
}

export function stringBase64Text(text: string): Base64Text {
  return { length: text.length, slice: (start, end) => text.slice(start, end) };
}

/** The workspace's current source, as it hands it to the root. */
export interface SourceAudio {
  name: string;
  /** The tempo the source came with; none when it was only estimated. */
  bpm: number | null;
  /**
   * The 16-bit WAV file of the buffer as base64; encoded only when it is to be sent, away
   * from the page's thread, so it answers later. Rejects when a newer encoding took over.
   */
  wav(): Promise<Base64Text>;
  /** The load request the audio came from; none for the user's own files. */
  requestId: number | null;
  /** The buffer is that load's audio itself: not trimmed, not a part of a song. */
  untouched: boolean;
}

/**
 * The messages of one upload, in the order they go, each made only when it is asked for.
 * No `text` names a loop of the page's list that the project finds again by name, so no
 * audio goes with it. `nextId` gives a fresh upload id ("x1", "x2", …), asked only for a
 * chunked upload.
 */
export function* uploadMessages(
  source: Pick<SourceAudio, 'name' | 'bpm'>,
  text: Base64Text | null,
  nextId: () => string,
): Generator<ToNativeMessage, void, void> {
  const bpm = source.bpm ?? 0;
  if (!text) {
    yield { type: 'sourceAudio', demo: true, name: source.name, bpm };
    return;
  }
  if (text.length <= SINGLE_MESSAGE_MAX_CHARS) {
    yield { type: 'sourceAudio', demo: false, name: source.name, bpm, wavBase64: text.slice(0, text.length) };
    return;
  }
  const id = nextId();
  yield { type: 'sourceAudioBegin', id, name: source.name, bpm };
  for (let at = 0; at < text.length; at += UPLOAD_CHUNK_CHARS) {
    yield { type: 'sourceAudioChunk', id, data: text.slice(at, Math.min(text.length, at + UPLOAD_CHUNK_CHARS)) };
  }
  yield { type: 'sourceAudioEnd', id };
}
