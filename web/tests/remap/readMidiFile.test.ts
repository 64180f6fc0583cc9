import { describe, expect, test } from 'vitest';
import { readMidiFile } from '../../src/remap/readMidiFile';
import { chunk, END_OF_TRACK, file, header } from './midiBytes';

const bytes = (...parts: (readonly number[])[]) => Uint8Array.from(parts.flat());
const plain = (f: ReturnType<typeof readMidiFile>) => ({
  ...f,
  tracks: f.tracks.map((t) => t.map((e) => [e.delta, e.status, ...e.data])),
});

describe('reading a MIDI file', () => {
  test('keeps the header fields and every kind of event with its bytes', () => {
    const f = readMidiFile(
      bytes(
        header(1, 1, 0x01e0),
        chunk('MTrk', [
          0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20,
          0x00, 0xf0, 0x03, 0x7e, 0x09, 0xf7,
          0x81, 0x00, 0x99, 0x24, 0x64,
          0x3c, 0xc9, 0x05,
          0x00, 0xf7, 0x01, 0x42,
          ...END_OF_TRACK,
        ]),
      ),
    );
    expect(plain(f)).toEqual({
      format: 1,
      division: 0x01e0,
      tracks: [
        [
          [0, 0xff, 0x51, 0x07, 0xa1, 0x20],
          [0, 0xf0, 0x7e, 0x09, 0xf7],
          [128, 0x99, 0x24, 0x64],
          [60, 0xc9, 0x05],
          [0, 0xf7, 0x42],
          [0, 0xff, 0x2f],
        ],
      ],
    });
  });

  test('running status carries the last channel status over meta events', () => {
    const f = readMidiFile(file([0x00, 0x99, 0x24, 0x64, 0x00, 0xff, 0x01, 0x00, 0x10, 0x26, 0x50, 0x10, 0x24, 0x00, ...END_OF_TRACK]));
    expect(plain(f).tracks[0]).toEqual([
      [0, 0x99, 0x24, 0x64],
      [0, 0xff, 0x01],
      [16, 0x99, 0x26, 0x50],
      [16, 0x99, 0x24, 0x00],
      [0, 0xff, 0x2f],
    ]);
  });

  test.each([
    ['a four-byte delta is the largest', [0xff, 0xff, 0xff, 0x7f, 0x99, 0x24, 0x64], 0x0fffffff],
    ['a two-byte delta', [0x81, 0x80, 0x00, 0x99, 0x24, 0x64], 0x4000],
  ])('%s', (_name, track, delta) => {
    expect(readMidiFile(file(track)).tracks[0][0].delta).toBe(delta);
  });

  test.each([
    ['a chunk of another kind between header and track is stepped over', bytes(header(0, 1), chunk('XFIH', [1, 2, 3]), chunk('MTrk', [0x00, 0x99, 0x24, 0x64]))],
    ['header bytes past the sixth are skipped', bytes(header(0, 1, 960, [0xaa, 0xbb]), chunk('MTrk', [0x00, 0x99, 0x24, 0x64]))],
    ['a track that claims more than the file holds ends with the file', bytes(header(0, 1), chunk('MTrk', [0x00, 0x99, 0x24, 0x64], 400))],
    ['a header that counts more tracks than there are gives the ones there', bytes(header(1, 3), chunk('MTrk', [0x00, 0x99, 0x24, 0x64]))],
    ['bytes after the counted tracks are not read', bytes(header(0, 1), chunk('MTrk', [0x00, 0x99, 0x24, 0x64]), chunk('MTrk', [0x00, 0x99]))],
  ])('%s', (_name, data) => {
    expect(plain(readMidiFile(data)).tracks).toEqual([[[0, 0x99, 0x24, 0x64]]]);
  });

  test.each([
    ['a WAV file', bytes([...Buffer.from('RIFF'), 0, 0, 0, 0, ...Buffer.from('WAVE')]), 'not a MIDI file'],
    ['three bytes', bytes([...Buffer.from('MTh')]), 'not a MIDI file'],
    ['a header cut short', bytes([...Buffer.from('MThd'), 0, 0, 0, 6, 0, 0]), 'file ends inside its header'],
    ['a track chunk of no readable type', bytes(header(0, 1), [0x00, 0x01, 0x02, 0x03, 0, 0, 0, 4, 0x00, 0x99, 0x24, 0x64]), 'bad track header'],
    ['a data byte before any status', file([0x00, 0x24, 0x64, ...END_OF_TRACK]), 'bad event'],
    ['a song position pointer in a track', file([0x00, 0xf2, 0x00, 0x00, ...END_OF_TRACK]), 'bad event'],
    ['a tune request in a track', file([0x00, 0xf6, ...END_OF_TRACK]), 'bad event'],
    ['a timing clock in a track', file([0x00, 0xf8, ...END_OF_TRACK]), 'bad event'],
    ['an active sensing byte in a track', file([0x00, 0xfe, ...END_OF_TRACK]), 'bad event'],
    ['a time of five bytes', file([0x81, 0x80, 0x80, 0x80, 0x00, 0x99, 0x24, 0x64]), 'bad event'],
    ['a meta length of five bytes', file([0x00, 0xff, 0x01, 0x80, 0x80, 0x80, 0x80, 0x01, 0x41]), 'bad event'],
    ['a note cut by its track end', bytes(header(1, 2), chunk('MTrk', [0x00, 0x99, 0x24]), chunk('MTrk', [0x64, 0x00, 0x99, 0x26, 0x64])), 'truncated track'],
    ['a meta payload longer than its track', bytes(header(1, 2), chunk('MTrk', [0x00, 0xff, 0x01, 0x05, 0x41]), chunk('MTrk', [0x42, 0x43, 0x44, 0x45])), 'truncated track'],
    ['a system-exclusive payload past the end of the file', file([0x00, 0xf0, 0x10, 0x7e]), 'truncated track'],
    ['a time cut by the track end', file([0x00, 0x99, 0x24, 0x64, 0x81]), 'truncated track'],
    ['a meta event without its type', file([0x00, 0xff]), 'truncated track'],
    ['a note-on whose velocity byte is a status', file([0x00, 0x99, 0x24, 0x90, ...END_OF_TRACK]), 'a value above 127 in a channel message'],
    ['a note-off whose note byte is 0x80', file([0x00, 0x89, 0x80, 0x40, ...END_OF_TRACK]), 'a value above 127 in a channel message'],
    ['a program change to 0xFF', file([0x00, 0xc9, 0xff, ...END_OF_TRACK]), 'a value above 127 in a channel message'],
    ['a running-status note with a byte of 0x81', file([0x00, 0x99, 0x24, 0x64, 0x00, 0x26, 0x81, ...END_OF_TRACK]), 'a value above 127 in a channel message'],
  ])('%s is refused: %s', (_name, data, message) => {
    expect(() => readMidiFile(data)).toThrow(new Error(message));
  });
});
