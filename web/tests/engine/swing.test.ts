import { describe, expect, test } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { fitGrid } from '../../src/engine/grid';
import { swingPercent, type Stroke } from '../../src/engine/swing';
import type { VoiceId } from '../../src/engine/types';
import { FS, hatGroove } from './synth';

const BPM = 120;
const BEAT = 0.5;
const PHASE = 0.25;

/** Four bars of hits at these places within the beat (0..1), each beat alike. */
function bars(places: number[], extra: number[] = []): number[] {
  const times: number[] = [];
  for (let b = 0; b < 16; b++) for (const p of places) times.push(PHASE + (b + p) * BEAT);
  return [...times, ...extra.map((p) => PHASE + p * BEAT)].sort((x, y) => x - y);
}

const eighths = (swing: number) => [0, swing];
const sixteenths = (swing: number) => [0, swing / 2, 0.5, 0.5 + swing / 2];

describe('swing is read at the level where the off-beats are played', () => {
  test.each<[string, number[], number]>([
    ['straight eighths', bars(eighths(0.5)), 50],
    ['eighths at two thirds of the beat', bars(eighths(2 / 3)), 66.7],
    ['eighths swung to 60 %', bars(eighths(0.6)), 60],
    ['straight sixteenths', bars(sixteenths(0.5)), 50],
    ['sixteenths swung to 60 %', bars(sixteenths(0.6)), 60],
    ['sixteenths swung to two thirds', bars(sixteenths(2 / 3)), 66.7],
    ['sixteenths swung on the "e" alone', bars([0, 0.3, 0.5]), 60],
    ['swung eighths with one stray ghost note on an "e"', bars(eighths(2 / 3), [4.25]), 66.7],
    ['triplets', bars([0, 1 / 3, 2 / 3]), 50],
    ['no off-beats at all', bars([0]), 50],
  ])('%s', (_name, times, expected) => {
    expect(swingPercent(times, PHASE, BPM)).toBeCloseTo(expected, 1);
  });
});

// Drum lines written on twelfths of the beat, so that sixteenths (every third character) and
// triplets (every fourth) share a line; '|' parts the beats, and a line repeats over sixteen
// beats. 'X' is a stroke at velocity 100, 'x' at 90, 'o' at 60 and 'g' (a ghost) at 40. Strokes
// at the same place are one hit, as detection hears them: the louder one's drum and velocity.
// As detection does, each drum's own velocity is scaled to its loudest stroke (127).
const VELOCITY: Record<string, number> = { X: 100, x: 90, o: 60, g: 40 };
type Lines = Partial<Record<'low' | 'mid' | 'high', string>>;
function play(lines: Lines): { times: number[]; strokes: Stroke[] } {
  const hits = new Map<number, { band: VoiceId; velocity: number }>();
  for (const [band, line] of Object.entries(lines) as [VoiceId, string][]) {
    const beats = line.split('|');
    for (let b = 0; b < 16; b++) {
      [...beats[b % beats.length]].forEach((ch, k) => {
        const place = 12 * b + k;
        const velocity = VELOCITY[ch];
        if (velocity !== undefined && velocity > (hits.get(place)?.velocity ?? 0)) hits.set(place, { band, velocity });
      });
    }
  }
  const loudest = new Map<VoiceId, number>();
  for (const h of hits.values()) loudest.set(h.band, Math.max(loudest.get(h.band) ?? 0, h.velocity));
  const places = [...hits.keys()].sort((x, y) => x - y);
  return {
    times: places.map((p) => PHASE + (p / 12) * BEAT),
    strokes: places.map((p) => {
      const { band, velocity } = hits.get(p)!;
      return { band, velocity, vels: { [band]: Math.round((127 * velocity) / loudest.get(band)!) } };
    }),
  };
}
const SILENT_BEAT = '............';
const beatsThen = (beat: string, silent: number) => [beat, ...new Array<string>(silent).fill(SILENT_BEAT)].join('|');

describe('notes on the middle of the triplet are not off-beats of their own when the off-beats sit at two thirds', () => {
  test.each<[string, Lines, number]>([
    ['a shuffle', { high: 'X.......X...' }, 200 / 3],
    // Read within pairs of sixteenths, the ghosts sit at 2/3 of theirs and the off-beats at 1/3: 50.
    ['a shuffle with a snare ghost on every triplet middle', { high: 'X.......X...', mid: '....g.......' }, 200 / 3],
    // Within pairs: eight ghosts at 2/3, sixteen off-beats at 1/3: (8 × 2/3 + 16 × 1/3) / 24 = 44.4.
    ['a shuffle with a ghost on every other beat', { high: 'X.......X...', mid: beatsThen('....g.......', 1) }, 200 / 3],
    ['a shuffle with a loud snare on the middle of every other beat', { high: 'X.......X...', mid: beatsThen('....X.......', 1) }, 200 / 3],
    // Two ghosts among 34 hits make no sixteenth feel; within the beat: (2 × 1/3 + 16 × 2/3) / 18 = 63.0.
    ['a shuffle with a ghost on two beats of sixteen', { high: 'X.......X...', mid: beatsThen('....g.......', 7) }, 200 / 3],
    // The ghosts (60) are louder than the hi-hat (40) but soft beside the snare's backbeat (100).
    [
      'a shuffle whose snare ghosts are louder than its hi-hat',
      { low: 'X...........|............', mid: '....o.......|X...o.......', high: 'x.......g...' },
      200 / 3,
    ],
    // Ride on every beat and on the last triplet of beats 2 and 4, snare ghosts on 1 and 3: within
    // pairs, eight ghosts at 2/3 and eight skip notes at 1/3: 50.
    ['a jazz ride with snare ghosts comping', { high: 'X...........|X.......x...', mid: '....g.......|............' }, 200 / 3],
    ['triplets played evenly', { high: 'X...X...X...' }, 50],
    ['triplets with the middle a little softer', { high: 'X...x...X...' }, 50],
    ['triplets shared between snare and hi-hat', { high: 'X.......X...', mid: '....X.......' }, 50],
    ['sixteenths swung to two thirds', { high: 'X...x.X...x.' }, 200 / 3],
    ['sixteenths swung to two thirds, snare ghosts on the "e" and the "a"', { high: 'X.....X.....', mid: '....g.....g.' }, 200 / 3],
    ['straight eighths with snare ghosts on the "e"', { high: 'X.....X.....', mid: '...g........' }, 50],
    ['straight eighths with snare ghosts on the "a"', { high: 'X.....X.....', mid: '.........g..' }, 50],
    ['straight sixteenths', { high: 'X..x..X..x..' }, 50],
  ])('%s', (_name, lines, expected) => {
    const { times, strokes } = play(lines);
    expect(swingPercent(times, PHASE, BPM, strokes)).toBeCloseTo(expected, 1);
  });
});

describe('swing through the whole analysis, on the default sixteenth grid', () => {
  test.each<[string, number[], number[], number]>([
    ['swung eighths at 60 %', eighths(0.6), [], 60],
    ['sixteenths swung to 60 %', sixteenths(0.6), [], 60],
    ['sixteenths swung to two thirds', sixteenths(2 / 3), [], 66.7],
    ['a shuffle with a snare ghost on every triplet middle', eighths(2 / 3), [1 / 3], 66.7],
  ])('%s at 97.3 BPM read within 2 points', (_name, hats, ghosts, expected) => {
    const a = fitGrid(makeAudioBuffer([hatGroove(97.3, hats, ghosts)], FS), 97.3, 4, { kit: 'full' });
    expect(Math.abs(a.swingPct - expected)).toBeLessThanOrEqual(2);
  });
});
