// Fills, sections and grooves of a song, from one drum pattern per bar.
import {
  activeCells,
  ACTIVE_CELL,
  clonePattern,
  emptyPattern,
  patternSimilarity,
  STEPS_PER_BAR,
  type BarPattern,
} from './barPattern';

/** Loop lengths a groove may be offered in, longest first. */
export const LOOP_LENGTHS: readonly number[] = [8, 4, 2, 1];

export interface SongSection {
  startBar: number;
  bars: number;
}

export interface SongSegment {
  kind: 'groove' | 'other' | 'fill';
  id: string;
  startBar: number;
  bars: number;
}

export interface SongGroove {
  id: string;
  loopBars: number;
  totalBars: number;
  plays: number;
  sections: SongSection[];
  pattern: BarPattern;
}

export interface SongFill {
  bar: number;
  pattern: BarPattern;
}

export type OtherLabel = 'Break' | 'Intro' | 'Outro' | 'Other';

export interface SongOther {
  id: string;
  label: OtherLabel;
  startBar: number;
  bars: number;
}

function mean(values: readonly number[]): number {
  if (values.length === 0) return 0;
  let s = 0;
  for (const v of values) s += v;
  return s / values.length;
}

interface BarTable {
  patterns: BarPattern[];
  silent: boolean[];
  sim: Float64Array[];
}

function meanSimTo(t: BarTable, bar: number, others: readonly number[]): number {
  return mean(others.map((o) => t.sim[bar][o]));
}

function coherence(t: BarTable, set: readonly number[]): number {
  if (set.length < 2) return 1;
  let s = 0;
  let n = 0;
  for (let i = 0; i < set.length; i++) {
    for (let j = i + 1; j < set.length; j++) {
      s += t.sim[set[i]][set[j]];
      n++;
    }
  }
  return s / n;
}

function cross(t: BarTable, p: readonly number[], q: readonly number[]): number {
  if (p.length === 0 || q.length === 0) return 0;
  let s = 0;
  for (const a of p) for (const b of q) s += t.sim[a][b];
  return s / (p.length * q.length);
}

function looksLikeFill(p: BarPattern): boolean {
  for (let s = 0; s < STEPS_PER_BAR; s++) if (p.tom[s] > ACTIVE_CELL) return true;
  let lateSnare = 0;
  for (let s = 8; s < STEPS_PER_BAR; s++) if (p.snare[s] > ACTIVE_CELL) lateSnare++;
  if (lateSnare >= 3) return true;
  return activeCells(p, 8, 16) >= activeCells(p, 0, 8) + 3;
}

/** One-bar fills: bars that break from the groove around them where fills are played. */
export function findFills(patterns: readonly BarPattern[]): boolean[] {
  const t = barTable(patterns);
  return fillsOf(t);
}

function barTable(patterns: readonly BarPattern[]): BarTable {
  const n = patterns.length;
  const silent = patterns.map((p) => activeCells(p) <= 1);
  const sim: Float64Array[] = [];
  for (let i = 0; i < n; i++) sim.push(new Float64Array(n));
  for (let i = 0; i < n; i++) {
    sim[i][i] = 1;
    for (let j = i + 1; j < n; j++) {
      const v = patternSimilarity(patterns[i], patterns[j]);
      sim[i][j] = v;
      sim[j][i] = v;
    }
  }
  return { patterns: [...patterns], silent, sim };
}

function fillsOf(t: BarTable): boolean[] {
  const bars = t.patterns.length;
  const fill = new Array<boolean>(bars).fill(false);
  for (let u = 1; u < bars; u++) {
    if (t.silent[u]) continue;
    const context: number[] = [];
    for (let k = Math.max(0, u - 6); k < u; k++) if (!t.silent[k] && !fill[k]) context.push(k);
    if (context.length < 3) continue;
    const cohContext = coherence(t, context);
    if (meanSimTo(t, u, context) >= 0.6 * cohContext) continue;
    const next: number[] = [];
    for (let k = u + 1; k <= Math.min(bars - 1, u + 4); k++) if (!t.silent[k]) next.push(k);
    if (next.length >= 2 && meanSimTo(t, u, next) >= 0.6 * coherence(t, next)) continue;
    if (!looksLikeFill(t.patterns[u])) continue;
    const phraseEnd = (u + 1) % 4 === 0 || u === bars - 1;
    const changeAfter = u + 1 < bars && meanSimTo(t, u + 1, context) < 0.5 * cohContext;
    if (phraseEnd || changeAfter) fill[u] = true;
  }
  return fill;
}

function noveltyOf(t: BarTable, fill: readonly boolean[]): number[] {
  const bars = t.patterns.length;
  const novelty = new Array<number>(bars).fill(0);
  for (let u = 1; u < bars; u++) {
    const before: number[] = [];
    for (let k = Math.max(0, u - 4); k < u; k++) if (!fill[k]) before.push(k);
    const after: number[] = [];
    for (let k = u; k < Math.min(bars, u + 4); k++) if (!fill[k]) after.push(k);
    if (before.length >= 2 && after.length >= 2) {
      novelty[u] = (coherence(t, before) + coherence(t, after)) / 2 - cross(t, before, after);
    }
  }
  return novelty;
}

/** Bar lines where the song changes: 0 first, the bar count last. */
export function sectionBoundaries(patterns: readonly BarPattern[]): number[] {
  const t = barTable(patterns);
  return boundariesOf(t, fillsOf(t));
}

function boundariesOf(t: BarTable, fill: readonly boolean[]): number[] {
  const bars = t.patterns.length;
  const novelty = noveltyOf(t, fill);
  const out = [0];
  for (let u = 2; u <= bars - 2; u++) {
    if (!(novelty[u] >= 0.2)) continue;
    let isPeak = true;
    for (let v = Math.max(1, u - 2); v <= Math.min(bars - 1, u + 2); v++) {
      if (v !== u && novelty[v] > novelty[u]) isPeak = false;
    }
    if (!isPeak) continue;
    // A change announced by a fill starts after the fill.
    const b = fill[u] ? u + 1 : u;
    if (b < bars && b >= out[out.length - 1] + 2) out.push(b);
  }
  out.push(bars);
  return out;
}

interface Group {
  silent: boolean;
  bars: number[];
  sections: SongSection[];
}

export interface SongStructure {
  segments: SongSegment[];
  grooves: SongGroove[];
  fills: SongFill[];
  others: SongOther[];
}

/** Fills, sections, grooves and the segment list of a song given one pattern per bar. */
export function songStructure(patterns: readonly BarPattern[]): SongStructure {
  const bars = patterns.length;
  if (bars === 0) return { segments: [], grooves: [], fills: [], others: [] };
  const t = barTable(patterns);
  const fill = fillsOf(t);
  const bounds = boundariesOf(t, fill);

  const groups: Group[] = [];
  const sectionGroup: number[] = [];
  for (let k = 0; k + 1 < bounds.length; k++) {
    const start = bounds[k];
    const end = bounds[k + 1];
    const own: number[] = [];
    for (let u = start; u < end; u++) if (!fill[u]) own.push(u);
    const silent = own.every((u) => t.silent[u]);
    let bestGroup = -1;
    let bestCross = -Infinity;
    groups.forEach((g, gi) => {
      if (g.silent !== silent) return;
      const c = cross(t, own, g.bars);
      if (c > bestCross) {
        bestCross = c;
        bestGroup = gi;
      }
    });
    let gi = -1;
    if (bestGroup >= 0) {
      const g = groups[bestGroup];
      const need = Math.max(0.3, 0.75 * Math.min(coherence(t, own), coherence(t, g.bars)));
      if (bestCross >= need) gi = bestGroup;
    }
    if (gi < 0) {
      groups.push({ silent, bars: [], sections: [] });
      gi = groups.length - 1;
    }
    groups[gi].bars.push(...own);
    sectionGroup.push(gi);
  }

  // Neighbouring sections of one group are one stretch of the song.
  const merged: { group: number; section: SongSection }[] = [];
  for (let k = 0; k + 1 < bounds.length; k++) {
    const gi = sectionGroup[k];
    const last = merged[merged.length - 1];
    if (last && last.group === gi) last.section.bars += bounds[k + 1] - bounds[k];
    else merged.push({ group: gi, section: { startBar: bounds[k], bars: bounds[k + 1] - bounds[k] } });
  }
  for (const m of merged) groups[m.group].sections.push(m.section);

  const letters = new Map<number, string>();
  groups.forEach((g, gi) => {
    if (g.silent || letters.size >= 6) return;
    const covered = g.sections.reduce((s, x) => s + x.bars, 0);
    if (covered >= 4) letters.set(gi, String.fromCharCode(65 + letters.size));
  });

  const grooves: SongGroove[] = [];
  for (const [gi, id] of letters) {
    const g = groups[gi];
    const totalBars = g.sections.reduce((s, x) => s + x.bars, 0);
    const lengths = g.sections.map((x) => x.bars).sort((a, b) => a - b);
    const median = Math.max(1, lengths[Math.floor(0.5 * (lengths.length - 1))]);
    const loopBars = LOOP_LENGTHS.find((l) => l <= median) ?? 1;
    let bestBar = g.bars[0];
    let bestMean = -Infinity;
    for (const u of g.bars) {
      const m = meanSimTo(t, u, g.bars.filter((o) => o !== u));
      if (m > bestMean) {
        bestMean = m;
        bestBar = u;
      }
    }
    grooves.push({
      id,
      loopBars,
      totalBars,
      plays: Math.max(1, Math.floor(totalBars / loopBars + 0.5)),
      sections: g.sections.map((x) => ({ ...x })),
      pattern: bestBar !== undefined ? clonePattern(t.patterns[bestBar]) : emptyPattern(),
    });
  }

  const others: SongOther[] = [];
  const otherIds = new Map<SongSection, string>();
  for (const m of merged) {
    if (letters.has(m.group)) continue;
    const g = groups[m.group];
    const { startBar, bars: n } = m.section;
    const label: OtherLabel = g.silent
      ? 'Break'
      : startBar === 0
        ? 'Intro'
        : startBar + n >= bars
          ? 'Outro'
          : 'Other';
    const id = `o${others.length}`;
    otherIds.set(m.section, id);
    others.push({ id, label, startBar, bars: n });
  }

  const segments: SongSegment[] = [];
  for (const m of merged) {
    const letter = letters.get(m.group);
    const kind = letter !== undefined ? 'groove' : 'other';
    const id = letter ?? otherIds.get(m.section) ?? '';
    const { startBar, bars: n } = m.section;
    let runStart = startBar;
    for (let u = startBar; u <= startBar + n; u++) {
      const atEnd = u === startBar + n;
      if (atEnd || fill[u]) {
        if (u > runStart) segments.push({ kind, id, startBar: runStart, bars: u - runStart });
        if (!atEnd) segments.push({ kind: 'fill', id: 'fill', startBar: u, bars: 1 });
        runStart = u + 1;
      }
    }
  }

  const fills: SongFill[] = [];
  fill.forEach((f, u) => {
    if (f) fills.push({ bar: u, pattern: clonePattern(t.patterns[u]) });
  });
  return { segments, grooves, fills, others };
}
