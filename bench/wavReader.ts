// Reads RIFF/WAVE files straight into their mono mix for the command-line tools.
import { closeSync, fstatSync, openSync, readSync } from 'node:fs';
import { mixFrames } from '../web/src/engine/frontEnd';

export interface MonoWav {
  sampleRate: number;
  /** The mix of every channel, as the groove engine mixes a buffer. */
  mono: Float32Array;
}

const PCM = 1;
const FLOAT = 3;
const EXTENSIBLE = 0xfffe;

interface Layout {
  format: number;
  channels: number;
  rate: number;
  bits: number;
  /** Byte offset of the first sample frame. */
  dataAt: number;
  frames: number;
}

/** `size` bytes of the file from `at` (fewer at its end). */
type Peek = (at: number, size: number) => DataView;

function tag(view: DataView, at: number): string {
  return String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
}

/**
 * 8/16/24/32-bit integer PCM and 32/64-bit float, any channel count and rate. Throws an Error with a
 * short reason on anything else. A data chunk that claims more bytes than the file holds is read
 * as far as whole frames go, as recorders that were cut off leave it.
 */
function layoutOf(peek: Peek, length: number): Layout {
  if (length < 12) throw new Error('not a WAV file (too short)');
  const head = peek(0, 12);
  if (tag(head, 0) !== 'RIFF' || tag(head, 8) !== 'WAVE') throw new Error('not a RIFF/WAVE file');
  let fmt: { format: number; channels: number; rate: number; bits: number; align: number } | null = null;
  let dataAt = -1;
  let dataLen = 0;
  let at = 12;
  while (at + 8 <= length) {
    const chunk = peek(at, 8);
    const id = tag(chunk, 0);
    const size = chunk.getUint32(4, true);
    const body = at + 8;
    if (id === 'fmt ') {
      if (size < 16 || body + 16 > length) throw new Error('format chunk too short');
      const view = peek(body, 26);
      let format = view.getUint16(0, true);
      if (format === EXTENSIBLE) {
        if (size < 40 || body + 26 > length) throw new Error('extensible format chunk too short');
        format = view.getUint16(24, true);
      }
      fmt = {
        format,
        channels: view.getUint16(2, true),
        rate: view.getUint32(4, true),
        align: view.getUint16(12, true),
        bits: view.getUint16(14, true),
      };
    } else if (id === 'data') {
      dataAt = body;
      dataLen = Math.min(size, length - body);
      break;
    }
    at = body + size + (size % 2);
  }
  if (!fmt) throw new Error('no format chunk');
  if (dataAt < 0) throw new Error('no data chunk');
  const { format, channels, rate, bits } = fmt;
  if (channels < 1) throw new Error('no channels');
  if (!(rate > 0)) throw new Error('sample rate is 0');
  const intOk = format === PCM && (bits === 8 || bits === 16 || bits === 24 || bits === 32);
  const floatOk = format === FLOAT && (bits === 32 || bits === 64);
  if (!intOk && !floatOk) throw new Error(`unsupported sample format ${format} with ${bits} bits`);
  return { format, channels, rate, bits, dataAt, frames: Math.floor(dataLen / ((bits / 8) * channels)) };
}

/** Frames from byte `p0` of `view` into frames `at` .. `at + frames − 1` of the channel arrays. */
function decodeFrames(view: DataView, p0: number, frames: number, layout: Layout, out: Float32Array[], at: number): void {
  const { format, channels, bits } = layout;
  const width = bits / 8;
  const frameBytes = width * channels;
  for (let f = 0; f < frames; f++) {
    for (let c = 0; c < channels; c++) {
      const p = p0 + f * frameBytes + c * width;
      let v: number;
      if (format === FLOAT) v = bits === 32 ? view.getFloat32(p, true) : view.getFloat64(p, true);
      else if (bits === 8) v = (view.getUint8(p) - 128) / 128;
      else if (bits === 16) v = view.getInt16(p, true) / 32768;
      else if (bits === 24) {
        const u = view.getUint8(p) | (view.getUint8(p + 1) << 8) | (view.getUint8(p + 2) << 16);
        v = ((u << 8) >> 8) / 8388608;
      } else v = view.getInt32(p, true) / 2147483648;
      out[c][at + f] = v;
    }
  }
}

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/**
 * `decodeFrames` from the start of `bytes` (which starts its buffer) into the start of the
 * channel arrays, one loop per sample format: the same values, without a per-sample test of
 * the format or a data view call per sample. The file's samples are little-endian, as typed
 * arrays read them on a little-endian machine; elsewhere the data view reads them.
 */
function decodeInto(bytes: Uint8Array, view: DataView, frames: number, layout: Layout, out: Float32Array[]): void {
  const { format, channels, bits } = layout;
  if (!LITTLE_ENDIAN || bytes.byteOffset !== 0) {
    decodeFrames(view, 0, frames, layout, out, 0);
    return;
  }
  const buffer = bytes.buffer;
  for (let c = 0; c < channels; c++) {
    const o = out[c];
    if (format === FLOAT && bits === 32) {
      const x = new Float32Array(buffer, 0, frames * channels);
      for (let f = 0, i = c; f < frames; f++, i += channels) o[f] = x[i];
    } else if (format === FLOAT) {
      const x = new Float64Array(buffer, 0, frames * channels);
      for (let f = 0, i = c; f < frames; f++, i += channels) o[f] = x[i];
    } else if (bits === 16) {
      const x = new Int16Array(buffer, 0, frames * channels);
      for (let f = 0, i = c; f < frames; f++, i += channels) o[f] = x[i] / 32768;
    } else if (bits === 32) {
      const x = new Int32Array(buffer, 0, frames * channels);
      for (let f = 0, i = c; f < frames; f++, i += channels) o[f] = x[i] / 2147483648;
    } else if (bits === 8) {
      for (let f = 0, p = c; f < frames; f++, p += channels) o[f] = (bytes[p] - 128) / 128;
    } else {
      const step = 3 * channels;
      for (let f = 0, p = 3 * c; f < frames; f++, p += step) {
        const u = bytes[p] | (bytes[p + 1] << 8) | (bytes[p + 2] << 16);
        o[f] = ((u << 8) >> 8) / 8388608;
      }
    }
  }
}

/** Sample frames decoded and mixed per read: the file passes through one small buffer. */
const FRAMES_PER_READ = 16384;

/**
 * The file's samples mixed to mono as they are read, as the engine mixes a buffer's channels:
 * a long song never sits in memory as bytes and as channels beside its mix. Errors of the file
 * system keep their code (`ENOENT` …); a file that is no readable WAV file throws a short reason.
 */
export function readWavMono(file: string): MonoWav {
  const fd = openSync(file, 'r');
  try {
    const length = fstatSync(fd).size;
    const peekBytes = new Uint8Array(64);
    const peek: Peek = (at, size) => {
      const got = readSync(fd, peekBytes, 0, Math.min(size, peekBytes.length), at);
      return new DataView(peekBytes.buffer, 0, got);
    };
    const layout = layoutOf(peek, length);
    const frameBytes = (layout.bits / 8) * layout.channels;
    const bytes = new Uint8Array(FRAMES_PER_READ * frameBytes);
    const view = new DataView(bytes.buffer);
    const chunk = Array.from({ length: layout.channels }, () => new Float32Array(FRAMES_PER_READ));
    const mono = new Float32Array(layout.frames);
    for (let done = 0; done < layout.frames; ) {
      const frames = Math.min(FRAMES_PER_READ, layout.frames - done);
      const want = frames * frameBytes;
      let got = 0;
      while (got < want) {
        const n = readSync(fd, bytes, got, want - got, layout.dataAt + done * frameBytes + got);
        if (n === 0) throw new Error('the file ended while it was read');
        got += n;
      }
      decodeInto(bytes, view, frames, layout, chunk);
      mixFrames(chunk, mono, done, frames);
      done += frames;
    }
    return { sampleRate: layout.rate, mono };
  } finally {
    closeSync(fd);
  }
}

/** `readWavMono` for the command-line tools: a short reason on a file it cannot read or that holds no audio. */
export function readWavFile(file: string): MonoWav {
  let wav: MonoWav;
  try {
    wav = readWavMono(file);
  } catch (e) {
    const code = (e as NodeJS.ErrnoException).code;
    if (code !== undefined) throw new Error(`cannot read file (${code})`);
    throw e;
  }
  if (wav.mono.length === 0) throw new Error('no audio in the file');
  return wav;
}
