import { describe, expect, test } from 'vitest';
import { parseMidi, type MidiEvent } from 'midi-file';
import { remapMidi } from '../../src/remap/remapMidi';
import { beat, deltas, headerOf, notes, rows, smf, type Row } from './midiFixtures';
import { END_OF_TRACK, file } from './midiBytes';

// General MIDI to Addictive Drums 2 for the notes these files use, from the two charts.
const GM_TO_AD2: Record<number, number> = { 36: 36, 38: 38, 42: 49, 46: 56, 49: 77, 37: 42 };
const asAd2 = (r: Row) => (r.note !== undefined && GM_TO_AD2[r.note] !== undefined ? { ...r, note: GM_TO_AD2[r.note] } : r);

const tempoTrack: MidiEvent[] = [
  { deltaTime: 0, type: 'trackName', text: 'Tempo' },
  { deltaTime: 0, type: 'setTempo', microsecondsPerBeat: 500000 },
  { deltaTime: 0, type: 'timeSignature', numerator: 4, denominator: 4, metronome: 24, thirtyseconds: 8 },
  { deltaTime: 7680, type: 'endOfTrack' },
];

describe('remapping a drum file', () => {
  test('a running-status file keeps every event at its tick, with a status byte on each', () => {
    const drum = [
      ...deltas([
        { tick: 0, event: { deltaTime: 0, type: 'controller', channel: 9, controllerType: 7, value: 100 } },
        { tick: 0, event: { deltaTime: 0, type: 'sysEx', data: [0x7e, 0x7f, 0x09, 0x01, 0xf7] } },
      ]),
      ...beat(36, 38, 42),
    ];
    const source = smf([tempoTrack, drum], { running: true, division: 480 });
    expect(parseMidi(source).tracks[1].some((e) => (e as { running?: boolean }).running)).toBe(true);

    const { bytes, report } = remapMidi(source, { source: 'gm', target: 'ad2', unmapped: 'keep' });
    expect(rows(bytes)).toEqual(rows(source).map(asAd2));
    expect(parseMidi(bytes).tracks.flat().some((e) => (e as { running?: boolean }).running)).toBe(false);
    expect(headerOf(bytes)).toEqual(headerOf(source));
    expect(report).toEqual({ source: 'gm', notesSeen: 13, notesMapped: 13, notesUnmapped: 0, unmappedNotes: [], pieces: ['kick', 'hatClosed', 'snare'] });
  });

  test('a type 1 file with a tempo track and a drum track keeps both, its format and division', () => {
    const source = smf([tempoTrack, beat(36, 38, 42)], { format: 1, division: 96 });
    const out = remapMidi(source, { source: 'auto', target: 'bfd', unmapped: 'keep' }).bytes;
    expect(headerOf(out)).toEqual({ format: 1, numTracks: 2, ticksPerBeat: 96 });
    expect(parseMidi(out).tracks[0]).toEqual(parseMidi(source).tracks[0]);
    expect(rows(out).filter((r) => r.type === 'noteOn').map((r) => r.note)).toEqual(
      rows(source).filter((r) => r.type === 'noteOn').map((r) => ({ 36: 24, 38: 26, 42: 30 })[r.note!]),
    );
  });

  const withClap = smf([notes([
    { tick: 0, note: 36 },
    { tick: 240, note: 39, length: 100 },
    { tick: 480, note: 42 },
    { tick: 480, note: 39 },
    { tick: 960, note: 38 },
  ])]);

  test('with "drop", unmapped notes and their note-offs go and every other event keeps its tick', () => {
    const { bytes, report } = remapMidi(withClap, { source: 'gm', target: 'ad2', unmapped: 'drop' });
    expect(rows(bytes)).toEqual(rows(withClap).filter((r) => r.note !== 39).map(asAd2));
    expect(report).toMatchObject({ notesSeen: 5, notesMapped: 3, notesUnmapped: 2, unmappedNotes: [39] });
  });

  test('with "keep", a note the target cannot play stays exactly as it was', () => {
    const { bytes, report } = remapMidi(withClap, { source: 'gm', target: 'ad2', unmapped: 'keep' });
    expect(rows(bytes)).toEqual(rows(withClap).map(asAd2));
    expect(rows(bytes).filter((r) => r.note === 39)).toHaveLength(4);
    expect(report.unmappedNotes).toEqual([39]);
  });

  test('a note the source map does not know is unmapped; the notes are listed once, ascending', () => {
    const src = smf([notes([
      { tick: 0, note: 90 },
      { tick: 10, note: 36 },
      { tick: 20, note: 20 },
      { tick: 30, note: 90 },
    ])]);
    expect(remapMidi(src, { source: 'gm', target: 'bfd', unmapped: 'keep' }).report).toEqual({
      source: 'gm', notesSeen: 4, notesMapped: 1, notesUnmapped: 3, unmappedNotes: [20, 90], pieces: ['kick'],
    });
  });

  test('a silent note-on is remapped like a note-off and not counted', () => {
    const src = file([0x00, 0x99, 0x2a, 0x64, 0x60, 0x99, 0x2a, 0x00, 0x00, 0x99, 0x27, 0x00, ...END_OF_TRACK]);
    const { bytes, report } = remapMidi(src, { source: 'gm', target: 'ad2', unmapped: 'drop' });
    expect(Array.from(bytes.subarray(22))).toEqual([0x00, 0x99, 0x31, 0x64, 0x60, 0x99, 0x31, 0x00, ...END_OF_TRACK]);
    expect(report).toMatchObject({ notesSeen: 1, notesMapped: 1, notesUnmapped: 0 });
  });

  test('note messages on channels without a sounding note stay; key pressure on a drum channel moves with its note', () => {
    const src = file([
      0x00, 0x90, 0x2a, 0x00, // a silent note-on on channel 1
      0x00, 0x81, 0x2a, 0x40, // a note-off on channel 2
      0x00, 0xa2, 0x2a, 0x10, // key pressure on channel 3
      0x00, 0x99, 0x2a, 0x64,
      0x10, 0xa9, 0x2a, 0x20,
      0x10, 0x89, 0x2a, 0x40,
      0x00, 0xb9, 0x2a, 0x7f, // a controller whose number happens to be 42
      ...END_OF_TRACK,
    ]);
    const out = remapMidi(src, { source: 'gm', target: 'ad2', unmapped: 'keep' }).bytes;
    expect(Array.from(out.subarray(22))).toEqual([
      0x00, 0x90, 0x2a, 0x00,
      0x00, 0x81, 0x2a, 0x40,
      0x00, 0xa2, 0x2a, 0x10,
      0x00, 0x99, 0x31, 0x64,
      0x10, 0xa9, 0x31, 0x20,
      0x10, 0x89, 0x31, 0x40,
      0x00, 0xb9, 0x2a, 0x7f,
      ...END_OF_TRACK,
    ]);
  });

  test('a file detected as BFD 3 reports BFD 3 as its source, its pieces in the order first met', () => {
    const src = smf([notes([
      { tick: 0, note: 30 },
      { tick: 0, note: 24 },
      { tick: 480, note: 26 },
      { tick: 960, note: 24 },
    ])]);
    const { report } = remapMidi(src, { source: 'auto', target: 'gm', unmapped: 'keep' });
    expect(report.source).toBe('bfd');
    expect(report.pieces).toEqual(['hatClosed', 'kick', 'snare']);
  });

  test('dropped notes whose gap four bytes cannot hold make the file an error, not a shorter gap', () => {
    const src = file([0xff, 0xff, 0xff, 0x7f, 0x99, 0x27, 0x64, 0x02, 0x99, 0x24, 0x64, ...END_OF_TRACK]);
    expect(() => remapMidi(src, { source: 'gm', target: 'ad2', unmapped: 'drop' })).toThrow('too long');
    expect(rows(remapMidi(src, { source: 'gm', target: 'ad2', unmapped: 'keep' }).bytes).map((r) => r.tick)).toEqual([0x0fffffff, 0x10000001, 0x10000001]);
  });

  test('a file that is no MIDI raises the reader\'s error', () => {
    expect(() => remapMidi(Uint8Array.from([1, 2, 3, 4]), { source: 'auto', target: 'ad2', unmapped: 'keep' })).toThrow('not a MIDI file');
  });
});
