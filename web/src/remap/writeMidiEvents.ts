// Writes tracks of events as a Standard MIDI File, a status byte on every event.
import { channelDataLength, MAX_VARIABLE_LENGTH, META, SYSEX, SYSEX_CONTINUATION, type MidiFile } from './midiEvents';

export const TOO_LONG = 'a time or length too long for a MIDI file';

class ByteWriter {
  private buf = new Uint8Array(1024);
  length = 0;

  private room(n: number): void {
    if (this.length + n <= this.buf.length) return;
    let size = this.buf.length * 2;
    while (size < this.length + n) size *= 2;
    const next = new Uint8Array(size);
    next.set(this.buf.subarray(0, this.length));
    this.buf = next;
  }

  byte(b: number): void {
    this.room(1);
    this.buf[this.length++] = b & 0xff;
  }

  bytes(b: Uint8Array): void {
    this.room(b.length);
    this.buf.set(b, this.length);
    this.length += b.length;
  }

  u16(n: number): void {
    this.byte(n >>> 8);
    this.byte(n);
  }

  u32(n: number): void {
    this.u16(n >>> 16);
    this.u16(n & 0xffff);
  }

  setU32(at: number, n: number): void {
    this.buf[at] = n >>> 24;
    this.buf[at + 1] = (n >>> 16) & 0xff;
    this.buf[at + 2] = (n >>> 8) & 0xff;
    this.buf[at + 3] = n & 0xff;
  }

  // Readers stop at four bytes, so a larger number would be read as something else.
  variableLength(n: number): void {
    if (!(n >= 0 && n <= MAX_VARIABLE_LENGTH)) throw new Error(TOO_LONG);
    let shift = 21;
    while (shift > 0 && n >>> shift === 0) shift -= 7;
    for (; shift > 0; shift -= 7) this.byte(((n >>> shift) & 0x7f) | 0x80);
    this.byte(n & 0x7f);
  }

  result(): Uint8Array {
    return this.buf.slice(0, this.length);
  }
}

function ascii(w: ByteWriter, text: string): void {
  for (let i = 0; i < text.length; i++) w.byte(text.charCodeAt(i));
}

/** Throws TOO_LONG for a delta or payload length that four bytes cannot hold. */
export function writeMidiEvents(file: MidiFile): Uint8Array {
  const w = new ByteWriter();
  ascii(w, 'MThd');
  w.u32(6);
  w.u16(file.format);
  w.u16(file.tracks.length);
  w.u16(file.division);
  for (const track of file.tracks) {
    ascii(w, 'MTrk');
    const lengthAt = w.length;
    w.u32(0);
    for (const e of track) {
      w.variableLength(e.delta);
      w.byte(e.status);
      if (e.status === META) {
        w.byte(e.data[0] ?? 0);
        const payload = e.data.subarray(1);
        w.variableLength(payload.length);
        w.bytes(payload);
      } else if (e.status === SYSEX || e.status === SYSEX_CONTINUATION) {
        w.variableLength(e.data.length);
        w.bytes(e.data);
      } else {
        const n = channelDataLength(e.status);
        for (let i = 0; i < n; i++) w.byte(e.data[i] ?? 0);
      }
    }
    w.setU32(lengthAt, w.length - lengthAt - 4);
  }
  return w.result();
}
