// Reads RIFF/WAVE files into float channels for the command-line tools.

export interface DecodedWav {
  sampleRate: number;
  channels: Float32Array[];
}

const PCM = 1;
const FLOAT = 3;
const EXTENSIBLE = 0xfffe;

function tag(view: DataView, at: number): string {
  return String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
}

/**
 * 8/16/24/32-bit integer PCM and 32/64-bit float, any channel count and rate. Throws an Error with a
 * short reason on anything else. A data chunk that claims more bytes than the file holds is read
 * as far as whole frames go, as recorders that were cut off leave it.
 */
export function readWav(bytes: Uint8Array): DecodedWav {
  if (bytes.length < 12) throw new Error('not a WAV file (too short)');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (tag(view, 0) !== 'RIFF' || tag(view, 8) !== 'WAVE') throw new Error('not a RIFF/WAVE file');
  let fmt: { format: number; channels: number; rate: number; bits: number; align: number } | null = null;
  let dataAt = -1;
  let dataLen = 0;
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = tag(view, at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === 'fmt ') {
      if (size < 16 || body + 16 > bytes.length) throw new Error('format chunk too short');
      let format = view.getUint16(body, true);
      if (format === EXTENSIBLE) {
        if (size < 40 || body + 26 > bytes.length) throw new Error('extensible format chunk too short');
        format = view.getUint16(body + 24, true);
      }
      fmt = {
        format,
        channels: view.getUint16(body + 2, true),
        rate: view.getUint32(body + 4, true),
        align: view.getUint16(body + 12, true),
        bits: view.getUint16(body + 14, true),
      };
    } else if (id === 'data') {
      dataAt = body;
      dataLen = Math.min(size, bytes.length - body);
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
  const width = bits / 8;
  const frameBytes = width * channels;
  const frames = Math.floor(dataLen / frameBytes);
  const out = Array.from({ length: channels }, () => new Float32Array(frames));
  for (let f = 0; f < frames; f++) {
    for (let c = 0; c < channels; c++) {
      const p = dataAt + f * frameBytes + c * width;
      let v: number;
      if (format === FLOAT) v = bits === 32 ? view.getFloat32(p, true) : view.getFloat64(p, true);
      else if (bits === 8) v = (view.getUint8(p) - 128) / 128;
      else if (bits === 16) v = view.getInt16(p, true) / 32768;
      else if (bits === 24) {
        const u = view.getUint8(p) | (view.getUint8(p + 1) << 8) | (view.getUint8(p + 2) << 16);
        v = ((u << 8) >> 8) / 8388608;
      } else v = view.getInt32(p, true) / 2147483648;
      out[c][f] = v;
    }
  }
  return { sampleRate: rate, channels: out };
}
