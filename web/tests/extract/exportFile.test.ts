import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { parseMidi } from 'midi-file';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import { grooveExportFile, MAX_EXPORT_BYTES, wavExportFile, wavRenderBytes } from '../../src/extract/exportFile';
import { MIX_DEFAULT } from '../../src/shell/settings';
import { smallAnalysis } from './editFixture';

const analysis = smallAnalysis();

/** The notes a file plays, read back with an outside parser. */
function notesOf(bytes: Uint8Array): number[] {
  return parseMidi(bytes)
    .tracks[0].filter((e) => e.type === 'noteOn')
    .map((e) => (e as { noteNumber: number }).noteNumber);
}

describe('MIDI and groove file exports', () => {
  test.each(EXPORT_MAPS.filter((m) => m.id !== 'agr').map((m) => [m.id, m.notes.low!, m.notes.mid!] as const))(
    '%s writes a Standard MIDI File with its own kick and snare notes',
    (id, kick, snare) => {
      const file = grooveExportFile(analysis, id, 'Funk Break.wav')!;
      expect(file.type).toBe('audio/midi');
      const midi = parseMidi(file.bytes);
      expect(midi.header).toMatchObject({ format: 0, ticksPerBeat: 960 });
      expect(notesOf(file.bytes)).toContain(kick);
      expect(notesOf(file.bytes)).toContain(snare);
      const name = midi.tracks[0].find((e) => e.type === 'trackName') as { text: string };
      expect(name.text).toBe('Funk Break.wav');
    },
  );

  test('agr writes a groove file that xmllint reads, one note event per hit', () => {
    const file = grooveExportFile(analysis, 'agr', null)!;
    expect(file.type).toBe('application/xml');
    const dir = mkdtempSync(join(tmpdir(), 'tg-agr-'));
    try {
      const path = join(dir, 'groove.agr');
      writeFileSync(path, file.bytes);
      const count = execFileSync('xmllint', ['--xpath', 'count(//MidiNoteEvent)', path]).toString().trim();
      expect(Number(count)).toBe(analysis.onsets.length);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a WAV render choice or a missing analysis gives no file', () => {
    expect(grooveExportFile(analysis, 'wav-loop', 'x')).toBeNull();
    expect(grooveExportFile(null, 'gm', 'x')).toBeNull();
  });
});

describe('WAV render exports', () => {
  const mono = makeAudioBuffer([Float32Array.from({ length: 1000 }, (_, i) => Math.sin(i / 10) * 0.5)], 44100);
  const input = { current: mono, analysis, kit: {}, padLevels: {}, mix: MIX_DEFAULT };

  test.each([
    ['wav-loop', 1],
    ['wav-midi', 2],
    ['wav-both', 2],
  ] as const)('%s is a 16-bit RIFF of %i channels whose size was known before rendering', (id, channels) => {
    const r = wavExportFile(id, input);
    expect(r && 'file' in r).toBe(true);
    const bytes = (r as { file: { bytes: Uint8Array } }).file.bytes;
    const view = new DataView(bytes.buffer, bytes.byteOffset);
    expect(new TextDecoder().decode(bytes.subarray(0, 4))).toBe('RIFF');
    expect(view.getUint16(22, true)).toBe(channels);
    expect(view.getUint16(34, true)).toBe(16);
    expect(bytes.length).toBe(wavRenderBytes(id, mono));
  });

  test('a render larger than the limit is refused before any sample is rendered', () => {
    const size = wavRenderBytes('wav-both', mono);
    expect(wavExportFile('wav-both', input, size - 1)).toEqual({ tooBig: true });
    expect(wavExportFile('wav-both', input, size)).not.toEqual({ tooBig: true });
    // An hour of stereo audio at 44.1 kHz would pass the editor's limit.
    const hour = { length: 3600 * 44100, numberOfChannels: 2, sampleRate: 44100, duration: 3600, getChannelData: () => { throw new Error('rendered'); } };
    expect(wavExportFile('wav-loop', { ...input, current: hour }, MAX_EXPORT_BYTES)).toEqual({ tooBig: true });
  });

  test('no buffer, or a MIDI render without an analysis, gives nothing yet', () => {
    expect(wavExportFile('wav-loop', { ...input, current: null })).toBeNull();
    expect(wavExportFile('wav-midi', { ...input, analysis: null })).toBeNull();
  });
});

test("the page's export limit is the editor's own", () => {
  const header = readFileSync(new URL('../../../editor/ExportSlot.h', import.meta.url), 'utf8');
  const native = /maxPageFileBytes\s*=\s*([0-9']+)/.exec(header);
  expect(native, 'maxPageFileBytes not found in ExportSlot.h').not.toBeNull();
  expect(MAX_EXPORT_BYTES).toBe(Number(native![1].replace(/'/g, '')));
});
