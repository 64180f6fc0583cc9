// A Standard MIDI File as its tracks of events, with every byte the file held kept.

export interface MidiEvent {
  /** Ticks since the previous event of the track. */
  delta: number;
  /** The full status byte; for a message written with running status, the one in force. */
  status: number;
  /** Channel message: its data bytes. Meta (0xFF): the type, then the payload. System exclusive: the payload. */
  data: Uint8Array;
}

export interface MidiFile {
  format: number;
  division: number;
  tracks: MidiEvent[][];
}

/** A variable-length number has at most four bytes, so 28 bits. */
export const MAX_VARIABLE_LENGTH = 0x0fffffff;

export const META = 0xff;
export const SYSEX = 0xf0;
export const SYSEX_CONTINUATION = 0xf7;

/** The number of data bytes of a channel message's status. */
export function channelDataLength(status: number): number {
  const kind = status & 0xf0;
  return kind === 0xc0 || kind === 0xd0 ? 1 : 2;
}
