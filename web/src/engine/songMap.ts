import type { AnalysisResult, AudioBufferLike, GridOnset, Onset, VoiceId } from './types';
import { detectOnsets } from './detectOnsets';
import { round } from './voices';

/** Sixteenth steps of one 4/4 bar. */
export const STEPS_PER_BAR = 16;
/** A source at least this many bars long at its tempo is mapped as a song. */
export const SONG_MAP_MIN_BARS = 24;
/** Loop lengths a groove may be offered in, longest first. */
export const LOOP_LENGTHS: readonly number[] = [8, 4, 2, 1];
/** A pattern cell counts as played above this value. */
export const ACTIVE_CELL = 0.12;

export type VoiceClass = 'hat' | 'tom' | 'snare' | 'kick';
export const VOICE_CLASSES: readonly VoiceClass[] = ['hat', 'tom', 'snare', 'kick'];
/** Hats vary most between takes of one groove, so they weigh least. */
export const CLASS_WEIGHTS: Readonly<Record<VoiceClass, number>> = { kick: 1, snare: 1, tom: 1, hat: 0.4 };

/** Per voice class, 16 peak velocities 0..1, one per sixteenth step. */
export type BarPattern = Record<VoiceClass, number[]>;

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

export interface SongMap {
  bpm: number;
  barSec: number;
  downbeatSec: number;
  barLines: number[];
  bars: number;
  duration: number;
  segments: SongSegment[];
  grooves: SongGroove[];
  fills: SongFill[];
  others: SongOther[];
}

export function voiceClass(voice: VoiceId | string): VoiceClass {
  if (voice === 'low') return 'kick';
  if (voice === 'mid' || voice === 'sidestick' || voice === 'clap') return 'snare';
  if (voice === 'htom' || voice === 'mtom' || voice === 'ftom') return 'tom';
  return 'hat';
}

export function emptyPattern(): BarPattern {
  return {
    hat: new Array(STEPS_PER_BAR).fill(0),
    tom: new Array(STEPS_PER_BAR).fill(0),
    snare: new Array(STEPS_PER_BAR).fill(0),
    kick: new Array(STEPS_PER_BAR).fill(0),
  };
}

/** Played cells of all classes within steps from .. to-1. */
export function activeCells(pattern: BarPattern, from = 0, to = STEPS_PER_BAR): number {
  let n = 0;
  for (const c of VOICE_CLASSES) {
    for (let s = Math.max(0, from); s < Math.min(STEPS_PER_BAR, to); s++) if (pattern[c][s] > ACTIVE_CELL) n++;
  }
  return n;
}

/** Weighted overlap of two bars' played cells: 1 for the same bar, 0 for nothing in common. */
export function patternSimilarity(a: BarPattern, b: BarPattern): number {
  let num = 0;
  let den = 0;
  for (const c of VOICE_CLASSES) {
    const w = CLASS_WEIGHTS[c];
    for (let s = 0; s < STEPS_PER_BAR; s++) {
      const x = a[c][s] > ACTIVE_CELL ? a[c][s] : 0;
      const y = b[c][s] > ACTIVE_CELL ? b[c][s] : 0;
      num += w * Math.min(x, y);
      den += w * Math.max(x, y);
    }
  }
  return den > 0 ? num / den : 1;
}

function mod16(x: number): number {
  return ((x % STEPS_PER_BAR) + STEPS_PER_BAR) % STEPS_PER_BAR;
}

function voicesOf(hit: Onset): readonly VoiceId[] {
  return hit.voices && hit.voices.length > 0 ? hit.voices : [hit.band];
}

/**
 * Which of the 16 sixteenths is the bar's one: kicks and crashes on the one,
 * snares on two and four, a snare on the one counts against.
 */
export function findDownbeat(analysis: Pick<AnalysisResult, 'onsets'>): { offset: number; score: number } {
  const scores = new Array(STEPS_PER_BAR).fill(0);
  for (const hit of analysis.onsets) {
    if (!Number.isFinite(hit.gridIndex)) continue;
    for (const v of voicesOf(hit)) {
      for (let o = 0; o < STEPS_PER_BAR; o++) {
        const p = mod16(hit.gridIndex - o);
        if (v === 'low') {
          if (p === 0) scores[o] += 2;
          else if (p === 8) scores[o] += 0.75;
        } else if (v === 'mid') {
          if (p === 4 || p === 12) scores[o] += 1.5;
          else if (p === 0) scores[o] -= 0.75;
        } else if ((v === 'crash' || v === 'china') && p === 0) {
          scores[o] += 2;
        }
      }
    }
  }
  let offset = 0;
  for (let o = 1; o < STEPS_PER_BAR; o++) if (scores[o] > scores[offset]) offset = o;
  return { offset, score: scores[offset] };
}

/** The tempo within ±1 % at which the hits line up best with a sixteenth grid. */
export function refineTempo(hits: readonly Pick<Onset, 'time' | 'velocity'>[], bpm: number): number {
  if (hits.length < 16 || !(bpm > 0) || !Number.isFinite(bpm)) return bpm;
  let best = bpm;
  let bestStrength = -Infinity;
  let totalVel = 0;
  for (const h of hits) totalVel += h.velocity;
  if (!(totalVel > 0)) return bpm;
  for (let n = -40; n <= 40; n++) {
    const t = bpm * (1 + n * 0.00025);
    const q = 60 / t / 4;
    let re = 0;
    let im = 0;
    for (const h of hits) {
      const ph = (2 * Math.PI * h.time) / q;
      re += h.velocity * Math.cos(ph);
      im += h.velocity * Math.sin(ph);
    }
    const strength = Math.hypot(re, im) / totalVel;
    if (strength > bestStrength) {
      bestStrength = strength;
      best = t;
    }
  }
  return best;
}

/**
 * Index of the tempo candidate to keep, given each candidate's downbeat score in
 * candidate order: a later candidate must beat the kept one by more than 5 %.
 */
export function pickTempoCandidate(scores: readonly number[]): number {
  let kept = 0;
  for (let k = 1; k < scores.length; k++) if (scores[k] > 1.05 * scores[kept]) kept = k;
  return kept;
}

/** Tempos worth trying for a song: as given, half and double where they stay plausible. */
export function tempoCandidates(bpm: number): number[] {
  const out = [bpm];
  if (bpm / 2 >= 55) out.push(bpm / 2);
  if (bpm * 2 <= 200) out.push(bpm * 2);
  return out;
}

export function barTime(map: Pick<SongMap, 'barLines' | 'downbeatSec' | 'barSec'>, bar: number): number {
  if (Number.isInteger(bar) && bar >= 0 && bar < map.barLines.length) return map.barLines[bar];
  return map.downbeatSec + bar * map.barSec;
}

export function barStartSec(map: Pick<SongMap, 'barLines' | 'downbeatSec' | 'barSec'>, bar: number): number {
  return Math.max(0, barTime(map, bar));
}

// ---------------------------------------------------------------------------
// Structure of a song from its grid-fitted hits.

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

function clonePattern(p: BarPattern): BarPattern {
  return { hat: [...p.hat], tom: [...p.tom], snare: [...p.snare], kick: [...p.kick] };
}

/** One pattern per bar from hits on a sixteenth grid whose bar 0 starts at grid step `firstStep`. */
export function barPatterns(
  hits: readonly Pick<GridOnset, 'gridIndex' | 'voices' | 'band' | 'vels' | 'velocity'>[],
  firstStep: number,
  bars: number,
): BarPattern[] {
  const patterns: BarPattern[] = [];
  for (let u = 0; u < bars; u++) patterns.push(emptyPattern());
  for (const hit of hits) {
    const rel = hit.gridIndex - firstStep;
    const bar = Math.floor(rel / STEPS_PER_BAR);
    if (!(bar >= 0 && bar < bars)) continue;
    const step = mod16(rel);
    const vs = hit.voices && hit.voices.length > 0 ? hit.voices : [hit.band];
    for (const v of vs) {
      const vel = (hit.vels?.[v] ?? hit.velocity) / 127;
      if (!Number.isFinite(vel)) continue;
      const row = patterns[bar][voiceClass(v)];
      if (vel > row[step]) row[step] = vel;
    }
  }
  return patterns;
}

/** Bar lines at the nominal grid, each moved onto a hit less than 60 ms away. */
export function snapBarLines(hitTimes: readonly number[], downbeatSec: number, barSec: number, bars: number): number[] {
  const times = [...hitTimes].sort((a, b) => a - b);
  const lines: number[] = [];
  for (let u = 0; u <= bars; u++) {
    const nominal = downbeatSec + u * barSec;
    // First hit at or after the nominal time; its predecessor is the other neighbour.
    let lo = 0;
    let hi = times.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (times[mid] < nominal) lo = mid + 1;
      else hi = mid;
    }
    let best = nominal;
    let bestDist = 0.06;
    for (const k of [lo - 1, lo]) {
      if (k < 0 || k >= times.length) continue;
      const d = Math.abs(times[k] - nominal);
      if (d < bestDist) {
        bestDist = d;
        best = times[k];
      }
    }
    lines.push(best);
  }
  return lines;
}

/** A map of one bar of nothing, for audio that cannot be mapped. */
function blankMap(bpm: number, duration: number): SongMap {
  const barSec = (4 * 60) / bpm;
  return {
    bpm,
    barSec,
    downbeatSec: 0,
    barLines: [0, barSec],
    bars: 1,
    duration,
    segments: [],
    grooves: [],
    fills: [],
    others: [],
  };
}

/** Tempos outside this range are treated as no tempo at all. */
const MIN_SONG_BPM = 20;
const MAX_SONG_BPM = 400;
const FALLBACK_BPM = 120;

/** The grid fields the song map reads. */
export type SongGrid = Pick<AnalysisResult, 'onsets' | 'gridPhase' | 'stepSec'>;

const GRID_PHASES = 96;

/**
 * The sixteenth grid at `bpm` laid over hits detected once: the same phase search
 * and step rounding as the page's grid fit, without its display work, so that the
 * song's tempo candidates share one detection pass instead of detecting again each.
 */
export function sixteenthGrid(hits: readonly Onset[], bpm: number): SongGrid {
  const s = 60 / bpm / 4;
  let phase = 0;
  let best = Infinity;
  for (let k = 0; k < GRID_PHASES; k++) {
    const p = (k / GRID_PHASES) * s;
    let cost = 0;
    for (const h of hits) {
      const x = (h.time - p) / s;
      const r = x - round(x);
      cost += r * s * (r * s) * h.velocity;
    }
    if (cost < best) {
      best = cost;
      phase = p;
    }
  }
  if (hits.length > 0) phase += round((hits[0].time - phase) / s) * s;
  const onsets = hits.map((h) => {
    const gridIndex = Math.max(0, round((h.time - phase) / s));
    const e = h.time - (phase + gridIndex * s);
    return { ...h, gridIndex, devMs: 1000 * e, devTicks: round(((e * bpm) / 60) * 960) };
  });
  return { onsets, gridPhase: phase, stepSec: s };
}

/**
 * Maps a song: tempo and downbeat, bars, one drum pattern per bar, fills,
 * sections and up to six named grooves.
 */
export function analyzeSong(buffer: AudioBufferLike, bpm: number): SongMap {
  const duration = buffer && buffer.sampleRate > 0 && buffer.length > 0 ? buffer.length / buffer.sampleRate : 0;
  const given = Number.isFinite(bpm) && bpm >= MIN_SONG_BPM && bpm <= MAX_SONG_BPM ? bpm : FALLBACK_BPM;
  if (!(duration > 0) || buffer.numberOfChannels < 1) return blankMap(given, Math.max(0, duration));

  // The song map reads kick, snare and hats only: the groove kit.
  const hits = detectOnsets(buffer).onsets;
  const candidates = tempoCandidates(given);
  const grids = candidates.map((t) => sixteenthGrid(hits, t));
  const downbeats = grids.map((g) => findDownbeat(g));
  const kept = pickTempoCandidate(downbeats.map((d) => d.score));
  let tempo = candidates[kept];
  let grid = grids[kept];
  let offset = downbeats[kept].offset;

  const refined = refineTempo(grid.onsets, tempo);
  if (Number.isFinite(refined) && Math.abs(refined - tempo) > 1e-4 * tempo) {
    tempo = refined;
    grid = sixteenthGrid(hits, tempo);
    offset = findDownbeat(grid).offset;
  }
  return mapFromGrid(grid, tempo, offset, duration);
}

/** Everything after the tempo and downbeat are fixed. */
export function mapFromGrid(grid: SongGrid, tempo: number, offset: number, duration: number): SongMap {
  const barSec = (4 * 60) / tempo;
  const firstStep = offset > 0 ? offset - STEPS_PER_BAR : 0;
  const downbeatSec = grid.gridPhase + firstStep * grid.stepSec;
  let lastBar = -1;
  for (const h of grid.onsets) lastBar = Math.max(lastBar, Math.floor((h.gridIndex - firstStep) / STEPS_PER_BAR));
  const bars = Math.max(lastBar + 1, Math.floor((duration - downbeatSec) / barSec + 0.1), 1);
  const patterns = barPatterns(grid.onsets, firstStep, bars);
  const barLines = snapBarLines(
    grid.onsets.map((h) => h.time),
    downbeatSec,
    barSec,
    bars,
  );
  const structure = songStructure(patterns);
  return { bpm: tempo, barSec, downbeatSec, barLines, bars, duration, ...structure };
}
