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
