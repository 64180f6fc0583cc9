// A 96-bar song map written by hand: an intro, grooves A and B in several places and two fills.
// Bars are 2.25 s long from 0 s, so bar 8 starts at 0:18 and bar 31 at 69.75 s (1:10).
import { emptyPattern, type BarPattern, type SongMap } from '../../src/engine/songMap';

export const BAR_SEC = 2.25;

export function pattern(rows: Partial<Record<keyof BarPattern, string>>): BarPattern {
  const p = emptyPattern();
  for (const [cls, row] of Object.entries(rows) as [keyof BarPattern, string][]) {
    [...row].forEach((ch, s) => (p[cls][s] = ch === 'x' ? 0.8 : 0));
  }
  return p;
}

export function songMap(over: Partial<SongMap> = {}): SongMap {
  return {
    bpm: 240 / BAR_SEC,
    barSec: BAR_SEC,
    downbeatSec: 0,
    barLines: Array.from({ length: 97 }, (_, u) => u * BAR_SEC),
    bars: 96,
    duration: 216.4,
    segments: [
      { kind: 'other', id: 'o0', startBar: 0, bars: 8 },
      { kind: 'groove', id: 'A', startBar: 8, bars: 8 },
      { kind: 'groove', id: 'B', startBar: 16, bars: 15 },
      { kind: 'fill', id: 'fill', startBar: 31, bars: 1 },
      { kind: 'groove', id: 'A', startBar: 32, bars: 32 },
      { kind: 'fill', id: 'fill', startBar: 64, bars: 1 },
      { kind: 'groove', id: 'B', startBar: 65, bars: 2 },
      { kind: 'groove', id: 'A', startBar: 67, bars: 29 },
    ],
    grooves: [
      {
        id: 'A',
        loopBars: 8,
        totalBars: 69,
        plays: 9,
        sections: [
          { startBar: 8, bars: 8 },
          { startBar: 32, bars: 32 },
          { startBar: 67, bars: 29 },
        ],
        pattern: pattern({ kick: 'x.......x.......', snare: '....x.......x...', hat: 'x.x.x.x.x.x.x.x.' }),
      },
      {
        id: 'B',
        loopBars: 4,
        totalBars: 17,
        plays: 4,
        sections: [
          { startBar: 16, bars: 15 },
          { startBar: 65, bars: 2 },
        ],
        pattern: pattern({ kick: 'x.....x.x.......', snare: '....x.......x...', hat: 'x...x...x...x...' }),
      },
    ],
    fills: [
      { bar: 31, pattern: pattern({ snare: '....x...x.x.xxxx', tom: '........xx......' }) },
      { bar: 64, pattern: pattern({ snare: '........xxxxxxxx' }) },
    ],
    others: [{ id: 'o0', label: 'Intro', startBar: 0, bars: 8 }],
    ...over,
  };
}
