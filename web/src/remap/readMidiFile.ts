// Reads a Standard MIDI File into its tracks of events. A file that breaks the format
// is refused with a short text the Remap screen shows, never read into wrong notes.
import { channelDataLength, META, SYSEX, SYSEX_CONTINUATION, type MidiEvent, type MidiFile } from './midiEvents';

export const NOT_MIDI = 'not a MIDI file';
export const BAD_TRACK_HEADER = 'bad track header';
export const SHORT_HEADER = 'file ends inside its header';
export const BAD_EVENT = 'bad event';
export const TRUNCATED_TRACK = 'truncated track';
export const BAD_DATA_BYTE = 'a value above 127 in a channel message';

const HEADER_BYTES = 14;
const CHUNK_HEADER_BYTES = 8;

function ascii(bytes: Uint8Array, at: number): string {
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

function u32(bytes: Uint8Array, at: number): number {
  return ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];
}

function u16(bytes: Uint8Array, at: number): number {
  return (bytes[at] << 8) | bytes[at + 1];
}

// A chunk type is four printable ASCII characters; anything else is not a chunk at all.
function isChunkType(bytes: Uint8Array, at: number): boolean {
  for (let i = 0; i < 4; i++) if (bytes[at + i] < 0x20 || bytes[at + i] > 0x7e) return false;
  return true;
}

// System common and real-time messages have no place inside a track.
function isSystemStatus(status: number): boolean {
  return status >= 0xf1 && status <= 0xfe && status !== SYSEX_CONTINUATION;
}

function readTrack(bytes: Uint8Array, start: number, end: number): MidiEvent[] {
  const events: MidiEvent[] = [];
  let pos = start;
  let running = 0;

  const byte = (): number => {
    if (pos >= end) throw new Error(TRUNCATED_TRACK);
    return bytes[pos++];
  };
  const variableLength = (): number => {
    let value = 0;
    for (let i = 0; i < 4; i++) {
      const b = byte();
      value = value * 128 + (b & 0x7f);
      if ((b & 0x80) === 0) return value;
    }
    throw new Error(BAD_EVENT);
  };
  const take = (length: number): Uint8Array => {
    if (length > end - pos) throw new Error(TRUNCATED_TRACK);
    const out = bytes.subarray(pos, pos + length);
    pos += length;
    return out;
  };

  while (pos < end) {
    const delta = variableLength();
    let status = byte();
    if (status < 0x80) {
      if (running === 0) throw new Error(BAD_EVENT);
      pos--;
      status = running;
    }
    if (status === META) {
      const type = byte();
      const payload = take(variableLength());
      const data = new Uint8Array(payload.length + 1);
      data[0] = type;
      data.set(payload, 1);
      events.push({ delta, status, data });
    } else if (status === SYSEX || status === SYSEX_CONTINUATION) {
      events.push({ delta, status, data: take(variableLength()) });
    } else if (isSystemStatus(status)) {
      throw new Error(BAD_EVENT);
    } else {
      running = status;
      const data = take(channelDataLength(status));
      // A byte of 0x80 or more is a status, never a value: the message it stands in is broken,
      // and written back it would make the file unreadable to every other program.
      if (data.some((b) => b >= 0x80)) throw new Error(BAD_DATA_BYTE);
      events.push({ delta, status, data });
    }
  }
  return events;
}

/** Throws an Error whose message is one of this module's texts. */
export function readMidiFile(input: Uint8Array): MidiFile {
  const bytes = input;
  if (bytes.length < 4 || ascii(bytes, 0) !== 'MThd') throw new Error(NOT_MIDI);
  if (bytes.length < HEADER_BYTES) throw new Error(SHORT_HEADER);
  const headerLength = u32(bytes, 4);
  const format = u16(bytes, 8);
  const trackCount = u16(bytes, 10);
  const division = u16(bytes, 12);
  const tracks: MidiEvent[][] = [];
  let pos = 8 + headerLength;
  while (tracks.length < trackCount && pos + CHUNK_HEADER_BYTES <= bytes.length) {
    if (!isChunkType(bytes, pos)) throw new Error(BAD_TRACK_HEADER);
    const type = ascii(bytes, pos);
    const start = pos + CHUNK_HEADER_BYTES;
    const end = Math.min(start + u32(bytes, pos + 4), bytes.length);
    // Chunks of other kinds may stand between tracks; readers are meant to step over them.
    if (type === 'MTrk') tracks.push(readTrack(bytes, start, end));
    pos = end;
  }
  return { format, division, tracks };
}
