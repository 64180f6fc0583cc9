import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { readWavBytes, writeWav } from '../src/formats/wav';
import { makePcmBuffer } from '../src/engine/pcmBuffer';
import type { AudioBufferLike } from '../src/engine/types';

// The page's 16-bit writer against the table of cases that the native writers (a project's
// kit, the capture file) are held to as well: one rule for every writer.
interface RuleCase {
  what: string;
  sample: number | 'NaN' | 'Infinity' | '-Infinity';
  written: number;
}

const table = JSON.parse(readFileSync(new URL('../../tests/support/sixteen-bit-rule.json', import.meta.url), 'utf8')) as { cases: RuleCase[] };
if (!(table.cases.length >= 20)) throw new Error('the shared table of 16-bit cases did not read');
const sampleOf = (s: RuleCase['sample']): number => (typeof s === 'number' ? s : Number(s));

function mono(samples: ArrayLike<number>): AudioBufferLike {
  const made = makePcmBuffer([Float32Array.from(samples)], 44100);
  if (!made) throw new Error('bad test buffer');
  return made;
}

function samplesOf(file: Uint8Array): number[] {
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  const out: number[] = [];
  for (let at = 44; at + 2 <= file.length; at += 2) out.push(view.getInt16(at, true));
  return out;
}

describe("the page's 16-bit writer and the shared rule", () => {
  test.each(table.cases.map((c) => [c.what, c] as const))('%s', (_what, c) => {
    expect(samplesOf(writeWav(mono([sampleOf(c.sample)])))).toEqual([c.written]);
  });

  test('every step read back is written again as it was, and reads back bit for bit', () => {
    const steps = Array.from({ length: 65535 }, (_, i) => (i - 32767) / 32768);
    const first = writeWav(mono(steps));
    expect(samplesOf(first).every((v, i) => v === i - 32767)).toBe(true);
    const read = readWavBytes(first);
    expect(read).not.toBeNull();
    const back = read!.getChannelData(0);
    expect(back.every((x, i) => Object.is(x, Math.fround(steps[i])) || (x === 0 && steps[i] === 0))).toBe(true);
    expect(Buffer.from(writeWav(read!)).equals(Buffer.from(first))).toBe(true);
  });
});
