import { describe, expect, test } from 'vitest';
import { parseMidi } from 'midi-file';
import { convertEntry, downloadPayload, summarise, type RemapEntry, type RemapResult } from '../../src/remap/remapBatch';
import { isMidiPath, singleFileName, zipEntryName, zipFileName } from '../../src/remap/remapNames';
import type { RemapSettings } from '../../src/remap/remapMidi';
import { notes, smf } from './midiFixtures';

const TO_AD2: RemapSettings = { source: 'gm', target: 'ad2', unmapped: 'keep' };
const midi = (...list: number[]) => smf([notes(list.map((note, i) => ({ tick: i * 240, note })))]);
const entry = (id: number, path: string, bytes: Uint8Array | null, readError?: string): RemapEntry => ({ id, path, bytes, readError });

describe('download names', () => {
  test.each([
    ['Groove.MIDI', 'ad2', 'Groove [AD2].mid'],
    ['Pack/Fills/a.mid', 'bfd', 'a [BFD3].mid'],
    ['beat.mid.mid', 'gm', 'beat.mid [GM].mid'],
    ['C:\\loops\\fill.Mid', 'toontrack', 'fill [SD3].mid'],
    ['song.midi', 'grooveagent', 'song [GA5].mid'],
    ['song.midi', 'ssd', 'song [SSD5].mid'],
  ] as const)('%s saved alone for %s is %s', (path, target, want) => {
    expect(singleFileName(path, target)).toBe(want);
  });

  test.each([
    ['Pack/a.mid', 'Pack/a [AD2].mid'],
    ['Pack\\Fills\\b.MIDI', 'Pack/Fills/b [AD2].mid'],
    ['b.mid', 'b [AD2].mid'],
  ])('%s is the archive entry %s', (path, want) => {
    expect(zipEntryName(path, 'ad2')).toBe(want);
  });

  test.each([
    ['Pack/a.mid', 'Pack [AD2].zip'],
    ['b.mid', 'MIDI [AD2].zip'],
    ['../x.mid', 'MIDI [AD2].zip'],
  ])('an archive whose first file is %s is %s', (path, want) => {
    expect(zipFileName(path, 'ad2')).toBe(want);
  });

  test.each([
    ['a.mid', true], ['A.MID', true], ['b.Midi', true], ['c.wav', false], ['mid', false], ['notes.mid.txt', false], ['x.smf', false],
  ])('%s is a MIDI file: %s', (path, want) => {
    expect(isMidiPath(path)).toBe(want);
  });
});

describe('a batch of files', () => {
  const entries = [
    entry(1, 'Pack/a.mid', midi(36, 39, 60)),
    entry(2, 'Pack/notes.mid', new TextEncoder().encode('not midi')),
    entry(3, 'b.mid', midi(42, 39, 61, 36)),
    entry(4, 'gone.mid', null),
    entry(5, 'big.mid', null, 'over 4 MB'),
  ];
  const results = entries.map((e) => convertEntry(e, TO_AD2));

  test('each file keeps its own error; the others convert', () => {
    expect(results.map((r) => ('error' in r ? r.error : r.report.notesSeen))).toEqual([3, 'not a MIDI file', 4, "couldn't read", 'over 4 MB']);
  });

  test('the summary adds up the readable files, unmapped notes in the order first met', () => {
    expect(summarise(results)).toEqual({
      readable: 2,
      unreadable: 3,
      notesSeen: 7,
      notesMapped: 3,
      unmappedNotes: [39, 60, 61],
      pieces: ['kick', 'hatClosed'],
    });
  });

  test('several readable files are saved as one archive named after the first one\'s folder', () => {
    const p = downloadPayload(entries, results, TO_AD2, new Date(2024, 0, 1))!;
    expect(p.filename).toBe('Pack [AD2].zip');
    const names: string[] = [];
    const view = new DataView(p.bytes.buffer);
    for (let at = 0; view.getUint32(at, true) === 0x04034b50; ) {
      const nameLength = view.getUint16(at + 26, true);
      const size = view.getUint32(at + 18, true);
      names.push(new TextDecoder().decode(p.bytes.subarray(at + 30, at + 30 + nameLength)));
      const data = p.bytes.subarray(at + 30 + nameLength, at + 30 + nameLength + size);
      expect(parseMidi(data).tracks[0].filter((e) => e.type === 'noteOn').length).toBeGreaterThan(0);
      at += 30 + nameLength + size;
    }
    expect(names).toEqual(['Pack/a [AD2].mid', 'b [AD2].mid']);
  });

  test('one readable file is saved as itself; none saves nothing', () => {
    const one = downloadPayload(entries.slice(1, 3), results.slice(1, 3), TO_AD2)!;
    expect(one.filename).toBe('b [AD2].mid');
    expect(one.bytes).toBe((results[2] as Extract<RemapResult, { bytes: Uint8Array }>).bytes);
    expect(downloadPayload(entries.slice(3), results.slice(3), TO_AD2)).toBeNull();
  });
});
