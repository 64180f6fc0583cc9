import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import { readWavMono } from '../../../bench/wavReader';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { monoMix } from '../../src/engine/frontEnd';

const dir = mkdtempSync(join(tmpdir(), 'tg-wav-reader-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

type Kind = { format: 1 | 3; bits: 8 | 16 | 24 | 32 | 64 };

/** A WAV file of the given sample codes, and each sample's value as a per-sample reading of the file gives it. */
function wavOf({ format, bits }: Kind, channels: number, frames: number): { bytes: Uint8Array; values: Float32Array[] } {
  const width = bits / 8;
  const bytes = new Uint8Array(44 + frames * channels * width);
  const v = new DataView(bytes.buffer);
  const text = (at: number, s: string) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  v.setUint32(4, bytes.length - 8, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, format, true);
  v.setUint16(22, channels, true);
  v.setUint32(24, 44100, true);
  v.setUint32(28, 44100 * channels * width, true);
  v.setUint16(32, channels * width, true);
  v.setUint16(34, bits, true);
  text(36, 'data');
  v.setUint32(40, frames * channels * width, true);
  const values = Array.from({ length: channels }, () => new Float32Array(frames));
  let seed = 7 + bits + channels;
  const next = () => (seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32;
  for (let f = 0; f < frames; f++) {
    for (let c = 0; c < channels; c++) {
      const p = 44 + (f * channels + c) * width;
      // Full-scale codes at both ends now and then, the rest anywhere.
      const r = f % 97 === 0 ? 0 : f % 89 === 0 ? 0.9999999 : next();
      let x: number;
      if (format === 3) {
        x = (r - 0.5) * 2.5;
        if (bits === 32) v.setFloat32(p, x, true);
        else v.setFloat64(p, x, true);
      } else if (bits === 8) {
        const u = Math.floor(r * 256);
        v.setUint8(p, u);
        x = (u - 128) / 128;
      } else {
        const full = 2 ** (bits - 1);
        const k = Math.floor(r * 2 * full) - full;
        if (bits === 16) v.setInt16(p, k, true);
        else if (bits === 32) v.setInt32(p, k, true);
        else [0, 1, 2].forEach((b) => v.setUint8(p + b, (k >> (8 * b)) & 0xff));
        x = k / full;
      }
      values[c][f] = x;
    }
  }
  return { bytes, values };
}

describe('the WAV reader of the command-line tools', () => {
  const kinds: [string, Kind][] = [
    ['8-bit', { format: 1, bits: 8 }],
    ['16-bit', { format: 1, bits: 16 }],
    ['24-bit', { format: 1, bits: 24 }],
    ['32-bit integer', { format: 1, bits: 32 }],
    ['32-bit float', { format: 3, bits: 32 }],
    ['64-bit float', { format: 3, bits: 64 }],
  ];
  // More frames than one read takes, and a last read that is not full.
  test.each(kinds.flatMap(([name, kind]) => [1, 2, 3].map((channels) => [name, channels, kind] as const)))(
    'a %s file with %s channel(s) reads as the mono mix of its samples',
    (name, channels, kind) => {
      const { bytes, values } = wavOf(kind, channels, 20_000);
      const file = join(dir, `${name}-${channels}.wav`);
      writeFileSync(file, bytes);
      const wav = readWavMono(file);
      expect(wav.sampleRate).toBe(44100);
      expect(wav.mono).toEqual(monoMix(makeAudioBuffer(values, 44100)));
    },
  );
});
