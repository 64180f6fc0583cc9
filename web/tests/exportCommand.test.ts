import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runAnalyze } from './analyzeRunner';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { fitGrid } from '../src/engine/grid';
import { findExportMap } from '../src/engine/exportMaps';
import type { AnalysisResult } from '../src/engine/types';
import { writeMidiFile } from '../src/formats/midiFile';
import { writeGrooveFile } from '../src/formats/grooveFile';
import { readWavBytes, writeWav } from '../src/formats/wav';
import { LOOP_BPM, rockLoop } from './engine/fixtures';

// bench/analyze writes the analysed groove through the page's own writers; the files
// are then read back by outside readers.
const dir = mkdtempSync(join(tmpdir(), 'tg-export-'));
const source = join(dir, 'Rock Loop.wav');
let expected: AnalysisResult;

const run = (args: string[]) => runAnalyze(args);

beforeAll(() => {
  const wav = writeWav(rockLoop().buffer);
  writeFileSync(source, wav);
  // What the command sees: the 16-bit samples of the file, at the tempo it is given.
  expected = fitGrid(readWavBytes(wav)!, LOOP_BPM, 4, { kit: 'full' });
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const midoScript = `
import json, sys, mido
f = mido.MidiFile(sys.argv[1], clip=False)
tick, notes, tempo = 0, [], None
for m in f.tracks[0]:
    tick += m.time
    if m.type == 'note_on':
        notes.append([m.channel, m.note, m.velocity, tick])
    elif m.type == 'set_tempo':
        tempo = m.tempo
print(json.dumps({'type': f.type, 'tpq': f.ticks_per_beat, 'tempo': tempo, 'notes': notes}))
`;

describe('bench/analyze --export', () => {
  test.each(['gm', 'bfd', 'template'])(
    'the %s map writes the MIDI file the page would, named after the source, read back by mido',
    async (id) => {
      const out = join(dir, `${id}.mid`);
      const r = await run([source, '--bpm', String(LOOP_BPM), '--export', id, '--out', out]);
      expect(r.stderr).toBe('');
      expect(r.code).toBe(0);
      const bytes = readFileSync(out);
      const map = findExportMap(id)!;
      expect(Buffer.compare(bytes, Buffer.from(writeMidiFile(expected, map, 'Rock Loop')))).toBe(0);

      const read = JSON.parse(execFileSync('/usr/bin/python3', ['-c', midoScript, out]).toString());
      expect([read.type, read.tpq, read.tempo]).toEqual([0, 960, Math.floor(60_000_000 / LOOP_BPM + 0.5)]);
      const ticksPerSec = (LOOP_BPM / 60) * 960;
      const want = expected.onsets.flatMap((o) => {
        const notes = [...new Set(o.voices.map((v) => map.notes[v]!))];
        return notes.map((n) => [9, n, Math.max(...o.voices.filter((v) => map.notes[v] === n).map((v) => o.vels[v]!)), Math.max(0, Math.floor((o.time - expected.gridPhase) * ticksPerSec + 0.5))]);
      });
      expect(read.notes).toEqual(want);
    },
    90_000,
  );

  test('agr writes the groove file, which xmllint reads with one event per hit', async () => {
    const out = join(dir, 'loop.agr');
    const r = await run([source, '--bpm', String(LOOP_BPM), '--export', 'agr', '--out', out]);
    expect(r.code).toBe(0);
    const text = readFileSync(out, 'utf8');
    expect(text).toBe(writeGrooveFile(expected, 'Rock Loop'));
    const count = execFileSync('xmllint', ['--xpath', 'count(//MidiNoteEvent)', out]).toString().trim();
    expect(Number(count)).toBe(expected.onsets.length);
    expect(execFileSync('xmllint', ['--xpath', 'string(/Ableton/Groove/Name/@Value)', out]).toString().trim()).toBe('Rock Loop Groove');
  }, 90_000);

  test.each([
    ['a map the table does not hold', ['--export', 'mpc', '--out', 'x.mid'], 2],
    ['--export without --out', ['--export', 'gm'], 2],
    ['--out without --export', ['--out', 'x.mid'], 2],
    ['an output folder that does not exist', ['--export', 'gm', '--out', '/nonexistent-folder/x.mid'], 1],
  ])('%s: a one-line message, no file, no groove on stdout', async (_name, extra, code) => {
    const r = await run([source, '--bpm', '120', ...extra]);
    expect(r.code).toBe(code);
    expect(r.stdout).toBe('');
    expect(r.stderr.split('\n')[0]).toMatch(/^analyze: .+/);
    expect(existsSync(join(tmpdir(), 'x.mid'))).toBe(false);
  }, 90_000);
});
