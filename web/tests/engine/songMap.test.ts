import { describe, expect, test } from 'vitest';
import { analyzeSong, barStartSec, barTime, emptyPattern, sixteenthGrid, type SongMap } from '../../src/engine/songMap';
import { detectOnsets } from '../../src/engine/detectOnsets';
import { fitGrid } from '../../src/engine/grid';
import { cutBars, joinFills } from '../../src/engine/songCuts';
import type { AudioBufferLike } from '../../src/engine/types';
import { FS, noise } from './synth';
import { FILL, GROOVE_A, GROOVE_B, SILENT_BAR, renderSong, repeat } from './songSynth';

const SLOW = 60_000;

function expectWellFormed(map: SongMap): void {
  // JSON turns NaN and infinities into null
  expect(JSON.stringify(map)).not.toContain('null');
  expect(map.bars).toBeGreaterThanOrEqual(1);
  expect(map.barLines).toHaveLength(map.bars + 1);
  expect(map.barSec).toBeCloseTo(240 / map.bpm, 9);
  let next = 0;
  for (const s of map.segments) {
    expect(s.startBar).toBe(next);
    next += s.bars;
  }
  if (map.segments.length > 0) expect(next).toBe(map.bars);
  expect(map.grooves.length).toBeLessThanOrEqual(6);
}

describe('a song of known sections and fills', () => {
  test(
    'is mapped into its grooves, sections and fills',
    () => {
      const bars = [...repeat(7, GROOVE_A), FILL, ...repeat(7, GROOVE_B), FILL, ...repeat(8, GROOVE_A)];
      const song = renderSong(bars, 120, 0.1, 2);
      const map = analyzeSong(song, 120);
      expectWellFormed(map);
      expect(map.bpm).toBeCloseTo(120, 1);
      expect(map.bars).toBe(24);
      // hits are found on 256-sample frames, so the grid may sit a few milliseconds early
      expect(Math.abs(map.downbeatSec - 0.1)).toBeLessThan(0.015);
      expect(map.fills.map((f) => f.bar)).toEqual([7, 15]);
      expect(map.grooves.map((g) => [g.id, g.sections, g.loopBars, g.plays])).toEqual([
        ['A', [{ startBar: 0, bars: 8 }, { startBar: 16, bars: 8 }], 8, 2],
        ['B', [{ startBar: 8, bars: 8 }], 8, 1],
      ]);
      expect(map.segments.map((s) => [s.kind, s.id, s.startBar, s.bars])).toEqual([
        ['groove', 'A', 0, 7],
        ['fill', 'fill', 7, 1],
        ['groove', 'B', 8, 7],
        ['fill', 'fill', 15, 1],
        ['groove', 'A', 16, 8],
      ]);
      // the groove's pattern is the written one: kick on the one and the and of three
      const kicks = map.grooves[0].pattern.kick.map((v, s) => (v > 0.12 ? s : -1)).filter((s) => s >= 0);
      expect(kicks).toEqual([0, 10]);
      // each bar line sits on the hit at the top of its bar
      for (let u = 0; u < map.bars; u++) expect(Math.abs(map.barLines[u] - (0.1 + u * 2))).toBeLessThan(0.01);
    },
    SLOW,
  );

  test(
    'a song that starts with an upbeat has its downbeat before the audio',
    () => {
      // the audio starts two sixteenths into bar 0
      const song = renderSong(repeat(12, GROOVE_A), 120, -0.25);
      const map = analyzeSong(song, 120);
      expectWellFormed(map);
      expect(Math.abs(map.downbeatSec + 0.25)).toBeLessThan(0.015);
      expect(barStartSec(map, 0)).toBe(0);
    },
    SLOW,
  );
});

describe('the song grid', () => {
  test.each([120, 60, 121.7])(
    'at %d BPM lays the same sixteenth grid over the hits as the page grid fit',
    (bpm) => {
      const song = renderSong([...repeat(3, GROOVE_A), FILL], 120, 0.37);
      const page = fitGrid(song, bpm, 4);
      const own = sixteenthGrid(detectOnsets(song).onsets, bpm);
      expect(own.gridPhase).toBeCloseTo(page.gridPhase, 12);
      expect(own.stepSec).toBeCloseTo(page.stepSec, 12);
      expect(own.onsets.map((h) => [h.gridIndex, h.devTicks])).toEqual(page.onsets.map((h) => [h.gridIndex, h.devTicks]));
    },
    SLOW,
  );
});

describe('songs that cannot be mapped fully', () => {
  const empty: AudioBufferLike = {
    sampleRate: FS,
    length: 0,
    duration: 0,
    numberOfChannels: 1,
    getChannelData: () => new Float32Array(0),
  };
  const rnd = noise(99);
  // clicks at random times: no tempo to find
  const scattered = (() => {
    const song = renderSong(repeat(8, SILENT_BAR), 120);
    const x = song.getChannelData(0);
    for (let k = 0; k < 40; k++) {
      const at = Math.floor(((rnd() + 1) / 2) * (x.length - 2000));
      for (let i = 0; i < 600; i++) x[at + i] += 0.8 * rnd() * Math.exp(-i / 120);
    }
    return song;
  })();

  test.each([
    ['no audio', empty, 120],
    ['silence', renderSong(repeat(16, SILENT_BAR), 120), 120],
    ['one bar', renderSong([GROOVE_A], 120, 0.1, 1, 0), 120],
    ['no clear tempo', scattered, 120],
    ['a tempo that is not a number', renderSong(repeat(8, GROOVE_A), 120), NaN],
    ['a tempo of zero', renderSong(repeat(8, GROOVE_A), 120), 0],
    ['an absurd tempo', renderSong(repeat(8, GROOVE_A), 120), 1e9],
  ])(
    '%s gives an empty or one-part map',
    (_name, buffer, bpm) => {
      const map = analyzeSong(buffer, bpm);
      expectWellFormed(map);
      expect(map.grooves.length + map.others.length).toBeLessThanOrEqual(1);
    },
    SLOW,
  );

  test(
    'silence in the middle is a break between two takes of the groove',
    () => {
      const song = renderSong([...repeat(8, GROOVE_A), ...repeat(4, SILENT_BAR), ...repeat(8, GROOVE_A)], 120);
      const map = analyzeSong(song, 120);
      expectWellFormed(map);
      expect(map.grooves.map((g) => g.sections)).toEqual([[{ startBar: 0, bars: 8 }, { startBar: 12, bars: 8 }]]);
      expect(map.others).toEqual([{ id: 'o0', label: 'Break', startBar: 8, bars: 4 }]);
    },
    SLOW,
  );
});

describe('bar cuts', () => {
  const fs = 1000;
  const source: AudioBufferLike = (() => {
    const x = Float32Array.from({ length: 10 * fs }, (_, i) => 1 + i / 1e5);
    return { sampleRate: fs, length: x.length, duration: 10, numberOfChannels: 2, getChannelData: () => x };
  })();
  function mapWith(downbeatSec: number, barLines: number[], fills: number[] = []): SongMap {
    return {
      bpm: 120,
      barSec: 2,
      downbeatSec,
      barLines,
      bars: barLines.length - 1,
      duration: 10,
      segments: [],
      grooves: [],
      fills: fills.map((bar) => ({ bar, pattern: emptyPattern() })),
      others: [],
    };
  }

  test('bar times come from the snapped bar lines, and past them from the grid', () => {
    const map = mapWith(-0.5, [-0.5, 1.52, 3.5]);
    expect(barTime(map, 1)).toBe(1.52);
    expect(barTime(map, 3)).toBe(5.5);
    expect(barStartSec(map, 0)).toBe(0);
  });

  test('cutting bar 0 of a song with an upbeat starts with silence and fades out', () => {
    const map = mapWith(-0.5, [-0.5, 1.5, 3.5]);
    const cut = cutBars(source, map, 0, 1);
    expect(cut.length).toBe(2 * fs);
    expect(cut.numberOfChannels).toBe(2);
    const x = cut.getChannelData(0);
    const lead = Math.round(0.505 * fs);
    expect(Array.from(x.subarray(0, lead)).every((v) => v === 0)).toBe(true);
    expect(x[lead]).toBeCloseTo(source.getChannelData(0)[0], 6);
    expect(x[x.length - 1]).toBe(0);
  });

  test.each([
    ['one bar', 1, 1, 1.495, 3.495],
    ['two bars', 1, 2, 1.495, 5.495],
    ['bars past the snapped lines use the grid', 2, 3, 3.495, 9.495],
  ])('cutting %s from a bar inside the audio spans its bar lines less the pre-roll', (_name, start, count, from, to) => {
    const map = mapWith(-0.5, [-0.5, 1.5, 3.5]);
    const cut = cutBars(source, map, start, count);
    expect(cut.length).toBe(Math.round(to * fs) - Math.round(from * fs));
    // no fade at the start: the crossfade only touches the end
    expect(cut.getChannelData(0)[0]).toBeCloseTo(source.getChannelData(0)[Math.round(from * fs)], 6);
  });

  test('a cut running past the end stops at the end of the audio', () => {
    const map = mapWith(0, [0, 2, 4, 6, 8, 10]);
    expect(cutBars(source, map, 4, 3).length).toBe(Math.round((10 - 7.995) * fs));
  });

  test('fills are joined one bar each with short fades', () => {
    const map = mapWith(0, [0, 2, 4, 6, 8, 10], [1, 3]);
    const joined = joinFills(source, map);
    expect(joined.length).toBe(2 * 2 * fs);
    const x = joined.getChannelData(1);
    const src = source.getChannelData(1);
    for (const [slot, bar] of [[0, 1], [1, 3]]) {
      const base = slot * 2 * fs;
      expect(x[base]).toBe(0);
      expect(x[base + 2 * fs - 1]).toBe(0);
      expect(x[base + 1000]).toBeCloseTo(src[Math.round((bar * 2 - 0.005) * fs) + 1000], 6);
    }
  });

  test('no fills give a buffer of one silent sample', () => {
    const joined = joinFills(source, mapWith(0, [0, 2]));
    expect(joined.length).toBe(1);
    expect(joined.getChannelData(0)[0]).toBe(0);
  });
});
