import { describe, expect, test } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { fitGrid } from '../../src/engine/grid';
import { heardTwice, type Heard } from '../../src/engine/heardTwice';
import { swingPercent, type Stroke } from '../../src/engine/swing';
import type { VoiceId } from '../../src/engine/types';
import { grooveHits, playedStrokes, renderGroove, sessionKick, type Groove, type Playing } from './grooveLines';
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
    // A tom's ring heard again late in three beats: kept, (16 × 0.6 + 3 × 0.69) / 19 = 61.4.
    ['eighths swung to 60 % with three stray hits at 0.69 of the beat', bars(eighths(0.6), [2.69, 7.69, 13.69]), 60],
    // A fill whose toms ring on, heard again at 0.71 of four pairs: kept, within the pairs
    // (32 × 0.5 + 4 × 0.71) / 36 = 52.3.
    ['straight sixteenths with four stray hits in their last bar', bars(sixteenths(0.5), [12.355, 13.355, 14.855, 15.355]), 50],
    // Beside each off-beat sixteenth a note 0.24 of a pair later, a thirty-second early: kept as
    // a swung one, within the pairs (32 × 0.5 + 32 × 0.74) / 64 = 62.
    ['a note a thirty-second after every off-beat sixteenth', bars([0, 0.25, 0.37, 0.5, 0.75, 0.87]), 50],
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
  ['straight eighths, the kick on 1, 3 and the "and" of 3', { lines: { hat: 'Xx', kick: 'X.|..|Xx|..', snare: '..|X.|..|X.' } }, 50],
  ['a rock groove, the kick on 1, the "and" of 2, 3 and the "and" of 3', { lines: { hat: 'Xx', kick: 'X.|.x|Xx|..', snare: '..|X.|..|X.' } }, 50],
  ['four on the floor, hats on the "e", the "and" and the "a"', { lines: { hat: '.xxx', kick: 'X...', snare: '....|X...' } }, 50],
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

  // Every beat and "and" early or late by turns, none on the line, and the off-beats where they
  // were written: the middle of the starts is no single one of them, and the latest of them lies
  // as far from the earliest as a hand's unevenness reaches, not laid back.
  const GOLDEN = (Math.sqrt(5) - 1) / 2;
  const unevenness: [string, (turn: number) => number][] = [
    ['5 ms', () => 0.005],
    ['7 ms', () => 0.007],
    ['3 to 8 ms', (turn) => 0.003 + 0.005 * ((Math.floor(turn / 2) * GOLDEN) % 1)],
  ];
  test.each(laidBack.flatMap(([name, groove, expected]) => unevenness.map(([by, ms]) => [name, by, ms, groove, expected] as const)))(
    '%s, its starts played %s early and late by turns',
    (_name, _by, ms, groove, expected) => {
      const { times, strokes } = grooveHits(groove, { bpm: BPM, startSec: PHASE });
      let turn = 0;
      const played = times.map((t) => {
        const inPair = ((((t - PHASE) / (BEAT / 2)) % 1) + 1) % 1;
        if (inPair >= 0.01 && inPair <= 0.99) return t;
        const off = (turn % 2 === 0 ? -1 : 1) * ms(turn);
        turn++;
        return t + off;
      });
      expect(Math.abs(swingPercent(played, PHASE, BPM, strokes) - expected)).toBeLessThanOrEqual(0.5);
    },
  );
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

// Where detection hears a kick again on the built-in session kit (in the feel bench's straight
// loops): 41 to 109 ms after the hit it follows (half of them by 56 ms), now and then up to
// 150 ms; softer overall, at 0.68 to 1.03 of that hit's velocity (0.85 for half of them), and as
// loud for the kick or louder. After a kick on the "and", 135 ms at 137.5 BPM is 0.62 of a pair
// of sixteenths, 109 ms at 171 BPM 0.64 and 150 ms at 120 BPM 0.6: where a swung "a" would be.
const STRAIGHT = GROOVES.filter(([, , expected]) => expected === 50);
const HEARD_AGAIN: [bpm: number, afterMs: number][] = [
  [93, 56],
  [120, 76],
  [171, 45],
  [137.5, 135],
  [171, 109],
  [120, 150],
];

describe('a kick heard again after each of its strokes is not read as a swung note', () => {
  const cases = STRAIGHT.flatMap(([name, groove]) =>
    HEARD_AGAIN.flatMap(([bpm, afterMs]) => [0.85, 0.55].flatMap((share) => [0, 8].map((humanMs) => [name, bpm, afterMs, share, humanMs, groove] as const))),
  );
  test.each(cases)('%s at %d BPM, heard again %d ms later at %d of its velocity, humanised by %d ms', (_name, bpm, afterMs, share, humanMs, groove) => {
    const { times, strokes } = grooveHits(groove, { bpm, startSec: PHASE, humanMs, kickHeardAgain: { afterMs, share } });
    expect(Math.abs(swingPercent(times, PHASE, bpm, strokes) - 50)).toBeLessThanOrEqual(0.5);
  });
});

describe("straight grooves on the session kit's kick, which detection hears twice, read straight through the whole analysis", () => {
  const kick = sessionKick();
  const played = (groove: Groove, playing: Playing) => fitGrid(makeAudioBuffer([renderGroove(groove, playing, { kick })], FS), playing.bpm, 4, { kit: 'full' });

  test.each(STRAIGHT)('%s at 120 BPM: detection hears hits where nothing was played', (_name, groove) => {
    const playing = { bpm: 120 };
    const strokes = playedStrokes(groove, playing);
    const unplayed = played(groove, playing).onsets.filter((o) => strokes.every((s) => Math.abs(s.time - o.time) > 0.025));
    expect(unplayed.length).toBeGreaterThan(0);
  });

  // Machine-tight, within half a point; humanised by 8 ms, within a point and a half.
  const playings: [humanMs: number, points: number][] = [
    [0, 0.5],
    [8, 1.5],
  ];
  const cases = STRAIGHT.flatMap(([name, groove]) => [93, 97.3, 120, 137.5, 171].flatMap((bpm) => playings.map(([humanMs, points]) => [name, bpm, humanMs, points, groove] as const)));
  test.each(cases)('%s at %d BPM, humanised by %d ms, reads within %d points of 50', (_name, bpm, humanMs, points, groove) => {
    expect(Math.abs(played(groove, { bpm, humanMs }).swingPct - 50)).toBeLessThanOrEqual(points);
  });
});

describe('a kick or a tom is heard twice within a ring after a louder hit that carries it', () => {
  const hit = (band: VoiceId, velocity: number, more: Partial<Heard> = {}): Heard => ({ band, velocity, vels: { [band]: velocity }, ...more });
  const scores = (kick: number) => ({ scores: { kick, snare: 0, hat: 1 } });
  test.each<[string, number, Heard, Heard, boolean]>([
    ['a kick 56 ms after a louder kick', 0.056, hit('low', 110), hit('low', 105, { vels: { low: 127 } }), true],
    ['a kick 56 ms after a louder hit of kick and hi-hat', 0.056, hit('high', 110, { vels: { high: 127, low: 100 } }), hit('low', 105), true],
    ['a kick 190 ms after a louder hi-hat hit whose sound holds a kick', 0.19, hit('high', 110, scores(0.7)), hit('low', 105), true],
    ['a floor tom 50 ms after a louder one', 0.05, hit('ftom', 110), hit('ftom', 105), true],
    ['a kick 150 ms after a louder hi-hat hit that holds no kick', 0.15, hit('high', 110, scores(0.2)), hit('low', 105), false],
    ['a kick 56 ms after a louder snare', 0.056, hit('mid', 110), hit('low', 105), false],
    ['a kick as loud as the kick 56 ms before', 0.056, hit('low', 90), hit('low', 90), false],
    ['a kick 250 ms after a kick twice as loud', 0.25, hit('low', 120), hit('low', 60), false],
    ['a snare 56 ms after a louder snare', 0.056, hit('mid', 110), hit('mid', 60), false],
    ['a kick the user added 56 ms after a louder kick', 0.056, hit('low', 110), hit('low', 90, { origin: 'added' }), false],
  ])('%s', (_name, afterSec, first, second, twice) => {
    expect(heardTwice([1, 1 + afterSec], [first, second])).toEqual([false, twice]);
  });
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
