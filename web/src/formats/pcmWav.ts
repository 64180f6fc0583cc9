// Plain PCM WAVs at 44.1 kHz read to float channels away from the page, sample for sample as
// the browser's own decoder gives them. Only the simplest, most common layouts are taken;
// anything unusual is left to the browser. How the browser scales integer samples differs
// between engines, so the scale comes from the browser itself: it decodes a small probe file
// once, and samples are then looked up (16-bit) or checked against a plain formula (24-bit,
// float) before the reader may use them.

export type PcmKind = 'int16' | 'int24' | 'float32';

export interface PcmLayout {
  kind: PcmKind;
  channels: 1 | 2;
  frames: number;
  /** Where the first sample starts in the file. */
  dataAt: number;
}

/** What the browser's decoder was shown to give for each kind it may skip; a missing kind goes to the browser. */
export interface PcmScales {
  /** The float for each 16-bit sample, indexed by the sample plus 32768. */
  int16?: Float32Array;
  /** The decoder gives a 24-bit sample divided by 2^23. */
  int24?: boolean;
  /** The decoder gives 32-bit float samples as they are, bit for bit. */
  float32?: boolean;
}

/** The only rate read here: the page's own, so the browser would not resample. */
export const PCM_RATE = 44100;

const PCM = 1;
const IEEE_FLOAT = 3;
const EXTENSIBLE = 0xfffe;
// Bytes 2..15 of the standard sub-format GUIDs; bytes 0..1 carry the format tag.
const GUID_TAIL = [0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71];
const MONO_MASK = 0x4;
const STEREO_MASK = 0x3;

function ascii(bytes: Uint8Array, at: number): string {
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

/**
 * The layout of a WAV the reader takes: RIFF whose size matches the file, a `fmt ` of PCM
 * 16/24-bit or float 32-bit (plain, or extensible with all bits valid and the usual
 * speakers), one or two channels at 44.1 kHz with consistent block size and byte rate, then
 * one whole `data` chunk of whole frames. Null for anything else,
 * including every size that runs past the bytes present.
 */
export function plainPcmLayout(bytes: Uint8Array): PcmLayout | null {
  if (!(bytes instanceof Uint8Array) || bytes.length < 44) return null;
  if (ascii(bytes, 0) !== 'RIFF' || ascii(bytes, 8) !== 'WAVE') return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const riff = view.getUint32(4, true);
  if (riff + 8 !== bytes.length) return null;
  let fmt: { kind: PcmKind; channels: 1 | 2; width: number } | null = null;
  let data: { at: number; size: number } | null = null;
  let pos = 12;
  while (bytes.length - pos >= 8) {
    const id = ascii(bytes, pos);
    const size = view.getUint32(pos + 4, true);
    const body = pos + 8;
    if (size > bytes.length - body) return null;
    if (id === 'fmt ') {
      if (fmt || data || (size !== 16 && size !== 18 && size !== 40)) return null;
      let tag = view.getUint16(body, true);
      const channels = view.getUint16(body + 2, true);
      const rate = view.getUint32(body + 4, true);
      const byteRate = view.getUint32(body + 8, true);
      const align = view.getUint16(body + 12, true);
      const bits = view.getUint16(body + 14, true);
      if (size > 16 && view.getUint16(body + 16, true) !== size - 18) return null;
      if (size === 40) {
        // The extended form: taken only when it says no more than the plain one would.
        if (tag !== EXTENSIBLE || view.getUint16(body + 18, true) !== bits) return null;
        const mask = view.getUint32(body + 20, true);
        if (mask !== 0 && mask !== (channels === 1 ? MONO_MASK : STEREO_MASK)) return null;
        for (let i = 0; i < GUID_TAIL.length; i++) if (bytes[body + 26 + i] !== GUID_TAIL[i]) return null;
        tag = view.getUint16(body + 24, true);
      }
      const kind: PcmKind | null =
        tag === PCM && bits === 16 ? 'int16' : tag === PCM && bits === 24 ? 'int24' : tag === IEEE_FLOAT && bits === 32 ? 'float32' : null;
      if (!kind || (channels !== 1 && channels !== 2) || rate !== PCM_RATE) return null;
      const width = bits / 8;
      if (align !== channels * width || byteRate !== rate * align) return null;
      fmt = { kind, channels, width };
    } else if (id === 'data') {
      if (!fmt || data) return null;
      data = { at: body, size };
    }
    pos = body + size + (size & 1);
  }
  if (!fmt || !data) return null;
  const block = fmt.channels * fmt.width;
  if (data.size === 0 || data.size % block !== 0) return null;
  return { kind: fmt.kind, channels: fmt.channels, frames: data.size / block, dataAt: data.at };
}

/** The channels of a file of this layout, or null when the scales do not cover its kind. */
export function pcmChannels(bytes: Uint8Array, layout: PcmLayout, scales: PcmScales): Float32Array[] | null {
  const { kind, channels, frames, dataAt } = layout;
  const width = kind === 'int16' ? 2 : kind === 'int24' ? 3 : 4;
  if (dataAt + frames * channels * width > bytes.length) return null;
  const lut = scales.int16;
  if (kind === 'int16' && !(lut instanceof Float32Array && lut.length === 65536)) return null;
  if (kind === 'int24' && scales.int24 !== true) return null;
  if (kind === 'float32' && scales.float32 !== true) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const stride = channels * width;
  const out: Float32Array[] = [];
  for (let c = 0; c < channels; c++) {
    const dst = new Float32Array(frames);
    let at = dataAt + c * width;
    if (kind === 'int16') {
      for (let f = 0; f < frames; f++, at += stride) dst[f] = lut![view.getInt16(at, true) + 32768];
    } else if (kind === 'int24') {
      for (let f = 0; f < frames; f++, at += stride) {
        const v = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
        dst[f] = ((v << 8) >> 8) / 8388608;
      }
    } else {
      // Bit patterns are copied as they are: reading through a float could change a NaN's.
      const bits = new Uint32Array(dst.buffer);
      for (let f = 0; f < frames; f++, at += stride) bits[f] = view.getUint32(at, true);
    }
    out.push(dst);
  }
  return out;
}

/** A WAV of this kind and these interleaved raw sample values (bit patterns for float). */
export function pcmWavBytes(kind: PcmKind, channels: 1 | 2, samples: ArrayLike<number>): Uint8Array<ArrayBuffer> {
  const width = kind === 'int16' ? 2 : kind === 'int24' ? 3 : 4;
  const size = samples.length * width;
  const bytes = new Uint8Array(44 + size + (size & 1));
  const view = new DataView(bytes.buffer);
  const put = (at: number, text: string) => {
    for (let i = 0; i < 4; i++) bytes[at + i] = text.charCodeAt(i);
  };
  put(0, 'RIFF');
  view.setUint32(4, bytes.length - 8, true);
  put(8, 'WAVE');
  put(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, kind === 'float32' ? IEEE_FLOAT : PCM, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, PCM_RATE, true);
  view.setUint32(28, PCM_RATE * channels * width, true);
  view.setUint16(32, channels * width, true);
  view.setUint16(34, width * 8, true);
  put(36, 'data');
  view.setUint32(40, size, true);
  for (let i = 0, at = 44; i < samples.length; i++, at += width) {
    const v = samples[i];
    if (kind === 'int16') view.setInt16(at, v, true);
    else if (kind === 'float32') view.setUint32(at, v >>> 0, true);
    else {
      bytes[at] = v & 0xff;
      bytes[at + 1] = (v >> 8) & 0xff;
      bytes[at + 2] = (v >> 16) & 0xff;
    }
  }
  return bytes;
}

/**
 * The probe of a kind: a stereo file whose left channel runs up through its values and whose
 * right runs down, so a decoder that swapped or scaled channels differently shows it.
 */
export function probeSamples(kind: PcmKind): Int32Array {
  let probe = probes.get(kind);
  if (!probe) probes.set(kind, (probe = makeProbe(kind)));
  return probe;
}

const probes = new Map<PcmKind, Int32Array>();

function makeProbe(kind: PcmKind): Int32Array {
  let values: Int32Array;
  if (kind === 'int16') {
    values = new Int32Array(65536);
    for (let i = 0; i < values.length; i++) values[i] = i - 32768;
  } else if (kind === 'int24') {
    const ends = [-8388608, -8388607, -1, 0, 1, 8388606, 8388607];
    values = new Int32Array(ends.length + 16384);
    values.set(ends);
    for (let i = ends.length; i < values.length; i++) values[i] = (((i * 2654435761) >>> 0) % 16777216) - 8388608;
  } else {
    // Zeros, ones, beyond full scale, denormals, infinities, NaNs with payloads, then spread bits.
    const special = [0, 0x80000000, 0x3f800000, 0xbf800000, 0x40000000, 0x00000001, 0x807fffff, 0x7f800000, 0xff800000, 0x7fc00000, 0x7fa00001, 0xffc00123];
    values = new Int32Array(special.length + 4096);
    values.set(special);
    for (let i = special.length; i < values.length; i++) values[i] = (i * 2654435761) | 0;
  }
  const n = values.length;
  const out = new Int32Array(2 * n);
  for (let i = 0; i < n; i++) {
    out[2 * i] = values[i];
    out[2 * i + 1] = values[n - 1 - i];
  }
  return out;
}

/**
 * Reads what the browser decoded from a kind's probe into that kind's scale, or undefined
 * when the decoder gave anything but the plain expected shape and values.
 */
export function scaleFromProbe(kind: PcmKind, decoded: { sampleRate: number; length: number; numberOfChannels: number; getChannelData(c: number): Float32Array }): PcmScales[PcmKind] | undefined {
  const samples = probeSamples(kind);
  const n = samples.length / 2;
  if (decoded.sampleRate !== PCM_RATE || decoded.numberOfChannels !== 2 || decoded.length !== n) return undefined;
  const left = decoded.getChannelData(0);
  const right = decoded.getChannelData(1);
  if (kind === 'int16') {
    const lut = new Float32Array(left);
    for (let i = 0; i < n; i++) if (!Object.is(right[i], lut[n - 1 - i])) return undefined;
    return lut;
  }
  const want = pcmChannels(pcmWavBytes(kind, 2, samples), { kind, channels: 2, frames: n, dataAt: 44 }, { int24: true, float32: true })!;
  const same = (a: Float32Array, b: Float32Array) => {
    const x = new Uint32Array(a.buffer, a.byteOffset, a.length);
    const y = new Uint32Array(b.buffer, b.byteOffset, b.length);
    for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
    return true;
  };
  return same(left, want[0]) && same(right, want[1]) ? true : undefined;
}
