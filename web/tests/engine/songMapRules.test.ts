import { describe, expect, test } from 'vitest';
import {
  activeCells,
  emptyPattern,
  findDownbeat,
  findFills,
  patternSimilarity,
  pickTempoCandidate,
  refineTempo,
  sectionBoundaries,
  snapBarLines,
  songStructure,
  tempoCandidates,
  type BarPattern,
  type VoiceClass,
} from '../../src/engine/songMap';
import type { GridOnset, VoiceId } from '../../src/engine/types';

// A bar written as one line of 16 steps per class: 'x' is played at full velocity.
type Rows = Partial<Record<VoiceClass, string>>;
function bar(rows: Rows): BarPattern {
  const p = emptyPattern();
  for (const c of Object.keys(rows) as VoiceClass[]) {
    [...rows[c]!].forEach((ch, s) => {
      if (ch === 'x') p[c][s] = 1;
    });
  }
  return p;
}
function times<T>(n: number, x: T): T[] {
  return new Array(n).fill(x);
}

const A = bar({ kick: 'x.......x.......', snare: '....x.......x...', hat: 'x.x.x.x.x.x.x.x.' });
// Shares only the backbeat and the quarter hats with A: similarity 0.35.
const B = bar({ kick: '...x..x....x....', snare: '....x.......x...', hat: 'x...x...x...x...' });
const TOM_FILL = bar({ kick: 'x...............', snare: '....x...........', hat: 'x.x.x.x.........', tom: '........x.x.x.x.' });
const SNARE_ROLL = bar({ kick: 'x.......x.......', snare: '....x...x.x.xxxx', hat: 'x.x.x.x.........' });
const PLAIN_VARIATION = bar({ kick: 'x...............', snare: '....x...........', hat: 'x.x.x.x.........' });
const SILENT = emptyPattern();

describe('pattern similarity', () => {
  test.each([
    ['a bar against itself', A, A, 1],
    ['two empty bars', SILENT, SILENT, 1],
    ['a bar against an empty one', A, SILENT, 0],
    // overlap: snare 2 + 4 quarter hats x 0.4; union: 5 kicks + 2 snares + 8 hats x 0.4
    ['bars sharing the backbeat and quarter hats', A, B, 3.6 / 10.2],
    // only the hats overlap, and hats weigh 0.4
    ['kick-free hats against the full groove', bar({ hat: 'x.x.x.x.x.x.x.x.' }), A, 3.2 / 7.2],
    ['cells at or below 0.12 count as silent', bar({ kick: 'x' }), { ...emptyPattern(), kick: [0.12, ...times(15, 0)] }, 0],
  ])('%s', (_name, a, b, expected) => {
    expect(patternSimilarity(a, b)).toBeCloseTo(expected, 10);
    expect(patternSimilarity(b, a)).toBeCloseTo(expected, 10);
  });

  test('active cells are counted over all classes within the step range', () => {
    expect(activeCells(A)).toBe(12);
    expect(activeCells(A, 8, 16)).toBe(6);
    expect(activeCells(SNARE_ROLL, 8, 16)).toBe(7);
  });
});

describe('tempo candidates', () => {
  test.each([
    [100, [100, 200]], // 50 is below 55
    [120, [120, 60]], // 240 is above 200
    [110, [110, 55, 220].filter((t) => t <= 200)],
    [90, [90, 180]],
  ])('%d BPM is tried as %j', (bpm, expected) => {
    expect(tempoCandidates(bpm)).toEqual(expected);
  });

  test.each([
    ['a rival 4 % better is not taken', [10, 10.4], 0],
    ['a rival 6 % better is taken', [10, 10.6], 1],
    ['the third must beat the kept second', [10, 10.6, 11], 1],
    ['the third can beat the kept second', [10, 10.6, 11.2], 2],
  ])('%s', (_name, scores, expected) => {
    expect(pickTempoCandidate(scores)).toBe(expected);
  });
});

function gridHit(gridIndex: number, voices: VoiceId[], band: VoiceId = voices[0] ?? 'high'): Pick<GridOnset, 'gridIndex' | 'voices' | 'band'> {
  return { gridIndex, voices, band };
}

describe('downbeat', () => {
  // Two bars of kick on 1 and on the and of 3, snare on 2 and 4, shifted by `shift` sixteenths.
  // (A kick on 3 as well would make the one and the three indistinguishable.)
  const rock = (shift: number) =>
    [0, 16].flatMap((b) => [
      gridHit(b + shift, ['low', 'high']),
      gridHit(b + shift + 4, ['mid']),
      gridHit(b + shift + 10, ['low']),
      gridHit(b + shift + 12, ['mid', 'high']),
    ]);

  test.each([
    ['a groove that starts on its one', rock(0), 0],
    ['a groove that starts three sixteenths late', rock(3), 3],
    ['a groove after a pickup of twelve steps', rock(12), 12],
    ['no hits', [], 0],
    // kick on step 0 scores 2 at offset 0; the crash on step 4 scores 2 at offset 4: the earlier wins
    ['a tie keeps the earliest offset', [gridHit(0, ['low']), gridHit(4, ['crash'])], 0],
    ['a hit without voices counts as its band', [gridHit(5, [], 'low')], 5],
    // kicks on 0 and 8 alone tie offsets 0 and 8; the snare on step 0 tips it to 8
    ['kicks alone tie the one and the three', [gridHit(0, ['low']), gridHit(8, ['low'])], 0],
    ['a snare on the one counts against it', [gridHit(0, ['low', 'mid']), gridHit(8, ['low'])], 8],
  ])('%s', (_name, onsets, expected) => {
    const result = findDownbeat({ onsets: onsets as GridOnset[] });
    expect(result.offset).toBe(expected);
    expect(Number.isFinite(result.score)).toBe(true);
  });

  test('the score sums the rule weights', () => {
    // kick on 0 (2) + kick on 8 (0.75) + snares on 4 and 12 (1.5 each) + crash on 0 (2)
    const hits = [gridHit(0, ['low', 'crash']), gridHit(4, ['mid']), gridHit(8, ['low']), gridHit(12, ['mid'])];
    expect(findDownbeat({ onsets: hits as GridOnset[] }).score).toBeCloseTo(7.75, 10);
  });
});

describe('tempo refinement', () => {
  const sixteenths = (bpm: number, n: number) =>
    Array.from({ length: n }, (_, k) => ({ time: 0.1 + (k * 60) / bpm / 4, velocity: 100 }));

  test('fewer than 16 hits keep the tempo', () => {
    expect(refineTempo(sixteenths(120.5, 15), 120)).toBe(120);
  });

  test.each([
    [120.5, 120],
    [99.3, 100],
    [140, 140],
  ])('hits at %d BPM given as %d are pulled onto their own tempo', (real, given) => {
    const refined = refineTempo(sixteenths(real, 64), given);
    // candidates lie 0.025 % apart
    expect(Math.abs(refined - real)).toBeLessThanOrEqual(given * 0.000125 + 1e-9);
  });

  test('a tempo more than 1 % away cannot be reached', () => {
    const refined = refineTempo(sixteenths(130, 64), 120);
    expect(refined).toBeGreaterThanOrEqual(120 * 0.99 - 1e-9);
    expect(refined).toBeLessThanOrEqual(120 * 1.01 + 1e-9);
  });
});

describe('bar lines', () => {
  test.each([
    ['a hit 50 ms away pulls the line onto it', [2.05], 2.05],
    ['a hit 50 ms early pulls it too', [1.95], 1.95],
    ['the nearest hit 70 ms away leaves it nominal', [2.07, 1.93], 2],
    ['the nearer of two hits wins', [1.97, 2.02], 2.02],
    ['the earlier of two equally near hits wins', [1.96, 2.04], 1.96],
  ])('%s', (_name, hits, expected) => {
    const lines = snapBarLines(hits, 0, 2, 2);
    expect(lines).toHaveLength(3);
    expect(lines[1]).toBeCloseTo(expected, 12);
  });
});

describe('fills', () => {
  const fillBars = (bars: BarPattern[]) =>
    findFills(bars)
      .map((f, k) => (f ? k : -1))
      .filter((k) => k >= 0);

  test.each([
    ['a tom bar ending a four-bar phrase', [...times(7, A), TOM_FILL, ...times(4, A)], [7]],
    ['a snare roll ending a four-bar phrase', [...times(3, A), SNARE_ROLL, ...times(4, A)], [3]],
    ['a bar busier in its second half', [...times(3, A), bar({ kick: 'x.......', hat: 'x.......xxxxxxxx' }), ...times(4, A)], [3]],
    ['the first bar is never a fill', [TOM_FILL, ...times(7, A)], []],
    ['a bar with fewer than three context bars is no fill', [A, A, TOM_FILL, ...times(5, A)], []],
    ['a fill-like bar inside a phrase with the groove going on', [...times(5, A), TOM_FILL, ...times(6, A)], []],
    ['a fill-like bar inside a phrase before a change of groove', [...times(5, A), TOM_FILL, ...times(6, B)], [5]],
    ['the last bar of the song', [...times(6, A), TOM_FILL], [6]],
    ['a bar that does not look like a fill', [...times(7, A), PLAIN_VARIATION, ...times(4, A)], []],
    ['a new pattern that repeats afterwards is no fill', [...times(7, A), ...times(4, TOM_FILL)], []],
    ['a silent bar is no fill', [...times(7, A), SILENT, ...times(4, A)], []],
    ['a fill is left out of the context of a later fill', [...times(3, A), TOM_FILL, ...times(3, A), SNARE_ROLL, A], [3, 7]],
  ])('%s', (_name, bars, expected) => {
    expect(fillBars(bars)).toEqual(expected);
  });
});

describe('section boundaries', () => {
  test.each([
    ['one groove throughout', times(16, A), [0, 16]],
    ['a change of groove', [...times(8, A), ...times(8, B)], [0, 8, 16]],
    ['a fill before the change starts the new section after it', [...times(7, A), TOM_FILL, ...times(8, B)], [0, 8, 16]],
    ['a short intro', [...times(2, bar({ hat: 'x.x.x.x.x.x.x.x.' })), ...times(8, A)], [0, 2, 10]],
    ['a break of silence', [...times(8, A), ...times(4, SILENT), ...times(8, A)], [0, 8, 12, 20]],
    ['one bar', [A], [0, 1]],
    ['nothing but silence', times(12, SILENT), [0, 12]],
  ])('%s', (_name, bars, expected) => {
    expect(sectionBoundaries(bars)).toEqual(expected);
  });
});

describe('grouping and naming', () => {
  // Seven grooves that share no kick or snare step.
  const distinct = Array.from({ length: 7 }, (_, i) => {
    const p = emptyPattern();
    p.kick[i] = p.kick[i + 8] = 1;
    p.snare[(i + 4) % 16] = p.snare[(i + 12) % 16] = 1;
    return p;
  });

  test('a groove that comes back is one groove with two sections', () => {
    const map = songStructure([...times(8, A), ...times(8, B), ...times(8, A)]);
    expect(map.grooves.map((g) => [g.id, g.sections, g.totalBars, g.loopBars, g.plays])).toEqual([
      ['A', [{ startBar: 0, bars: 8 }, { startBar: 16, bars: 8 }], 16, 8, 2],
      ['B', [{ startBar: 8, bars: 8 }], 8, 8, 1],
    ]);
    expect(map.grooves[0].pattern).toEqual(A);
    expect(map.segments).toEqual([
      { kind: 'groove', id: 'A', startBar: 0, bars: 8 },
      { kind: 'groove', id: 'B', startBar: 8, bars: 8 },
      { kind: 'groove', id: 'A', startBar: 16, bars: 8 },
    ]);
    expect(map.others).toEqual([]);
  });

  test('fills become one-bar segments inside their section', () => {
    const map = songStructure([...times(7, A), TOM_FILL, ...times(7, B), SNARE_ROLL]);
    expect(map.fills.map((f) => f.bar)).toEqual([7, 15]);
    expect(map.fills[0].pattern).toEqual(TOM_FILL);
    expect(map.segments).toEqual([
      { kind: 'groove', id: 'A', startBar: 0, bars: 7 },
      { kind: 'fill', id: 'fill', startBar: 7, bars: 1 },
      { kind: 'groove', id: 'B', startBar: 8, bars: 7 },
      { kind: 'fill', id: 'fill', startBar: 15, bars: 1 },
    ]);
    // fills inside a groove's sections count towards its bars
    expect(map.grooves.map((g) => g.totalBars)).toEqual([8, 8]);
  });

  test.each([
    [
      'a short intro is an other, and the first groove is still A',
      [...times(2, bar({ hat: 'x.x.x.x.x.x.x.x.' })), ...times(8, A)],
      ['A'],
      [{ id: 'o0', label: 'Intro', startBar: 0, bars: 2 }],
    ],
    [
      'silence in the middle is a break, never a groove',
      [...times(8, A), ...times(4, SILENT), ...times(8, A)],
      ['A'],
      [{ id: 'o0', label: 'Break', startBar: 8, bars: 4 }],
    ],
    ['grooves covering fewer than 4 bars are not named', times(3, A), [], [{ id: 'o0', label: 'Intro', startBar: 0, bars: 3 }]],
    [
      'a seventh groove is not named and is labelled by its place',
      distinct.flatMap((p) => times(4, p)),
      ['A', 'B', 'C', 'D', 'E', 'F'],
      [{ id: 'o0', label: 'Outro', startBar: 24, bars: 4 }],
    ],
    [
      'a seventh groove in the middle is an other',
      [...distinct.flatMap((p) => times(4, p)), ...times(4, distinct[0])],
      ['A', 'B', 'C', 'D', 'E', 'F'],
      [{ id: 'o0', label: 'Other', startBar: 24, bars: 4 }],
    ],
    ['an all-silent song is one break', times(8, SILENT), [], [{ id: 'o0', label: 'Break', startBar: 0, bars: 8 }]],
  ])('%s', (_name, bars, grooveIds, others) => {
    const map = songStructure(bars);
    expect(map.grooves.map((g) => g.id)).toEqual(grooveIds);
    expect(map.others).toEqual(others);
    // the segments tile the song without gaps
    let next = 0;
    for (const s of map.segments) {
      expect(s.startBar).toBe(next);
      next += s.bars;
    }
    expect(next).toBe(bars.length);
  });

  test.each([
    [[8], 8, 1],
    [[6, 6], 4, 3],
    [[3, 3], 2, 3],
    [[3, 4, 5], 4, 3],
    [[5, 16, 16], 8, 5],
  ])('sections of %j bars loop in %d-bar lengths, played %d times', (lengths, loopBars, plays) => {
    // alternate the groove with silent breaks so that each run is its own section
    const bars: BarPattern[] = [];
    for (const n of lengths) bars.push(...times(n, A), ...times(4, SILENT));
    const map = songStructure(bars);
    expect(map.grooves).toHaveLength(1);
    expect(map.grooves[0].sections.map((x) => x.bars)).toEqual(lengths);
    expect(map.grooves[0].loopBars).toBe(loopBars);
    expect(map.grooves[0].plays).toBe(plays);
  });
});
