import { describe, expect, test } from 'vitest';
import { pcmChannels, pcmWavBytes, plainPcmLayout, probeSamples, scaleFromProbe, type PcmKind } from '../src/formats/pcmWav';

const le16 = (v: number) => [v & 0xff, (v >> 8) & 0xff];
const le32 = (v: number) => [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, (v >>> 24) & 0xff];
const text = (t: string) => Array.from(t, (c) => c.charCodeAt(0));

interface Fmt {
  tag?: number;
  channels?: number;
  rate?: number;
  byteRate?: number;
  align?: number;
  bits?: number;
  /** Bytes after the 16 plain ones. */
  extra?: number[];
}

// A WAV built chunk by chunk, so that each case can spoil one thing; the RIFF size follows
// the bytes unless given.
function wav(chunks: number[][], riffSize?: number): Uint8Array {
  const body = chunks.flat();
  return Uint8Array.from([...text('RIFF'), ...le32(riffSize ?? body.length + 4), ...text('WAVE'), ...body]);
}

function chunk(id: string, body: number[], size = body.length): number[] {
  return [...text(id), ...le32(size), ...body, ...(body.length & 1 ? [0] : [])];
}

function fmt(f: Fmt = {}): number[] {
  const channels = f.channels ?? 2;
  const bits = f.bits ?? 16;
  const rate = f.rate ?? 44100;
  const align = f.align ?? (channels * bits) / 8;
  return chunk('fmt ', [...le16(f.tag ?? 1), ...le16(channels), ...le32(rate), ...le32(f.byteRate ?? rate * align), ...le16(align), ...le16(bits), ...(f.extra ?? [])]);
}

const frames = (n: number, block = 4) => Array.from({ length: n * block }, (_, i) => (i * 37) & 0xff);
const GUID_TAIL = [0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71];
const extensible = (valid: number, mask: number, subTag: number) => [...le16(22), ...le16(valid), ...le32(mask), ...le16(subTag), ...GUID_TAIL];

describe('which WAVs the page-side reader takes', () => {
  test.each([
    { name: '16-bit stereo', file: wav([fmt(), chunk('data', frames(3))]), want: { kind: 'int16', channels: 2, frames: 3, dataAt: 44 } },
    { name: '24-bit mono after a LIST chunk', file: wav([chunk('LIST', [1, 2, 3]), fmt({ channels: 1, bits: 24 }), chunk('data', frames(5, 3))]), want: { kind: 'int24', channels: 1, frames: 5, dataAt: 56 } },
    { name: 'float with the short extension', file: wav([fmt({ tag: 3, bits: 32, extra: [0, 0] }), chunk('data', frames(2, 8))]), want: { kind: 'float32', channels: 2, frames: 2, dataAt: 46 } },
    { name: 'extensible 24-bit stereo', file: wav([fmt({ tag: 0xfffe, bits: 24, extra: extensible(24, 3, 1) }), chunk('data', frames(2, 6))]), want: { kind: 'int24', channels: 2, frames: 2, dataAt: 68 } },
    { name: 'extensible float mono, no speakers named', file: wav([fmt({ tag: 0xfffe, channels: 1, bits: 32, extra: extensible(32, 0, 3) }), chunk('data', frames(2, 4))]), want: { kind: 'float32', channels: 1, frames: 2, dataAt: 68 } },
  ])('$name is taken', ({ file, want }) => {
    expect(plainPcmLayout(file)).toEqual(want);
  });

  test.each([
    { name: 'too short for a header', file: Uint8Array.from(text('RIFF')) },
    { name: 'not RIFF', file: wav([fmt(), chunk('data', frames(3))]).map((b, i) => (i === 0 ? 0x58 : b)) },
    { name: 'a RIFF size beyond the file', file: wav([fmt(), chunk('data', frames(3))], 0xffffffff) },
    { name: 'a RIFF size short of the file', file: wav([fmt(), chunk('data', frames(3))], 20) },
    { name: 'a data chunk longer than the file', file: wav([fmt(), chunk('data', frames(3), 0x7ffffff0)]) },
    { name: 'a chunk size that wraps', file: wav([fmt(), chunk('JUNK', [], 0xfffffffc), chunk('data', frames(3))]) },
    { name: 'a truncated fmt chunk', file: wav([chunk('fmt ', [1, 0, 2, 0, 0x44, 0xac])]) },
    { name: 'no data chunk', file: wav([fmt()]) },
    { name: 'data before fmt', file: wav([chunk('data', frames(3)), fmt()]) },
    { name: 'two data chunks', file: wav([fmt(), chunk('data', frames(3)), chunk('data', frames(3))]) },
    { name: 'two fmt chunks', file: wav([fmt(), fmt(), chunk('data', frames(3))]) },
    { name: 'an empty data chunk', file: wav([fmt(), chunk('data', [])]) },
    { name: 'a partial last frame', file: wav([fmt(), chunk('data', frames(3).slice(0, 10))]) },
    { name: 'zero channels', file: wav([fmt({ channels: 0, align: 4 }), chunk('data', frames(3))]) },
    { name: 'three channels', file: wav([fmt({ channels: 3 }), chunk('data', frames(3, 6))]) },
    { name: 'an odd block align', file: wav([fmt({ align: 3 }), chunk('data', frames(4, 3))]) },
    { name: 'a byte rate that disagrees', file: wav([fmt({ byteRate: 1000 }), chunk('data', frames(3))]) },
    { name: '48 kHz', file: wav([fmt({ rate: 48000 }), chunk('data', frames(3))]) },
    { name: '8-bit', file: wav([fmt({ bits: 8 }), chunk('data', frames(3, 2))]) },
    { name: '32-bit integers', file: wav([fmt({ bits: 32 }), chunk('data', frames(3, 8))]) },
    { name: '64-bit float', file: wav([fmt({ tag: 3, bits: 64 }), chunk('data', frames(3, 16))]) },
    { name: 'a compressed format', file: wav([fmt({ tag: 2 }), chunk('data', frames(3))]) },
    { name: 'an extension size that disagrees', file: wav([fmt({ extra: [5, 0] }), chunk('data', frames(3))]) },
    { name: 'extensible with fewer valid bits', file: wav([fmt({ tag: 0xfffe, bits: 24, extra: extensible(20, 3, 1) }), chunk('data', frames(2, 6))]) },
    { name: 'extensible with other speakers', file: wav([fmt({ tag: 0xfffe, extra: extensible(16, 0x30, 1) }), chunk('data', frames(3))]) },
    { name: 'extensible with a foreign sub-format', file: wav([fmt({ tag: 0xfffe, extra: [...extensible(16, 3, 1).slice(0, 10), 0x01, ...GUID_TAIL.slice(1)] }), chunk('data', frames(3))]) },
    { name: 'the extensible tag in a plain fmt', file: wav([fmt({ tag: 0xfffe }), chunk('data', frames(3))]) },
  ])('$name is left to the browser', ({ file }) => {
    expect(plainPcmLayout(file)).toBeNull();
  });
});

describe('reading samples', () => {
  test('16-bit samples are looked up, 24-bit divided by 2^23, float bits copied as they are', () => {
    const lut = Float32Array.from({ length: 65536 }, (_, i) => i * 3);
    const int16 = pcmWavBytes('int16', 2, [-32768, 32767, 0, -1]);
    expect(pcmChannels(int16, plainPcmLayout(int16)!, { int16: lut })!.map((c) => Array.from(c))).toEqual([[0, 3 * 32768], [3 * 65535, 3 * 32767]]);
    const int24 = pcmWavBytes('int24', 1, [-8388608, 8388607, 4194304]);
    expect(Array.from(pcmChannels(int24, plainPcmLayout(int24)!, { int24: true })![0])).toEqual([-1, Math.fround(8388607 / 8388608), 0.5]);
    const nan = 0x7fa00001;
    const float = pcmWavBytes('float32', 1, [0x3f800000, nan, 0x80000000]);
    const read = pcmChannels(float, plainPcmLayout(float)!, { float32: true })![0];
    expect(Array.from(new Uint32Array(read.buffer))).toEqual([0x3f800000, nan, 0x80000000]);
  });

  test.each(['int16', 'int24', 'float32'] as PcmKind[])('a %s file without a scale the browser was shown to use is not read', (kind) => {
    const file = pcmWavBytes(kind, 1, [1, 2]);
    expect(pcmChannels(file, plainPcmLayout(file)!, {})).toBeNull();
  });

  test('a layout that runs past the bytes is not read', () => {
    const file = pcmWavBytes('int24', 2, [1, 2, 3, 4]);
    expect(pcmChannels(file, { kind: 'int24', channels: 2, frames: 3, dataAt: 44 }, { int24: true })).toBeNull();
  });
});

describe('the probe of the browser decoder', () => {
  const decoded = (kind: PcmKind, map: (left: Float32Array, right: Float32Array) => void = () => {}, shape: Partial<{ sampleRate: number; numberOfChannels: number }> = {}) => {
    const samples = probeSamples(kind);
    const file = pcmWavBytes(kind, 2, samples);
    const lut = Float32Array.from({ length: 65536 }, (_, i) => (i - 32768) / 32768);
    const [left, right] = pcmChannels(file, plainPcmLayout(file)!, { int16: lut, int24: true, float32: true })!;
    map(left, right);
    return { sampleRate: 44100, numberOfChannels: 2, length: left.length, getChannelData: (c: number) => [left, right][c], ...shape };
  };

  test.each(['int24', 'float32'] as PcmKind[])('a %s decoder that gives the plain values is taken; one differing sample, or a right channel that differs, is not', (kind) => {
    expect(scaleFromProbe(kind, decoded(kind))).toBe(true);
    expect(scaleFromProbe(kind, decoded(kind, (l) => (l[5] = 0.25)))).toBeUndefined();
    expect(scaleFromProbe(kind, decoded(kind, (_, r) => (r[9] = 0.25)))).toBeUndefined();
  });

  test('a 16-bit decoder gives its own table, so long as both channels agree', () => {
    const lut = scaleFromProbe('int16', decoded('int16')) as Float32Array;
    expect([lut.length, lut[0], lut[32768], lut[65535]]).toEqual([65536, -1, 0, 32767 / 32768]);
    expect(scaleFromProbe('int16', decoded('int16', (_, r) => (r[100] = 2)))).toBeUndefined();
  });

  test.each([
    { name: 'another rate', shape: { sampleRate: 48000 } },
    { name: 'one channel', shape: { numberOfChannels: 1 } },
  ])('a decoder that answers with $name is not used', ({ shape }) => {
    expect(scaleFromProbe('int24', decoded('int24', undefined, shape))).toBeUndefined();
  });
});

describe('random bytes', () => {
  // Seeded so that a failure repeats; a file that breaks the reader is kept as a case above.
  let seed = 0x2545f491;
  const random = (n: number) => {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) % n;
  };

  test('spoilt copies of good files are refused or read within their bytes, and never throw', () => {
    const good = [pcmWavBytes('int16', 2, [1, 2, 3, 4, 5, 6]), pcmWavBytes('int24', 1, [7, 8, 9]), pcmWavBytes('float32', 2, [1, 2, 3, 4])];
    const scales = { int16: new Float32Array(65536), int24: true, float32: true };
    for (let round = 0; round < 20000; round++) {
      const base = good[random(good.length)];
      const file = round % 5 === 0 ? base.slice(0, random(base.length + 1)) : base.slice();
      for (let k = random(4); k >= 0; k--) file[random(file.length || 1)] = random(256);
      const layout = plainPcmLayout(file);
      if (!layout) continue;
      const width = layout.kind === 'int16' ? 2 : layout.kind === 'int24' ? 3 : 4;
      expect(layout.dataAt + layout.frames * layout.channels * width).toBeLessThanOrEqual(file.length);
      const channels = pcmChannels(file, layout, scales)!;
      expect(channels.map((c) => c.length)).toEqual(Array(layout.channels).fill(layout.frames));
    }
  });
});
