// Standard MIDI Files spelled out byte by byte, for the cases no ordinary writer makes.

export function chunk(type: string, body: readonly number[], declared = body.length): number[] {
  return [...Buffer.from(type, 'latin1'), (declared >>> 24) & 0xff, (declared >>> 16) & 0xff, (declared >>> 8) & 0xff, declared & 0xff, ...body];
}

export function header(format: number, tracks: number, division = 960, extra: readonly number[] = []): number[] {
  return chunk('MThd', [0, format, tracks >> 8, tracks & 0xff, division >> 8, division & 0xff, ...extra]);
}

/** A file of one header and the given track bodies, each in its own MTrk chunk. */
export function file(...tracks: (readonly number[])[]): Uint8Array {
  return Uint8Array.from([...header(tracks.length > 1 ? 1 : 0, tracks.length), ...tracks.flatMap((t) => chunk('MTrk', t))]);
}

export const END_OF_TRACK = [0x00, 0xff, 0x2f, 0x00];

/**
 * The data bytes of every channel message of a file written with a status byte on every event,
 * read without the page's reader: a strict walk that any other program's reader would agree with.
 */
export function channelDataBytes(bytes: Uint8Array): number[] {
  const out: number[] = [];
  const u32 = (at: number) => ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];
  let pos = 8 + u32(4);
  while (pos + 8 <= bytes.length) {
    const end = pos + 8 + u32(pos + 4);
    pos += 8;
    const number = () => {
      let v = 0;
      for (;;) {
        if (pos >= end) throw new Error('a number runs past its track');
        const b = bytes[pos++];
        v = v * 128 + (b & 0x7f);
        if (b < 0x80) return v;
      }
    };
    while (pos < end) {
      number();
      const status = bytes[pos++];
      if (status === 0xff) {
        pos++;
        const length = number();
        pos += length;
      } else if (status === 0xf0 || status === 0xf7) {
        const length = number();
        pos += length;
      } else {
        const n = (status & 0xf0) === 0xc0 || (status & 0xf0) === 0xd0 ? 1 : 2;
        out.push(...bytes.subarray(pos, pos + n));
        pos += n;
      }
    }
  }
  return out;
}
