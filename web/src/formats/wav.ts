import { base64ToBytes, bytesToBase64 } from './base64';
import type { AudioBufferLike } from '../engine/types';
import { makePcmBuffer, MAX_BUFFER_RATE, MIN_BUFFER_RATE } from '../engine/pcmBuffer';

const PCM = 1;
const IEEE_FLOAT = 3;
const EXTENSIBLE = 0xfffe;
// Bytes 2..15 of every standard sub-format GUID; bytes 0..1 carry the format tag.
const GUID_TAIL = [0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71];

const LITTLE_ENDIAN_HOST = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

function putAscii(view: DataView, at: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(at + i, text.charCodeAt(i));
}

// Scaled by 32768, the step every reader here and the browser's decoder divide by, so a file
// read and written again keeps every sample; full scale is clamped to ±32767, never −32768.
function toInt16(x: number): number {
  if (!(x === x)) return 0;
  const v = Math.floor(x * 32768 + 0.5);
  return v < -32767 ? -32767 : v > 32767 ? 32767 : v;
}

/** Samples rounded in one turn of the event loop: a few milliseconds' work. */
const STEP_SAMPLES = 1 << 18;

/**
 * Rounds every sample of the buffer, in place, to the 16-bit value `writeWav` keeps it as,
 * a piece at a time with `between` in between. A source the project keeps as a 16-bit file
 * is then analysed as the reopened project will read it, not as the decoder's finer or
 * resampled values. Doing it again changes nothing.
 */
export async function holdInSixteenBitSteps(buffer: AudioBufferLike, between: () => Promise<void>): Promise<void> {
  let done = 0;
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const samples = buffer.getChannelData(c);
    for (let at = 0; at < samples.length; at += STEP_SAMPLES) {
      if (done > 0) await between();
      const end = Math.min(samples.length, at + STEP_SAMPLES);
      for (let i = at; i < end; i++) samples[i] = toInt16(samples[i]) / 32768;
      done += end - at;
    }
  }
}

// 16-bit PCM, every channel of the buffer, interleaved frame by frame.
export function writeWav(buffer: AudioBufferLike): Uint8Array {
  const channels = Math.max(0, buffer.numberOfChannels | 0);
  const frames = Math.max(0, buffer.length | 0);
  const dataSize = frames * channels * 2;
  const bytes = new Uint8Array(44 + dataSize);
  const view = new DataView(bytes.buffer);
  putAscii(view, 0, 'RIFF');
  view.setUint32(4, 36 + dataSize, true);
  putAscii(view, 8, 'WAVE');
  putAscii(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, PCM, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, buffer.sampleRate, true);
  view.setUint32(28, buffer.sampleRate * channels * 2, true);
  view.setUint16(32, channels * 2, true);
  view.setUint16(34, 16, true);
  putAscii(view, 36, 'data');
  view.setUint32(40, dataSize, true);
  const samples = frames * channels;
  // WAV is little-endian: on such a host the samples go straight into the file's bytes.
  const direct = LITTLE_ENDIAN_HOST ? new Int16Array(bytes.buffer, 44, samples) : new Int16Array(samples);
  for (let c = 0; c < channels; c++) {
    const src = buffer.getChannelData(c);
    for (let f = 0, o = c; f < frames; f++, o += channels) direct[o] = toInt16(src[f]);
  }
  if (!LITTLE_ENDIAN_HOST) {
    for (let i = 0; i < samples; i++) view.setInt16(44 + 2 * i, direct[i], true);
  }
  return bytes;
}

export function wavToBase64(buffer: AudioBufferLike): string {
  return bytesToBase64(writeWav(buffer));
}

type SampleKind = 'int16' | 'int24' | 'float32';

function sampleKind(view: DataView, fmtAt: number, fmtSize: number, bits: number): SampleKind | null {
  let tag = view.getUint16(fmtAt, true);
  if (tag === EXTENSIBLE) {
    // cbSize, valid bits and channel mask come before the 16-byte sub-format GUID.
    if (fmtSize < 40) return null;
    const guid = fmtAt + 24;
    for (let i = 0; i < GUID_TAIL.length; i++) {
      if (view.getUint8(guid + 2 + i) !== GUID_TAIL[i]) return null;
    }
    tag = view.getUint16(guid, true);
  }
  if (tag === PCM && bits === 16) return 'int16';
  if (tag === PCM && bits === 24) return 'int24';
  if (tag === IEEE_FLOAT && bits === 32) return 'float32';
  return null;
}

// Reads a whole RIFF/WAVE file into at most two channels. Every size in the file is
// checked against the bytes present before anything is allocated, so a hostile or
// truncated header gives null and never a huge buffer or garbage samples.
export function readWavBytes(bytes: Uint8Array): AudioBufferLike | null {
  if (!(bytes instanceof Uint8Array) || bytes.length < 12) return null;
  if (bytes[0] !== 0x52 || bytes[1] !== 0x49 || bytes[2] !== 0x46 || bytes[3] !== 0x46) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let fmt: { at: number; size: number } | null = null;
  let data: { at: number; size: number } | null = null;
  let pos = 12;
  while (bytes.length - pos >= 8) {
    const id = String.fromCharCode(bytes[pos], bytes[pos + 1], bytes[pos + 2], bytes[pos + 3]);
    const size = view.getUint32(pos + 4, true);
    const body = pos + 8;
    if (size > bytes.length - body) return null;
    if (id === 'fmt ') fmt = { at: body, size };
    else if (id === 'data') data = { at: body, size };
    pos = body + size + (size & 1);
  }
  if (!fmt || !data || fmt.size < 16) return null;
  const channels = view.getUint16(fmt.at + 2, true);
  const rate = view.getUint32(fmt.at + 4, true);
  const bits = view.getUint16(fmt.at + 14, true);
  const kind = sampleKind(view, fmt.at, fmt.size, bits);
  if (!kind || channels === 0) return null;
  if (rate < MIN_BUFFER_RATE || rate > MAX_BUFFER_RATE) return null;
  const width = bits / 8;
  const frames = Math.floor(data.size / width / channels);
  if (frames === 0) return null;
  const kept = Math.min(2, channels);
  const out: Float32Array[] = [];
  for (let c = 0; c < kept; c++) {
    const dst = new Float32Array(frames);
    let at = data.at + c * width;
    const stride = channels * width;
    if (kind === 'int16') {
      for (let g = 0; g < frames; g++, at += stride) dst[g] = view.getInt16(at, true) / 32768;
    } else if (kind === 'int24') {
      for (let g = 0; g < frames; g++, at += stride) {
        const v = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
        dst[g] = ((v << 8) >> 8) / 8388608;
      }
    } else {
      for (let g = 0; g < frames; g++, at += stride) dst[g] = view.getFloat32(at, true);
    }
    out.push(dst);
  }
  return makePcmBuffer(out, rate);
}

export function readWavBase64(text: string): AudioBufferLike | null {
  try {
    const bytes = base64ToBytes(text);
    return bytes ? readWavBytes(bytes) : null;
  } catch {
    return null;
  }
}
