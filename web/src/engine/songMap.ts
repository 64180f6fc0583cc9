// The song map: tempo and downbeat, bar lines, and the structure found in the bars.
import type { AnalysisResult, AudioBufferLike, Onset, VoiceId } from './types';
import { detectionInput, detectOnsetsIn, type DetectionInput } from './detectOnsets';
import { gridPhaseOf } from './grid';
import { round } from './voices';
import { barPatterns, mod16, STEPS_PER_BAR } from './barPattern';
import { songStructure, type SongFill, type SongGroove, type SongOther, type SongSegment } from './songStructure';

export * from './barPattern';
export * from './songStructure';

/** A source at least this many bars long at its tempo is mapped as a song. */
export const SONG_MAP_MIN_BARS = 24;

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

/**
 * The sixteenth grid at `bpm` laid over hits detected once: the same phase search
 * and step rounding as the page's grid fit, without its display work, so that the
 * song's tempo candidates share one detection pass instead of detecting again each.
 */
export function sixteenthGrid(hits: readonly Onset[], bpm: number): SongGrid {
  const s = 60 / bpm / 4;
  const phase = gridPhaseOf(hits, s, 4);
  const onsets = hits.map((h) => {
    const gridIndex = Math.max(0, round((h.time - phase) / s));
    const e = h.time - (phase + gridIndex * s);
    return { ...h, gridIndex, devMs: 1000 * e, devTicks: round(((e * bpm) / 60) * 960) };
  });
  return { onsets, gridPhase: phase, stepSec: s };
}

/**
 * Maps a song: tempo and downbeat, bars, one drum pattern per bar, fills,
 * sections and up to six named grooves. The buffer's detection input may be
 * handed in when it was taken already (for a tempo guess, say).
 */
export function analyzeSong(buffer: AudioBufferLike, bpm: number, input?: DetectionInput): SongMap {
  const duration = buffer && buffer.sampleRate > 0 && buffer.length > 0 ? buffer.length / buffer.sampleRate : 0;
  const given = Number.isFinite(bpm) && bpm >= MIN_SONG_BPM && bpm <= MAX_SONG_BPM ? bpm : FALLBACK_BPM;
  if (!(duration > 0) || buffer.numberOfChannels < 1) return blankMap(given, Math.max(0, duration));

  // The song map reads kick, snare and hats only: the groove kit.
  const hits = detectOnsetsIn(input ?? detectionInput(buffer)).onsets;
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
