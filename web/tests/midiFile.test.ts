import { describe, expect, test } from 'vitest';
import { parseMidi } from 'midi-file';
import { writeMidiFile, writeVlq } from '../src/formats/midiFile';
import type { ExportGroove, ExportHit } from '../src/formats/exportTiming';
import { findExportMap } from '../src/engine/exportMaps';

const GM = findExportMap('gm')!;
// At 120 BPM a quarter note is 0.5 s: 1,920 ticks a second, 3,840 (one bar) every 2 s.
const TPS = 1920;

function groove(onsets: ExportHit[], over: Partial<ExportGroove> = {}): ExportGroove {
  return { bpm: 120, gridPhase: 0, duration: 2, steps: 16, gridDiv: 4, onsets, ...over };
}

function hit(time: number, velocity: number, voices?: ExportHit['voices'], vels?: ExportHit['vels']): ExportHit {
  return { time, velocity, band: voices?.[0] ?? 'low', voices, vels };
}

type Ev = [string, number, number, number];

// Reads a file with an outside parser into [kind, note, velocity, absolute tick] rows.
function notesOf(bytes: Uint8Array): { events: Ev[]; end: number; name: string; tempo: number } {
  const midi = parseMidi(bytes);
  let tick = 0;
  const events: Ev[] = [];
  let end = -1;
  let name = '';
  let tempo = 0;
  for (const e of midi.tracks[0]) {
    tick += e.deltaTime;
    if (e.type === 'noteOn' || e.type === 'noteOff') {
      expect(e.channel).toBe(9);
      events.push([e.type === 'noteOn' ? 'on' : 'off', e.noteNumber, e.velocity, tick]);
    } else if (e.type === 'endOfTrack') end = tick;
    else if (e.type === 'trackName') name = e.text;
    else if (e.type === 'setTempo') tempo = e.microsecondsPerBeat;
  }
  return { events, end, name, tempo };
}

describe('variable-length quantities', () => {
  test.each([
    [0, [0x00]],
    [0x40, [0x40]],
    [0x7f, [0x7f]],
    [0x80, [0x81, 0x00]],
    [0x2000, [0xc0, 0x00]],
    [0x3fff, [0xff, 0x7f]],
    [0x4000, [0x81, 0x80, 0x00]],
    [0x1fffff, [0xff, 0xff, 0x7f]],
    [0x200000, [0x81, 0x80, 0x80, 0x00]],
    [0x0fffffff, [0xff, 0xff, 0xff, 0x7f]],
  ])('%i is written as %j', (n, bytes) => {
    expect(writeVlq(n)).toEqual(bytes);
  });
});

describe('the MIDI file layout', () => {
  const bytes = writeMidiFile(groove([]), GM, 'Groove');
  const trackLen = new DataView(bytes.buffer).getUint32(18);

  test.each([
    ['header id', 0, [0x4d, 0x54, 0x68, 0x64]],
    ['header length 6', 4, [0, 0, 0, 6]],
    ['format 0', 8, [0, 0]],
    ['one track', 10, [0, 1]],
    ['960 ticks per quarter', 12, [0x03, 0xc0]],
    ['track id', 14, [0x4d, 0x54, 0x72, 0x6b]],
    ['track name meta', 22, [0x00, 0xff, 0x03, 6, ...Buffer.from('Groove')]],
    ['tempo meta', 32, [0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20]],
    ['time signature meta', 39, [0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08]],
    ['end of track at the end of the bar', 47, [0x9e, 0x00, 0xff, 0x2f, 0x00]],
  ])('%s', (_name, at, want) => {
    expect(Array.from(bytes.subarray(at, at + want.length))).toEqual(want);
  });

  test('the track length counts exactly the track data', () => {
    expect(trackLen).toBe(bytes.length - 22);
    expect(bytes.length).toBe(52);
  });

  test.each([120, 60, 100, 93.7, 174, 200, 71.3])('the tempo at %s BPM is 60,000,000 / bpm rounded, in three bytes', (bpm) => {
    const want = Math.floor(60_000_000 / bpm + 0.5);
    const b = writeMidiFile(groove([], { bpm }), GM, 'Groove');
    expect((b[36] << 16) | (b[37] << 8) | b[38]).toBe(want);
    expect(notesOf(b).tempo).toBe(want);
  });
});

describe('the end of the file', () => {
  const bar = 2; // seconds at 120 BPM
  test.each([
    ['a loop of 1.9 bars ends at bar 2', 1.9 * bar, 2],
    ['a loop of 0.3 bars spans one bar', 0.3 * bar, 1],
    ['an empty buffer spans one bar', 0, 1],
    ['exactly four bars', 4 * bar, 4],
    ['four bars and 5 ticks stay four bars', 4 * bar + 5 / TPS, 4],
    ['four bars and a 32nd note stay four bars', 4 * bar + 120 / TPS, 4],
    ['four bars and a little more than a 32nd note reach bar five', 4 * bar + 121 / TPS, 5],
    ['a 32nd note short of four bars is four bars', 4 * bar - 120 / TPS, 4],
    ['three and a half bars are four bars', 3.5 * bar, 4],
    ['a length that is not a number spans one bar', Number.NaN, 1],
  ])('%s', (_name, duration, bars) => {
    expect(notesOf(writeMidiFile(groove([], { duration }), GM, 'x')).end).toBe(bars * 3840);
  });
});

describe('notes', () => {
  test('hit times become ticks from grid step 0, the note lasting a 32nd note', () => {
    // 20 ms before the grid's start lands on tick 0.
    const withEarly = groove(
      [hit(0.46, 70, ['high']), hit(0.48, 100, ['low']), hit(0.73, 90, ['mid']), hit(1.0, 80, ['high'])],
      { gridPhase: 0.48 },
    );
    expect(notesOf(writeMidiFile(withEarly, GM, 'x')).events).toEqual([
      ['on', 42, 70, 0],
      ['on', 36, 100, 0],
      ['off', 42, 0, 120],
      ['off', 36, 0, 120],
      ['on', 38, 90, 480],
      ['off', 38, 0, 600],
      ['on', 42, 80, Math.floor((1.0 - 0.48) * TPS + 0.5)],
      ['off', 42, 0, Math.floor((1.0 - 0.48) * TPS + 0.5) + 120],
    ]);
  });

  test('a hit in the last 120 ticks ends its note at the end tick', () => {
    const t = (3840 - 50) / TPS;
    expect(notesOf(writeMidiFile(groove([hit(t, 64, ['mid'])]), GM, 'x')).events).toEqual([
      ['on', 38, 64, 3790],
      ['off', 38, 0, 3840],
    ]);
  });

  test('two hits on one note 60 ticks apart: on, on, off, off', () => {
    const ev = notesOf(writeMidiFile(groove([hit(0, 100, ['low']), hit(60 / TPS, 90, ['low'])]), GM, 'x')).events;
    expect(ev.map((e) => `${e[0]}@${e[3]}`)).toEqual(['on@0', 'on@60', 'off@120', 'off@180']);
  });

  test('a note-off of an earlier hit stays ahead of a later note-on at the same tick', () => {
    const ev = notesOf(writeMidiFile(groove([hit(0, 100, ['low']), hit(120 / TPS, 90, ['low'])]), GM, 'x')).events;
    expect(ev.map((e) => `${e[0]}@${e[3]}`)).toEqual(['on@0', 'off@120', 'on@120', 'off@240']);
  });

  test.each([
    ['template: kick and hat become one note 37 at the louder velocity', 'template', ['low', 'high'], { low: 60, high: 110 }, [[37, 110]]],
    ['agr map notes: kick and snare become one note 36', 'agr', ['low', 'mid'], { low: 90, mid: 40 }, [[36, 90]]],
    ['gm: kick and hat keep their order and their own velocities', 'gm', ['high', 'low'], { low: 60, high: 110 }, [[42, 110], [36, 60]]],
    ['gm: a side stick is written on 37', 'gm', ['sidestick'], {}, [[37, 77]]],
    ['bfd: a side stick has no note', 'bfd', ['sidestick'], {}, []],
    ['ad2: a side stick has no note, the kick beside it stays', 'ad2', ['sidestick', 'low'], {}, [[36, 77]]],
    ['bfd: hat on its own key map note', 'bfd', ['high'], {}, [[30, 77]]],
    ['ad2: crash and open hat', 'ad2', ['crash', 'open'], { crash: 120 }, [[77, 120], [56, 77]]],
  ] as const)('%s', (_name, mapId, voices, vels, want) => {
    const ev = notesOf(writeMidiFile(groove([hit(0.5, 77, voices, vels)]), findExportMap(mapId)!, 'x')).events;
    expect(ev.filter((e) => e[0] === 'on').map((e) => [e[1], e[2]])).toEqual(want);
  });

  test('a hit without a voice list is written on its primary voice', () => {
    const h: ExportHit = { time: 0, velocity: 99, band: 'mid' };
    expect(notesOf(writeMidiFile(groove([h]), GM, 'x')).events[0]).toEqual(['on', 38, 99, 0]);
  });

  test('with no hits the track holds the three meta events and ends at the end tick', () => {
    const midi = parseMidi(writeMidiFile(groove([], { duration: 7 }), GM, 'Groove'));
    expect(midi.tracks[0].map((e) => [e.type, e.deltaTime])).toEqual([
      ['trackName', 0],
      ['setTempo', 0],
      ['timeSignature', 0],
      ['endOfTrack', 4 * 3840],
    ]);
  });

  test('the track ends exactly at the end tick after the last note-off', () => {
    const r = notesOf(writeMidiFile(groove([hit(1.5, 100, ['low'])], { duration: 4 }), GM, 'x'));
    expect(r.events.at(-1)).toEqual(['off', 36, 0, 2880 + 120]);
    expect(r.end).toBe(2 * 3840);
  });
});

describe('track names', () => {
  test.each([
    ['plain ASCII', 'Funky Drummer 2', 'Funky Drummer 2'],
    ['an accented letter becomes "?", not the letter its low bits spell', 'Café', 'Caf?'],
    ['each character outside ASCII is one "?"', 'Ärger über 𝄞', '?rger ?ber ?'],
    ['a name is cut after 60 code units', 'x'.repeat(70), 'x'.repeat(60)],
    ['an empty name', '', ''],
  ])('%s', (_name, name, want) => {
    const bytes = writeMidiFile(groove([]), GM, name);
    expect(notesOf(bytes).name).toBe(want);
    expect(bytes[25]).toBe(want.length);
    expect(Array.from(bytes.subarray(26, 26 + want.length)).every((b) => b < 0x80)).toBe(true);
  });
});

describe('input the writer must survive', () => {
  test.each([
    ['a tempo of 0', groove([hit(0.5, 100, ['low'])], { bpm: 0 })],
    ['a tempo that is not a number', groove([hit(0.5, 100, ['low'])], { bpm: Number.NaN })],
    ['a tempo too slow for three bytes', groove([hit(0.5, 100, ['low'])], { bpm: 1 })],
    ['a hit time that is not a number', groove([hit(Number.NaN, 100, ['low']), hit(0.5, 100, ['mid'])])],
    ['velocities out of range', groove([hit(0.1, 300, ['low']), hit(0.2, 0, ['mid']), hit(0.3, -5, ['high'], { high: Number.NaN })])],
    ['a voice no map knows', groove([hit(0.1, 100, ['cabasa' as 'low'])])],
    ['a grid phase that is not a number', groove([hit(0.1, 100, ['low'])], { gridPhase: Number.NaN })],
  ])('%s still gives a file an outside parser reads, with data bytes below 128', (_name, g) => {
    const bytes = writeMidiFile(g, GM, 'x');
    const r = notesOf(bytes);
    expect(r.end).toBeGreaterThanOrEqual(3840);
    expect(r.end % 3840).toBe(0);
    for (const e of r.events) {
      expect(e[1]).toBeLessThan(128);
      expect(e[2]).toBeLessThan(128);
      if (e[0] === 'on') expect(e[2]).toBeGreaterThan(0);
    }
    expect(r.events.filter((e) => e[0] === 'on')).toHaveLength(r.events.filter((e) => e[0] === 'off').length);
  });

  test('a hit at or past the end tick is left out rather than lengthening the loop', () => {
    const r = notesOf(writeMidiFile(groove([hit(0, 100, ['low']), hit(2.0, 100, ['low']), hit(2.3, 90, ['mid'])]), GM, 'x'));
    expect(r.end).toBe(3840);
    expect(r.events).toEqual([
      ['on', 36, 100, 0],
      ['off', 36, 0, 120],
    ]);
  });
});

describe('read by Python mido', () => {
  // mido refuses data bytes above 127 and malformed lengths, so reading is itself a check.
  const script = `
import json, sys, mido
out = []
for path in sys.argv[1:]:
    f = mido.MidiFile(path, clip=False)
    tick, notes, meta = 0, [], {}
    for m in f.tracks[0]:
        tick += m.time
        if m.type in ('note_on', 'note_off'):
            notes.append([m.type, m.channel, m.note, m.velocity, tick])
        elif m.type == 'set_tempo':
            meta['tempo'] = m.tempo
        elif m.type == 'track_name':
            meta['name'] = m.name
        elif m.type == 'time_signature':
            meta['sig'] = [m.numerator, m.denominator, m.clocks_per_click, m.notated_32nd_notes_per_beat]
        elif m.type == 'end_of_track':
            meta['end'] = tick
    out.append({'type': f.type, 'tpq': f.ticks_per_beat, 'tracks': len(f.tracks), 'notes': notes, **meta})
print(json.dumps(out))
`;
  const mapIds = ['gm', 'toontrack', 'bfd', 'ssd', 'ad2', 'grooveagent', 'template', 'agr'];
  const bpm = 97.3;
  const tps = (bpm / 60) * 960;
  const hits: ExportHit[] = [
    hit(0.1, 120, ['low', 'high'], { low: 120, high: 70 }),
    hit(0.35, 80, ['high']),
    hit(0.6, 100, ['mid', 'sidestick']),
    hit(0.85, 60, ['open', 'crash']),
    hit(1.1, 90, ['ride', 'htom', 'mtom', 'ftom']),
    hit(2.4, 40, ['clap', 'pedal', 'bell', 'china', 'cowbell', 'tamb']),
  ];
  const g = groove(hits, { bpm, gridPhase: 0.1, duration: (8 * 60) / bpm + 0.004 });

  test('every map: format 0, one track, 960 per quarter, tempo, notes and end as written', async () => {
    const { mkdtempSync, writeFileSync, rmSync } = await import('node:fs');
    const { join } = await import('node:path');
    const { tmpdir } = await import('node:os');
    const { execFileSync } = await import('node:child_process');
    const dir = mkdtempSync(join(tmpdir(), 'tg-mido-'));
    const paths = mapIds.map((id) => {
      const path = join(dir, `${id}.mid`);
      writeFileSync(path, writeMidiFile(g, findExportMap(id)!, `Beat ${id}`));
      return path;
    });
    const read = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, ...paths]).toString());
    rmSync(dir, { recursive: true, force: true });

    mapIds.forEach((id, i) => {
      const map = findExportMap(id)!;
      const r = read[i];
      expect([r.type, r.tracks, r.tpq]).toEqual([0, 1, 960]);
      expect(r.tempo).toBe(Math.floor(60_000_000 / bpm + 0.5));
      expect(r.name).toBe(`Beat ${id}`);
      expect(r.sig).toEqual([4, 4, 24, 8]);
      // Eight beats and 4 ms over: two whole bars, not three.
      expect(r.end).toBe(2 * 3840);
      const want: [string, number, number, number, number][] = [];
      for (const h of hits) {
        const tick = Math.floor((h.time - 0.1) * tps + 0.5);
        const seen = new Map<number, number>();
        for (const v of h.voices!) {
          const note = map.notes[v];
          if (note === undefined) continue;
          const vel = h.vels?.[v] ?? h.velocity;
          seen.set(note, Math.max(seen.get(note) ?? 0, vel));
        }
        for (const [note, vel] of seen) want.push(['note_on', 9, note, vel, tick], ['note_off', 9, note, 0, tick + 120]);
      }
      want.sort((a, b) => a[4] - b[4]);
      expect(r.notes).toEqual(want);
      // The other outside reader agrees note for note.
      const other = notesOf(writeMidiFile(g, map, `Beat ${id}`)).events.map(([k, n, v, t]) => [k === 'on' ? 'note_on' : 'note_off', 9, n, v, t]);
      expect(other).toEqual(r.notes);
    });
  });
});
