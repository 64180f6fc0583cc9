import { describe, expect, test } from 'vitest';
import {
  barSpan,
  fillListening,
  fillsLine,
  formatMinSec,
  grooveListening,
  grooveOpening,
  grooveStats,
  heardAt,
  lengthChoices,
  minuteTicks,
  nextTake,
  partDetail,
  partName,
  patternRows,
  segmentInPart,
  segmentKey,
  segmentOpacity,
  segmentSelected,
  segmentTitle,
  selectionFor,
  songSummary,
  stripWeight,
} from '../../src/extract/songOverview';
import { emptyPattern, type SongGroove, type SongSegment } from '../../src/engine/songMap';
import type { SongPart } from '../../src/extract/parts';
import { grooveColor } from '../../src/ui/extract/songColors';
import { pattern, songMap } from './songFixture';

const map = songMap();
const [A, B] = map.grooves;
const seg = (kind: SongSegment['kind'], id: string, startBar: number, bars: number): SongSegment => ({ kind, id, startBar, bars });
const groove = (over: Partial<SongGroove>): SongGroove => ({ id: 'A', loopBars: 4, totalBars: 8, plays: 2, sections: [], pattern: emptyPattern(), ...over });

describe('times and counts', () => {
  test.each([
    [75.4, '1:15'],
    [59.6, '1:00'],
    [59.4, '0:59'],
    [0.5, '0:01'],
    [3600, '60:00'],
    [-3, '0:00'],
    [NaN, '0:00'],
    [Infinity, '0:00'],
    [-Infinity, '0:00'],
  ])('%s s reads %s', (sec, text) => {
    expect(formatMinSec(sec)).toBe(text);
  });

  test.each([
    [{}, '3:36 · 96 bars. Found 2 grooves and 2 fills. Pick one to open it in the editor.'],
    [{ grooves: [A], fills: [map.fills[0]] }, '3:36 · 96 bars. Found 1 groove and 1 fill. Pick one to open it in the editor.'],
    [{ grooves: [] }, '3:36 · 96 bars. Found 0 grooves and 2 fills. Pick one to open it in the editor.'],
    [{ fills: [] }, '3:36 · 96 bars. Found 2 grooves. Pick one to open it in the editor.'],
    [{ duration: NaN, bars: 0 }, '0:00 · 0 bars. Found 2 grooves and 2 fills. Pick one to open it in the editor.'],
  ])('the summary of %j reads %s', (over, text) => {
    expect(songSummary(songMap(over))).toBe(text);
  });

  test.each([
    [8, 8, '9–16'],
    [31, 1, '32'],
    [0, 2, '1–2'],
  ])('bars from %d, %d long, read %s', (start, bars, text) => {
    expect(barSpan(start, bars)).toBe(text);
  });
});

describe('the song map strip', () => {
  test.each([
    [seg('groove', 'A', 8, 8), 'Groove A · bar 9–16 · 0:18'],
    [seg('fill', 'fill', 31, 1), 'Fill · bar 32 · 1:10'],
    [seg('other', 'o0', 0, 8), 'Intro · bar 1–8 · 0:00'],
    [seg('other', 'o9', 40, 2), 'Other · bar 41–42 · 1:30'],
  ])('%j is named %s', (s, text) => {
    expect(segmentTitle(s, map)).toBe(text);
  });

  test('a bar before the audio starts reads 0:00; a map with no bar lines places bars by the bar length', () => {
    const upbeat = songMap({ downbeatSec: -0.4, barLines: [] });
    expect(segmentTitle(seg('groove', 'A', 0, 4), upbeat)).toBe('Groove A · bar 1–4 · 0:00');
    expect(segmentTitle(seg('groove', 'A', 8, 4), upbeat)).toBe('Groove A · bar 9–12 · 0:18');
  });

  test.each([
    // selection, segment, selected, opacity
    ['A', seg('groove', 'A', 8, 8), true, 1],
    ['A', seg('groove', 'B', 16, 15), false, 0.3],
    ['A', seg('fill', 'fill', 31, 1), false, 0.55],
    ['fill:31', seg('fill', 'fill', 31, 1), true, 1],
    ['fill:31', seg('fill', 'fill', 64, 1), false, 0.55],
    ['fill:31', seg('groove', 'A', 8, 8), false, 0.3],
    ['o0', seg('other', 'o0', 0, 8), true, 1],
    ['fill', seg('fill', 'fill', 31, 1), false, 0.55],
    ['', seg('groove', '', 0, 8), false, 0.3],
  ])('with %s selected, %j is selected: %s', (selected, s, on, opacity) => {
    expect(segmentSelected(s, selected)).toBe(on);
    expect(segmentOpacity(s, on)).toBe(opacity);
  });

  test('clicking a fill selects that fill by its bar, anything else by its id', () => {
    expect(segmentKey(seg('fill', 'fill', 64, 1))).toBe('fill:64');
    expect(segmentKey(seg('groove', 'B', 65, 2))).toBe('B');
    expect(segmentKey(seg('other', 'o0', 0, 8))).toBe('o0');
  });

  test.each([
    [8, 8],
    [0, 0],
    [-2, 0],
    [NaN, 0],
    [Infinity, 0],
  ])('a segment of %s bars takes %s shares of the strip', (bars, weight) => {
    expect(stripWeight(bars)).toBe(weight);
  });

  test('the selection starts at the first groove, keeps what was picked on the same map and starts again on a new map', () => {
    const first = selectionFor(null, map);
    expect(first.selected).toBe('A');
    const picked = { map, selected: 'fill:64' };
    expect(selectionFor(picked, map)).toBe(picked);
    const next = songMap({ grooves: [B] });
    expect(selectionFor(picked, next)).toEqual({ map: next, selected: 'B' });
    expect(selectionFor(picked, songMap({ grooves: [] })).selected).toBe('');
  });
});

describe('the minute ruler', () => {
  test('one label per whole minute, placed along the bars, none past 97 % of the width', () => {
    // 96 bars of 2.5 s span 240 s: minutes fall at 0, 25, 50 and 75 %; 4:00 sits at 100 %
    const m = songMap({ barSec: 2.5, barLines: [], bars: 96, duration: 241 });
    expect(minuteTicks(m)).toEqual([
      { label: '0:00', pct: 0 },
      { label: '1:00', pct: 25 },
      { label: '2:00', pct: 50 },
      { label: '3:00', pct: 75 },
    ]);
  });

  test('a label that would stand before the first bar or just beyond 97 % is left out', () => {
    // bars span 61.2 s from 1 s: 0:00 is at -1.6 %, 1:00 at 96.4 %; from -0.2 s, 1:00 is at 98.4 %
    expect(minuteTicks(songMap({ barSec: 2.55, bars: 24, downbeatSec: 1, duration: 63 })).map((t) => t.label)).toEqual(['1:00']);
    expect(minuteTicks(songMap({ barSec: 2.55, bars: 24, downbeatSec: -0.2, duration: 63 })).map((t) => t.label)).toEqual(['0:00']);
  });

  test.each([
    ['zero bars', { bars: 0 }],
    ['a bar length that is not a number', { barSec: NaN }],
    ['an endless duration', { duration: Infinity }],
    ['a duration that is not a number', { duration: NaN }],
    ['a downbeat that is not a number', { downbeatSec: NaN }],
  ])('a map with %s draws no ruler', (_name, over) => {
    expect(minuteTicks(songMap(over))).toEqual([]);
  });

  test('an absurdly long map still draws a bounded ruler', () => {
    const ticks = minuteTicks(songMap({ bars: 1e10, duration: 1e12 }));
    expect(ticks.length).toBeGreaterThan(0);
    expect(ticks.length).toBeLessThanOrEqual(601);
  });
});

describe('groove cards, fills and others', () => {
  test.each([
    [groove({ loopBars: 4, plays: 6, totalBars: 24 }), 96, '4 bars · plays 6× · 25% of the song'],
    [groove({ loopBars: 8, plays: 1, totalBars: 8 }), 32, '8 bars · plays once · 25% of the song'],
    [groove({ loopBars: 1, plays: 3, totalBars: 3 }), 96, '1 bar · plays 3× · 3% of the song'],
    [groove({ loopBars: 2, plays: 2, totalBars: 3 }), 8, '2 bars · plays 2× · 38% of the song'],
    [groove({ loopBars: 4, plays: 2, totalBars: 8 }), 0, '4 bars · plays 2× · 0% of the song'],
  ])('%j in a song of %d bars reads %s', (g, bars, text) => {
    expect(grooveStats(g, songMap({ bars }))).toBe(text);
  });

  test('a groove heard in six places lists the first four and "…"; in one place, just that one', () => {
    const six = groove({ sections: [0, 8, 16, 24, 32, 40].map((startBar) => ({ startBar, bars: 4 })) });
    expect(heardAt(six, map)).toBe('Heard at 0:00, 0:18, 0:36, 0:54…');
    expect(heardAt(groove({ sections: [{ startBar: 8, bars: 8 }] }), map)).toBe('Heard at 0:18');
    expect(heardAt(A, map)).toBe('Heard at 0:18, 1:12, 2:31');
  });

  test('a groove opens and is heard from its first section at its loop length; with no section, from bar 0', () => {
    expect(grooveOpening(A)).toEqual({ kind: 'groove', id: 'A', startBar: 8, bars: 8, take: 0 });
    expect(grooveOpening(B)).toEqual({ kind: 'groove', id: 'B', startBar: 16, bars: 4, take: 0 });
    expect(grooveListening(B)).toEqual({ key: 'g:B', startBar: 16, bars: 4 });
    expect(grooveOpening(groove({ id: 'C', loopBars: 2, sections: [] }))).toEqual({ kind: 'groove', id: 'C', startBar: 0, bars: 2, take: 0 });
  });

  test.each([
    [0, { key: 'f:0', startBar: 0, bars: 2 }],
    [31, { key: 'f:31', startBar: 30, bars: 2 }],
  ])('the fill at bar %d is heard with the bar before it when there is one', (bar, listening) => {
    expect(fillListening(bar)).toEqual(listening);
  });

  test.each([
    [1, '1 one-bar fill · click one to open it'],
    [5, '5 one-bar fills · click one to open it'],
  ])('%d fills read %s', (n, text) => {
    expect(fillsLine(n)).toBe(text);
  });

  test('a pattern draws hats, snare and kick; the tom row only when a tom cell is above 0.12', () => {
    expect(patternRows(A.pattern).map((r) => r.cls)).toEqual(['hat', 'snare', 'kick']);
    expect(patternRows(map.fills[0].pattern).map((r) => r.cls)).toEqual(['hat', 'tom', 'snare', 'kick']);
    const faint = pattern({ kick: 'x' });
    faint.tom[3] = 0.12;
    expect(patternRows(faint).map((r) => r.cls)).toEqual(['hat', 'snare', 'kick']);
    faint.tom[3] = 0.121;
    expect(patternRows(faint).map((r) => r.cls)).toContain('tom');
  });

  test('a pattern with short, missing or non-number rows draws 16 empty cells in their place', () => {
    const rows = patternRows({ hat: [0.5, NaN], kick: undefined } as never);
    expect(rows.map((r) => r.cls)).toEqual(['hat', 'snare', 'kick']);
    for (const r of rows) expect(r.cells).toHaveLength(16);
    expect(rows[0].cells.slice(0, 3)).toEqual([0.5, 0, 0]);
    expect(patternRows(null).every((r) => r.cells.every((v) => v === 0))).toBe(true);
  });
});

describe('the section bar', () => {
  test.each<[SongPart, string, string]>([
    [{ kind: 'groove', id: 'A', startBar: 8, bars: 8, take: 0 }, 'Groove A', 'bars 9–16 of 96 · 0:18'],
    [{ kind: 'fill', startBar: 31, bars: 1 }, 'Fill', 'bar 32 of 96 · 1:10'],
    [{ kind: 'other', id: 'o0', label: 'Intro', startBar: 0, bars: 8 }, 'Intro', 'bars 1–8 of 96 · 0:00'],
    [{ kind: 'other', id: 'o3' }, 'Other', 'bar 1 of 96 · 0:00'],
    [{ kind: 'fills' }, 'All 2 fills', 'back to back, one bar each'],
    [{ kind: 'full' }, 'Whole song', '96 bars'],
    [{ kind: 'custom' }, 'Custom trim', 'your own selection'],
  ])('%j is named %s, %s', (part, name, detail) => {
    expect(partName(part, map.fills.length)).toBe(name);
    expect(partDetail(part, map)).toBe(detail);
  });

  test.each<[string, SongPart, boolean[]]>([
    // segments: Intro 0-7, A 8-15, B 16-30, fill 31, A 32-63, fill 64, B 65-66, A 67-95
    ['the groove at bars 9–12', { kind: 'groove', id: 'A', startBar: 8, bars: 4 }, [false, true, false, false, false, false, false, false]],
    ['bars 30–33, across three segments', { kind: 'other', startBar: 29, bars: 4 }, [false, false, true, true, true, false, false, false]],
    ['the fill at bar 65', { kind: 'fill', startBar: 64, bars: 1 }, [false, false, false, false, false, true, false, false]],
    ['all fills', { kind: 'fills' }, [false, false, false, true, false, true, false, false]],
    ['the whole song', { kind: 'full' }, [true, true, true, true, true, true, true, true]],
    ['a custom trim', { kind: 'custom' }, [false, false, false, false, false, false, false, false]],
  ])('the mini map lights the segments of %s', (_name, part, lit) => {
    expect(map.segments.map((s) => segmentInPart(s, part, map))).toEqual(lit);
  });

  test.each<[string, SongPart, number[]]>([
    ['a take of 8 bars', { kind: 'groove', id: 'A', startBar: 8, bars: 8, take: 0 }, [8, 4, 2, 1]],
    ['a take of 15 bars', { kind: 'groove', id: 'B', startBar: 16, bars: 4, take: 0 }, [8, 4, 2, 1]],
    ['a take of 2 bars', { kind: 'groove', id: 'B', startBar: 65, bars: 2, take: 1 }, [2, 1]],
    ['a take number past the last section', { kind: 'groove', id: 'B', startBar: 65, bars: 2, take: 3 }, [2, 1]],
    ['a take that is not a number', { kind: 'groove', id: 'B', take: NaN }, [8, 4, 2, 1]],
    ['a groove the map does not hold', { kind: 'groove', id: 'Z', take: 0 }, []],
    ['a fill', { kind: 'fill', startBar: 31, bars: 1 }, []],
  ])('%s offers the lengths %j', (_name, part, lengths) => {
    expect(lengthChoices(part, map)).toEqual(lengths);
  });

  test('a one-bar take offers no length choice; a groove with no sections offers neither lengths nor takes', () => {
    const oneBar = songMap({ grooves: [groove({ id: 'A', sections: [{ startBar: 3, bars: 1 }, { startBar: 9, bars: 4 }] })] });
    expect(lengthChoices({ kind: 'groove', id: 'A', take: 0 }, oneBar)).toEqual([]);
    const none = songMap({ grooves: [groove({ id: 'A', sections: [] })] });
    expect(lengthChoices({ kind: 'groove', id: 'A', take: 0 }, none)).toEqual([]);
    expect(nextTake({ kind: 'groove', id: 'A', take: 0 }, none)).toBeNull();
  });

  test.each<[string, SongPart, string, SongPart]>([
    ['the first take', { kind: 'groove', id: 'A', startBar: 8, bars: 8, take: 0 }, 'Next take (1/3) ›', { kind: 'groove', id: 'A', startBar: 32, bars: 8, take: 1 }],
    ['the last take, which wraps', { kind: 'groove', id: 'A', startBar: 67, bars: 4, take: 2 }, 'Next take (3/3) ›', { kind: 'groove', id: 'A', startBar: 8, bars: 4, take: 0 }],
    ['a take longer than the next section', { kind: 'groove', id: 'B', startBar: 16, bars: 4, take: 0 }, 'Next take (1/2) ›', { kind: 'groove', id: 'B', startBar: 65, bars: 2, take: 1 }],
    ['a take that is not a number', { kind: 'groove', id: 'A', startBar: 8, bars: 2, take: NaN }, 'Next take (1/3) ›', { kind: 'groove', id: 'A', startBar: 32, bars: 2, take: 1 }],
    ['a part without a length', { kind: 'groove', id: 'B', take: 1 }, 'Next take (2/2) ›', { kind: 'groove', id: 'B', startBar: 16, bars: 4, take: 0 }],
  ])('next take from %s reads %s', (_name, part, label, next) => {
    expect(nextTake(part, map)).toEqual({ label, part: next });
  });

  test('a groove heard in one place has no next take; neither has any other part', () => {
    const single = songMap({ grooves: [groove({ id: 'A', sections: [{ startBar: 0, bars: 8 }] })] });
    expect(nextTake({ kind: 'groove', id: 'A', take: 0 }, single)).toBeNull();
    expect(nextTake({ kind: 'full' }, map)).toBeNull();
  });
});

describe('groove colours', () => {
  test.each([
    ['A', '#E0A43B'],
    ['B', 'rgb(59,160,224)'],
    ['F', 'rgb(200,196,120)'],
    ['G', '#E0A43B'],
    ['a', 'rgb(111,178,59)'],
    ['@', 'rgb(200,196,120)'],
    ['0', 'rgb(59,160,224)'],
    ['', '#E0A43B'],
  ])('groove %j is painted %s', (id, color) => {
    expect(grooveColor(id)).toBe(color);
  });
});
