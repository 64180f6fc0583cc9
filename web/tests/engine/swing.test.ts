import { describe, expect, test } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { fitGrid } from '../../src/engine/grid';
import { swingPercent, type Stroke } from '../../src/engine/swing';
import type { VoiceId } from '../../src/engine/types';
import { grooveHits, renderGroove, type Groove, type Playing } from './grooveLines';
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

// Grooves written on sixteenths (four characters to the beat, the "e" and the "a" at the
// groove's swing of their pair), on eighths (two, the "and" at the swing of the beat) or on
// twelfths of the beat (triplets and shuffles), with the swing they were written with.
const GROOVES: [string, Groove, number][] = [
  [
    'straight eighths with snare ghosts on the "e" and the "a"',
    { lines: { hat: 'X.x.', kick: 'X...|....|..X.|....', snare: '.g..|X..g|.g..|X...' } },
    50,
  ],
  ['straight sixteenths with snare ghosts', { lines: { hat: 'Xxxx', kick: 'X...|....|..X.|....', snare: '...g|X...|.g..|X...' } }, 50],
  ['eighths swung to 60 %', { swing: 0.6, lines: { hat: 'Xx', kick: 'X.|..|X.|..', snare: '..|X.|..|X.' } }, 60],
  ['sixteenths swung to 60 %', { swing: 0.6, lines: { hat: 'Xxxx', kick: 'X...|....|..X.|....', snare: '....|X...|....|X...' } }, 60],
  ['sixteenths swung to two thirds', { swing: 2 / 3, lines: { hat: 'Xxxx', kick: 'X...|....|..X.|....', snare: '....|X...|....|X...' } }, 200 / 3],
  ['a shuffle', { lines: { hat: 'X.......x...', kick: 'X...........|............', snare: '............|X...........' } }, 200 / 3],
  [
    'a shuffle with snare ghosts on the triplet middles',
    { lines: { hat: 'X.......x...', kick: 'X...........|............', snare: '....g.......|X...g.......' } },
    200 / 3,
  ],
  // The ride's skip note falls on the triplet's last note of beats 2 and 4, the hi-hat closes
  // on 2 and 4, the bass drum feathers every beat and the snare comps on the middle of beats 1
  // and 3, softly.
  [
    'a jazz ride',
    { lines: { ride: 'X...........|X.......x...', hat: '............|X...........', kick: 'o...........', snare: '....g.......|............' } },
    200 / 3,
  ],
  // Sixteenths swung to two thirds on the hats, the backbeat on the third beat and a ghost on the
  // middle of every pair's triplet (a sixth of the beat, and two thirds): within the beat the
  // "e"s at a third, the "and"s and the ghosts at two thirds average to 50, and within the pairs
  // the ghosts at a third and the hats' "e" and "a" at two thirds to 50 as well.
  [
    'a half-time shuffle',
    {
      lines: {
        hat: 'X...x.X...x.',
        kick: 'X.........x.|............|............|......X.....',
        snare: '..g.....g...|..g.....g...|X.g.....g...|..g.....g...',
      },
    },
    200 / 3,
  ],
  // No "e" at all: within the beat only the straight "and" is an off-beat (50).
  ['a two-step swung to 58 %', { swing: 0.58, lines: { hat: '..xx', kick: 'X...|....|..X.|....', snare: '....|X...|....|X...' } }, 58],
  // A side stick on the "e" of every other bar: two "e"s among 38 hits, too few to tell
  // sixteenths; within the beat, only the "and"s are off-beats (50).
  [
    'a garage two-step swung to 58 %',
    {
      swing: 0.58,
      lines: {
        hat: '..x.|..xx|..x.|..xx',
        kick: 'X...|...x|..X.|....',
        snare: '....|X...|....|X...',
        stick: '....|....|....|.g..|....|....|....|....',
      },
    },
    58,
  ],
  // The kick's double a third of a pair after the "and" of 3 (a drum heard twice) is fewer than
  // the swung "a"s: kept, it would read 53.1.
  [
    'a two-step whose kick is heard twice',
    { swing: 0.58, lines: { hat: '..xx', kick: 'X...|....|......X.X...|....', snare: '....|X...|....|X...' } },
    58,
  ],
  // No "and" at all: the hats keep quarter notes, the kick and the side stick play the "a"s.
  // Within the beat nothing lies between the off-beat bounds (50).
  ['a groove swung to 58 % on its "a"s alone', { swing: 0.58, lines: { hat: 'X...', kick: 'X...|...x|....|...x', snare: '....|X...|...g|X...' } }, 58],
  // Within the beat the "e"s at 0.36 and the straight "and"s average to 43; within the pairs the
  // "e" and the "a" sit at 0.72.
  ['sixteenths swung hard, to 72 %', { swing: 0.72, lines: { hat: 'Xxxx', kick: 'X...|....|..X.|....', snare: '....|X...|....|X...' } }, 72],
  // One "e" in four beats among eleven hits is too few to tell sixteenths from within the beat,
  // where it and the "and"s average to 46.2; the "a"s of the kick and the side stick tell them.
  [
    'a hip-hop groove swung to 62 % in its kick and side-stick ghosts',
    { swing: 0.62, lines: { hat: 'x.x.', kick: 'X..x|....|..X.|....', snare: '....|X...|....|X...', stick: '....|...g|....|.g..' } },
    62,
  ],
];

describe('swing is read at the level where the groove swings, from the notes that show it', () => {
  test.each(GROOVES)('%s', (_name, groove, expected) => {
    const { times, strokes } = grooveHits(groove, { bpm: BPM, startSec: PHASE });
    expect(swingPercent(times, PHASE, BPM, strokes)).toBeCloseTo(expected, 1);
  });
});

// A loud backbeat played behind kick and hats can pull the grid after it, by up to its own lag;
// the off-beats keep their place from the beats as the groove plays them.
describe('swing is read from the beats as played, whatever the backbeat pulls the grid to', () => {
  const LATE_MS = 18;
  const laidBack = GROOVES.filter(([name]) => /two-step|hip-hop|sixteenths swung|eighths swung|a shuffle$/.test(name));
  test.each(laidBack.flatMap(([name, groove, expected]) => [0, 9, LATE_MS].map((pullMs) => [name, pullMs, groove, expected] as const)))(
    '%s, the backbeat 18 ms late, the grid %d ms late',
    (_name, pullMs, groove, expected) => {
      const { times, strokes } = grooveHits(groove, { bpm: BPM, startSec: PHASE, lateBackbeatMs: LATE_MS });
      expect(swingPercent(times, PHASE + pullMs / 1000, BPM, strokes)).toBeCloseTo(expected, 1);
    },
  );

  // Every beat and "and" 5 ms early or late by turns, none on the line, and the off-beats where
  // they were written: the middle of the starts is no single one of them.
  test.each(laidBack)('%s, its starts played early and late by turns', (_name, groove, expected) => {
    const { times, strokes } = grooveHits(groove, { bpm: BPM, startSec: PHASE });
    let turn = 0;
    const played = times.map((t) => {
      const inPair = (((t - PHASE) / (BEAT / 2)) % 1 + 1) % 1;
      return inPair < 0.01 || inPair > 0.99 ? t + (turn++ % 2 === 0 ? -0.005 : 0.005) : t;
    });
    expect(Math.abs(swingPercent(played, PHASE, BPM, strokes) - expected)).toBeLessThanOrEqual(0.5);
  });
});

// Up to 8 ms either way is up to a twentieth of a pair of sixteenths at 171 BPM; where the
// beats are played, taken from the beats themselves, is off by a little.
describe('humanised, the backbeat laid back, every groove reads within a point and a half of its swing', () => {
  test.each(GROOVES.flatMap(([name, groove, expected]) => [86, 120, 171].map((bpm) => [name, bpm, groove, expected] as const)))(
    '%s at %d BPM',
    (_name, bpm, groove, expected) => {
      const { times, strokes } = grooveHits(groove, { bpm, startSec: PHASE, humanMs: 8, lateBackbeatMs: 18 });
      expect(Math.abs(swingPercent(times, PHASE, bpm, strokes) - expected)).toBeLessThanOrEqual(1.5);
    },
  );
});

describe('ghosts in a shuffle are left out however late they drag', () => {
  // The softest ghosts drag 30 ms behind, past the middle of their pair's triplet towards its
  // half; the others stay on it. Kept, the dragged ones would read 59.6.
  test('a half-time shuffle whose softest ghosts drag', () => {
    const groove: Groove = {
      lines: {
        hat: 'X...x.X...x.',
        kick: 'X.........x.|............|............|......X.....',
        snare: '..g.....o...|..g.....o...|X.g.....o...|..g.....o...',
      },
    };
    const { times, strokes } = grooveHits(groove, { bpm: BPM, startSec: PHASE, lateGhostMs: 30 });
    expect(swingPercent(times, PHASE, BPM, strokes)).toBeCloseTo(200 / 3, 1);
  });
});

describe('swing of played grooves through the whole analysis', () => {
  const playings: [string, Playing][] = [
    ['machine-tight at 97.3 BPM', { bpm: 97.3 }],
    ['humanised at 137.5 BPM, the backbeat 18 ms late', { bpm: 137.5, humanMs: 8, lateBackbeatMs: 18 }],
  ];
  test.each(GROOVES.flatMap(([name, groove, expected]) => playings.map(([how, playing]) => [name, how, groove, playing, expected] as const)))(
    '%s, %s, reads within 2 points',
    (_name, _how, groove, playing, expected) => {
      const a = fitGrid(makeAudioBuffer([renderGroove(groove, playing)], FS), playing.bpm, 4, { kit: 'full' });
      expect(Math.abs(a.swingPct - expected)).toBeLessThanOrEqual(2);
    },
  );
});
