import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runAnalyze } from '../analyzeRunner';
import { afterAll, describe, expect, test, vi } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { fitGrid } from '../../src/engine/grid';
import { estimateTempo } from '../../src/engine/tempo';
import { EIGHTH, LOOP_START, expectedHits } from './fixtures';
import { mix, rockBeat } from './synth';
import { quantise, writeWav, type WavKind } from './wavFile';

// Whole-loop analyses: allow for a machine busy with other work.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

const dir = mkdtempSync(join(tmpdir(), 'tg-analyze-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const run = (args: string[]) => runAnalyze(args);

function loopAt(rate: number): { channels: Float32Array[]; hits: number } {
  // Rescale the fixture's positions so every rate carries the same beat.
  const scale = rate / 44100;
  const placed = rockBeat(2, Math.round(EIGHTH * scale), Math.round(LOOP_START * scale));
  const x = mix(Math.round((16 * EIGHTH + LOOP_START + 20000) * scale), placed, rate);
  return { channels: [x, x.map((v) => v * 0.9)], hits: expectedHits(placed).length };
}

describe('bench/analyze', () => {
  test.each<[WavKind, number, number]>([
    ['float32', 44100, 2],
    ['int16', 44100, 2],
    ['int24', 48000, 1],
    ['int16', 22050, 1],
  ])('a %s WAV at %s Hz with %s channel(s) gives the groove the engine finds', async (kind, rate, count) => {
    const { channels: all, hits } = loopAt(rate);
    const channels = all.slice(0, count);
    const file = join(dir, `loop-${kind}-${rate}-${count}.wav`);
    writeFileSync(file, writeWav(channels, rate, kind));

    // The samples the command will decode.
    const decoded =
      kind === 'float32'
        ? channels
        : channels.map((c) => c.map((v) => quantise(v, kind === 'int16' ? 16 : 24) / 2 ** (kind === 'int16' ? 15 : 23)));
    const buffer = makeAudioBuffer(decoded, rate);
    const expected = fitGrid(buffer, estimateTempo(buffer) ?? 120, 4, { kit: 'full', sensitivity: 0.5 });

    const out = await run([file, '--kit', 'full', '--sensitivity', '0.5']);
    expect(out.stderr).toBe('');
    expect(out.code).toBe(0);
    const json = JSON.parse(out.stdout);
    expect(Object.keys(json).sort()).toEqual(
      ['bpm', 'gridDiv', 'hits', 'meanDevMs', 'steps', 'swingPct', 'tightnessMs'].sort(),
    );
    expect(json).toMatchObject({ bpm: expected.bpm, gridDiv: 4, steps: expected.steps });
    expect(json.swingPct).toBeCloseTo(expected.swingPct, 2);
    expect(json.hits).toHaveLength(expected.onsets.length);
    expect(json.hits).toHaveLength(hits);
    json.hits.forEach((h: { time: number; voices: string[]; vels: object; velocity: number; devMs: number }, i: number) => {
      const o = expected.onsets[i];
      expect(h.time).toBeCloseTo(o.time, 5);
      expect(h.voices).toEqual(o.voices);
      expect(h.vels).toEqual(o.vels);
      expect(h.velocity).toBe(o.velocity);
      expect(h.devMs).toBeCloseTo(o.devMs, 2);
    });
  }, 60000);

  test('the kit, tempo and grid options reach the analysis', async () => {
    const file = join(dir, 'options.wav');
    writeFileSync(file, writeWav(loopAt(44100).channels, 44100, 'float32'));
    const out = await run([file, '--kit=groove', '--bpm', '100', '--grid', '3']);
    expect(out.code).toBe(0);
    const json = JSON.parse(out.stdout);
    expect(json).toMatchObject({ bpm: 100, gridDiv: 3 });
    for (const h of json.hits) for (const v of h.voices) expect(['low', 'mid', 'high']).toContain(v);
  }, 60000);

  const header = writeWav([new Float32Array(100)], 44100, 'int16');
  const unsupported = header.slice();
  new DataView(unsupported.buffer).setUint16(34, 12, true);
  const noData = header.slice(0, 36);

  test.each<[string, Uint8Array | null, string[], number]>([
    ['a text file', new TextEncoder().encode('hello, not audio\n'), [], 1],
    ['an empty file', new Uint8Array(0), [], 1],
    ['a file cut inside its header', noData, [], 1],
    ['12-bit samples', unsupported, [], 1],
    ['a missing file', null, [], 1],
    ['an unknown option', header, ['--colour', 'red'], 2],
    ['a sensitivity that is not a number', header, ['--sensitivity', 'loud'], 2],
  ])('%s: non-zero exit with a one-line message', async (name, bytes, extra, code) => {
    const file = join(dir, `${name.replace(/\W+/g, '-')}.wav`);
    if (bytes) writeFileSync(file, bytes);
    const out = await run([file, ...extra]);
    expect(out.code).toBe(code);
    expect(out.stdout).toBe('');
    expect(out.stderr.split('\n')[0]).toMatch(/^analyze: .+/);
    if (code === 1) expect(out.stderr.trimEnd().split('\n')).toHaveLength(1);
  }, 60000);
});
