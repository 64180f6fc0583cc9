import { describe, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readWavBase64, readWavBytes, wavToBase64, writeWav } from '../src/formats/wav';
import { base64ToBytes, bytesToBase64 } from '../src/formats/base64';
import { makePcmBuffer } from '../src/engine/pcmBuffer';
import type { AudioBufferLike } from '../src/engine/types';

function buffer(channels: number[][], rate = 44100): AudioBufferLike {
  const made = makePcmBuffer(channels.map((c) => Float32Array.from(c)), rate);
  if (!made) throw new Error('bad test buffer');
  return made;
}

const le16 = (b: Uint8Array, at: number) => new DataView(b.buffer, b.byteOffset).getUint16(at, true);
const le32 = (b: Uint8Array, at: number) => new DataView(b.buffer, b.byteOffset).getUint32(at, true);
const ascii = (b: Uint8Array, at: number) => String.fromCharCode(...b.subarray(at, at + 4));

// A RIFF file assembled from chunks, with an optional size override to lie about lengths.
function riff(chunks: { id: string; body: Uint8Array; size?: number }[]): Uint8Array {
  const parts: number[] = [];
  for (const c of chunks) {
    const size = c.size ?? c.body.length;
    parts.push(...[...c.id].map((ch) => ch.charCodeAt(0)));
    parts.push(size & 0xff, (size >>> 8) & 0xff, (size >>> 16) & 0xff, (size >>> 24) & 0xff);
    parts.push(...c.body);
    if (c.body.length & 1) parts.push(0);
  }
  const total = 4 + parts.length;
  return Uint8Array.from([
    0x52, 0x49, 0x46, 0x46, total & 0xff, (total >>> 8) & 0xff, (total >>> 16) & 0xff, (total >>> 24) & 0xff,
    0x57, 0x41, 0x56, 0x45, ...parts,
  ]);
}

function fmtBody(tag: number, channels: number, rate: number, bits: number, extensible?: { sub: number; guidTail?: number[] }): Uint8Array {
  const size = extensible ? 40 : 16;
  const b = new Uint8Array(size);
  const v = new DataView(b.buffer);
  v.setUint16(0, tag, true);
  v.setUint16(2, channels, true);
  v.setUint32(4, rate, true);
  v.setUint32(8, (rate * channels * bits) / 8, true);
  v.setUint16(12, (channels * bits) / 8, true);
  v.setUint16(14, bits, true);
  if (extensible) {
    v.setUint16(16, 22, true);
    v.setUint16(18, bits, true);
    v.setUint32(20, 3, true);
    v.setUint16(24, extensible.sub, true);
    const tail = extensible.guidTail ?? [0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71];
    b.set(tail, 26);
  }
  return b;
}

function floatData(samples: number[]): Uint8Array {
  return new Uint8Array(Float32Array.from(samples).buffer);
}

const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

describe('writing 16-bit WAV files', () => {
  const written = writeWav(buffer([[0.25, -0.5, 1], [0, 0.5, -1]], 22050));

  test.each([
    ['RIFF id', () => ascii(written, 0), 'RIFF'],
    ['RIFF size', () => le32(written, 4), 36 + 12],
    ['form', () => ascii(written, 8), 'WAVE'],
    ['fmt id', () => ascii(written, 12), 'fmt '],
    ['fmt size', () => le32(written, 16), 16],
    ['integer PCM', () => le16(written, 20), 1],
    ['channels', () => le16(written, 22), 2],
    ['sample rate', () => le32(written, 24), 22050],
    ['byte rate', () => le32(written, 28), 22050 * 2 * 2],
    ['block align', () => le16(written, 32), 4],
    ['bits', () => le16(written, 34), 16],
    ['data id', () => ascii(written, 36), 'data'],
    ['data size', () => le32(written, 40), 3 * 2 * 2],
    ['file length', () => written.length, 44 + 12],
  ])('header field: %s', (_name, read, want) => {
    expect(read()).toBe(want);
  });

  test('frames are interleaved in channel order', () => {
    const v = new DataView(written.buffer);
    const samples = [0, 1, 2, 3, 4, 5].map((i) => v.getInt16(44 + 2 * i, true));
    expect(samples).toEqual([8192, 0, -16384, 16384, 32767, -32767]);
  });

  test.each([
    [1.5, 32767],
    [1, 32767],
    [-1, -32767],
    [-3, -32767],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 32767],
    [Number.NEGATIVE_INFINITY, -32767],
    [0.5, 16384],
    [-0.5, -16384],
    [0.25, 8192],
    [32767 / 32768, 32767],
    [-32767 / 32768, -32767],
    [-32768 / 32768, -32767],
    [0, 0],
  ])('sample %s is written as %s', (x, want) => {
    const out = writeWav(buffer([[x]]));
    expect(new DataView(out.buffer).getInt16(44, true)).toBe(want);
  });

  test.each([
    ['no frames', 1, 0, 44100],
    ['no channels', 0, 10, 44100],
    ['a sample rate that is not a number', 1, 3, Number.NaN],
  ])('a buffer with %s still gives a well-formed header and no throw', (_name, channels, frames, rate) => {
    const plain: AudioBufferLike = {
      sampleRate: rate,
      length: frames,
      duration: frames / rate,
      numberOfChannels: channels,
      getChannelData: () => new Float32Array(frames),
    };
    const out = writeWav(plain);
    expect(out.length).toBe(44 + frames * channels * 2);
    expect(le32(out, 40)).toBe(frames * channels * 2);
    expect(le32(out, 4)).toBe(36 + frames * channels * 2);
    expect(wavToBase64(plain)).toBe(b64(out));
  });

  test('base64 text is the standard encoding of the file, also across slice boundaries', () => {
    const long = buffer([Array.from({ length: 40000 }, (_, i) => Math.sin(i * 0.37))]);
    for (const b of [buffer([[0.1]]), buffer([[0.1, 0.2]], 8000), long]) {
      expect(wavToBase64(b) === b64(writeWav(b))).toBe(true);
    }
  });
});

describe('base64 text', () => {
  test.each([0, 1, 2, 3, 4, 5, 32765, 32766, 32767, 65533, 100001])('%i bytes encode as Node encodes them', (n) => {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 131 + 7) & 0xff);
    const text = bytesToBase64(bytes);
    expect(text === b64(bytes)).toBe(true);
    const back = base64ToBytes(text);
    expect(back !== null && Buffer.from(back).equals(bytes)).toBe(true);
  });

  test.each(['', 'QQ', 'QQ==', 'QUI=', 'QUJD', ' QU JD\n', 'Q', 'QQ=', 'Q===', 'QU=D', 'QU!D', 'QUJDé', 'QUJD=', '=QUJ', 'QUJD\u00a0'])(
    '%j decodes exactly when the browser decodes it',
    (text) => {
      let want: Uint8Array | null;
      try {
        want = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      } catch {
        want = null;
      }
      expect(base64ToBytes(text)).toEqual(want);
    },
  );
});

describe('reading WAV files from base64', () => {
  test('a written file reads back sample for sample', () => {
    const src = [[0.25, -0.5, 1, 0.001], [0, 0.5, -1, -0.999]];
    const read = readWavBase64(wavToBase64(buffer(src, 48000)));
    expect(read).not.toBeNull();
    expect(read!.sampleRate).toBe(48000);
    expect(read!.numberOfChannels).toBe(2);
    expect(read!.length).toBe(4);
    src.forEach((ch, c) => {
      ch.forEach((x, i) => expect(read!.getChannelData(c)[i]).toBeCloseTo(Math.max(-32767, Math.min(32767, Math.round(x * 32768))) / 32768, 7));
    });
  });

  // Every value a page-written file can hold, loudest first, on both channels.
  const everyValue = Array.from({ length: 65535 }, (_, i) => (i & 1 ? 1 : -1) * (32767 - (i >> 1)));

  test('a file saved and reopened any number of times keeps every sample bit for bit', () => {
    const first = writeWav(buffer([everyValue.map((k) => k / 32768), everyValue.map((k) => -k / 32768)]));
    let file = first;
    for (let round = 0; round < 3; round++) {
      const reopened = readWavBytes(file);
      expect(reopened).not.toBeNull();
      file = writeWav(reopened!);
      expect(Buffer.from(file).equals(Buffer.from(first))).toBe(true);
    }
    const read = readWavBytes(first)!;
    const back = new DataView(first.buffer);
    for (let i = 0; i < everyValue.length; i++) {
      if (back.getInt16(44 + 4 * i, true) !== everyValue[i] || read.getChannelData(0)[i] * 32768 !== everyValue[i]) {
        throw new Error(`sample ${everyValue[i]} came back as ${back.getInt16(44 + 4 * i, true)}`);
      }
    }
  });

  const samples = [0.5, -0.25, 0.125, -1];
  const float2 = fmtBody(3, 2, 44100, 32);

  test.each([
    ['a list chunk before the format', [{ id: 'LIST', body: new Uint8Array(10) }, { id: 'fmt ', body: float2 }, { id: 'data', body: floatData(samples) }]],
    ['an odd-size chunk and its pad byte', [{ id: 'fmt ', body: float2 }, { id: 'junk', body: new Uint8Array(3) }, { id: 'data', body: floatData(samples) }]],
    ['extensible float', [{ id: 'fmt ', body: fmtBody(0xfffe, 2, 44100, 32, { sub: 3 }) }, { id: 'data', body: floatData(samples) }]],
  ])('32-bit float with %s reads correctly', (_name, chunks) => {
    const read = readWavBase64(b64(riff(chunks)));
    expect(read).not.toBeNull();
    expect(Array.from(read!.getChannelData(0))).toEqual([0.5, 0.125]);
    expect(Array.from(read!.getChannelData(1))).toEqual([-0.25, -1]);
  });

  test('an odd-size data chunk followed by another chunk keeps its samples and skips the pad', () => {
    const data = Uint8Array.from([0x00, 0x40, 0x00, 0xc0, 0x7f]);
    const read = readWavBytes(riff([{ id: 'data', body: data }, { id: 'fmt ', body: fmtBody(1, 1, 8000, 16) }]));
    expect(Array.from(read!.getChannelData(0))).toEqual([0.5, -0.5]);
  });

  test('a four-channel file reads as its first two channels', () => {
    const frames = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8];
    const read = readWavBytes(riff([{ id: 'fmt ', body: fmtBody(3, 4, 44100, 32) }, { id: 'data', body: floatData(frames) }]));
    expect(read!.numberOfChannels).toBe(2);
    expect(Array.from(read!.getChannelData(0))).toEqual([Math.fround(0.1), Math.fround(0.5)]);
    expect(Array.from(read!.getChannelData(1))).toEqual([Math.fround(0.2), Math.fround(0.6)]);
  });

  test('24-bit samples are scaled by 2^23, with their sign', () => {
    const data = Uint8Array.from([0x00, 0x00, 0x40, 0x00, 0x00, 0xc0, 0xff, 0xff, 0x7f]);
    const read = readWavBytes(riff([{ id: 'fmt ', body: fmtBody(1, 1, 44100, 24) }, { id: 'data', body: data }]));
    expect(Array.from(read!.getChannelData(0))).toEqual([0.5, -0.5, Math.fround(8388607 / 8388608)]);
  });

  const good = fmtBody(1, 1, 44100, 16);
  const pcm = new Uint8Array(8);
  const bad: [string, Uint8Array | string][] = [
    ['empty text', ''],
    ['text that is not base64', 'UklGR!!!'],
    ['a form other than RIFF', riff([{ id: 'fmt ', body: good }, { id: 'data', body: pcm }]).map((b, i) => (i === 3 ? 0x58 : b))],
    ['no format chunk', riff([{ id: 'data', body: pcm }])],
    ['no data chunk', riff([{ id: 'fmt ', body: good }])],
    ['a data size past the end', riff([{ id: 'fmt ', body: good }, { id: 'data', body: pcm, size: 4000 }])],
    ['a data size of 4 GiB', riff([{ id: 'fmt ', body: good }, { id: 'data', body: pcm, size: 0xfffffffe }])],
    ['a trailing chunk that runs past the end', riff([{ id: 'fmt ', body: good }, { id: 'data', body: pcm }, { id: 'LIST', body: pcm, size: 1 << 30 }])],
    ['a format chunk too short for its fields', riff([{ id: 'fmt ', body: good.subarray(0, 12) }, { id: 'data', body: pcm }])],
    ['zero channels', riff([{ id: 'fmt ', body: fmtBody(1, 0, 44100, 16) }, { id: 'data', body: pcm }])],
    ['zero bits', riff([{ id: 'fmt ', body: fmtBody(1, 1, 44100, 0) }, { id: 'data', body: pcm }])],
    ['8-bit samples', riff([{ id: 'fmt ', body: fmtBody(1, 1, 44100, 8) }, { id: 'data', body: pcm }])],
    ['32-bit integer samples', riff([{ id: 'fmt ', body: fmtBody(1, 1, 44100, 32) }, { id: 'data', body: pcm }])],
    ['16-bit samples marked as float', riff([{ id: 'fmt ', body: fmtBody(3, 1, 44100, 16) }, { id: 'data', body: pcm }])],
    ['a compressed format', riff([{ id: 'fmt ', body: fmtBody(2, 1, 44100, 16) }, { id: 'data', body: pcm }])],
    ['an extensible format with a foreign GUID', riff([{ id: 'fmt ', body: fmtBody(0xfffe, 1, 44100, 16, { sub: 1, guidTail: new Array(14).fill(7) }) }, { id: 'data', body: pcm }])],
    ['an extensible format chunk without its GUID', riff([{ id: 'fmt ', body: fmtBody(0xfffe, 1, 44100, 16, { sub: 1 }).subarray(0, 18) }, { id: 'data', body: pcm }])],
    ['a sample rate of 0', riff([{ id: 'fmt ', body: fmtBody(1, 1, 0, 16) }, { id: 'data', body: pcm }])],
    ['a sample rate of 4 GHz', riff([{ id: 'fmt ', body: fmtBody(1, 1, 0xffffffff, 16) }, { id: 'data', body: pcm }])],
    ['no whole frame', riff([{ id: 'fmt ', body: fmtBody(1, 2, 44100, 16) }, { id: 'data', body: pcm.subarray(0, 3) }])],
  ];
  test.each(bad)('%s gives none', (_name, input) => {
    expect(typeof input === 'string' ? readWavBase64(input) : readWavBase64(b64(input))).toBeNull();
  });

  test('every truncation of a valid file gives none, never a throw', () => {
    const whole = writeWav(buffer([[0.1, 0.2, 0.3], [0.4, 0.5, 0.6]]));
    for (let n = 0; n < whole.length; n++) {
      const read = readWavBase64(b64(whole.subarray(0, n)));
      expect(read).toBeNull();
    }
    expect(readWavBase64(b64(whole))).not.toBeNull();
  });

  test('input that is not text gives none', () => {
    expect(readWavBase64(undefined as unknown as string)).toBeNull();
    expect(readWavBase64(42 as unknown as string)).toBeNull();
  });
});

describe('files written by sox read as sox reads them', () => {
  const dir = mkdtempSync(join(tmpdir(), 'tg-wav-'));

  test.each([
    ['16-bit', ['-t', 'wavpcm', '-b', '16', '-e', 'signed-integer']],
    ['24-bit', ['-t', 'wavpcm', '-b', '24', '-e', 'signed-integer']],
    ['32-bit float', ['-t', 'wavpcm', '-b', '32', '-e', 'floating-point']],
    ['24-bit extensible', ['-t', 'wav', '-b', '24', '-e', 'signed-integer']],
    ['32-bit float with a fact chunk', ['-t', 'wav', '-b', '32', '-e', 'floating-point']],
  ])('%s', (name, fmt) => {
    const file = join(dir, `${name.replace(/\s/g, '_')}.wav`);
    execFileSync('sox', ['-n', '-r', '32000', '-c', '2', ...fmt, file, 'synth', '0.05', 'sine', '440', 'sine', '1234', 'gain', '-3']);
    const bytes = readFileSync(file);
    const raw = execFileSync('sox', [file, '-t', 'f32', '-e', 'floating-point', '-']);
    const want = new Float32Array(raw.buffer, raw.byteOffset, raw.byteLength / 4);
    const read = readWavBase64(bytes.toString('base64'));
    expect(read).not.toBeNull();
    expect(read!.sampleRate).toBe(32000);
    expect(read!.length).toBe(want.length / 2);
    for (let c = 0; c < 2; c++) {
      const got = read!.getChannelData(c);
      for (let i = 0; i < read!.length; i++) expect(Math.abs(got[i] - want[2 * i + c])).toBeLessThan(1e-6);
    }
  });

  test('an 8-bit file from sox is refused', () => {
    const path = join(dir, 'u8.wav');
    execFileSync('sox', ['-n', '-r', '8000', '-c', '1', '-b', '8', '-e', 'unsigned-integer', path, 'synth', '0.05', 'sine', '440']);
    expect(readWavBase64(readFileSync(path).toString('base64'))).toBeNull();
    rmSync(dir, { recursive: true, force: true });
  });
});
