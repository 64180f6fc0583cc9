// Writes test WAV files in the sample formats the analysis command reads.

export type WavKind = 'int16' | 'int24' | 'float32';

/** Quantises like a converter would: scale, round half up, clip. */
export function quantise(x: number, bits: 16 | 24): number {
  const full = 2 ** (bits - 1);
  return Math.max(-full, Math.min(full - 1, Math.floor(x * full + 0.5)));
}

export function writeWav(channels: Float32Array[], sampleRate: number, kind: WavKind): Uint8Array {
  const width = kind === 'int16' ? 2 : kind === 'int24' ? 3 : 4;
  const n = channels[0].length;
  const count = channels.length;
  const dataLen = n * count * width;
  const bytes = new Uint8Array(44 + dataLen);
  const v = new DataView(bytes.buffer);
  const text = (at: number, s: string) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  v.setUint32(4, 36 + dataLen, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, kind === 'float32' ? 3 : 1, true);
  v.setUint16(22, count, true);
  v.setUint32(24, sampleRate, true);
  v.setUint32(28, sampleRate * count * width, true);
  v.setUint16(32, count * width, true);
  v.setUint16(34, width * 8, true);
  text(36, 'data');
  v.setUint32(40, dataLen, true);
  let p = 44;
  for (let i = 0; i < n; i++) {
    for (const ch of channels) {
      if (kind === 'float32') v.setFloat32(p, ch[i], true);
      else if (kind === 'int16') v.setInt16(p, quantise(ch[i], 16), true);
      else {
        const q = quantise(ch[i], 24) & 0xffffff;
        v.setUint8(p, q & 0xff);
        v.setUint8(p + 1, (q >> 8) & 0xff);
        v.setUint8(p + 2, (q >> 16) & 0xff);
      }
      p += width;
    }
  }
  return bytes;
}
