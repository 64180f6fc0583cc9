// A bar reduced to a small drum pattern, and how alike two bars are.
import type { GridOnset, VoiceId } from './types';

/** Sixteenth steps of one 4/4 bar. */
export const STEPS_PER_BAR = 16;
/** A pattern cell counts as played above this value. */
export const ACTIVE_CELL = 0.12;

export type VoiceClass = 'hat' | 'tom' | 'snare' | 'kick';
export const VOICE_CLASSES: readonly VoiceClass[] = ['hat', 'tom', 'snare', 'kick'];
/** Hats vary most between takes of one groove, so they weigh least. */
export const CLASS_WEIGHTS: Readonly<Record<VoiceClass, number>> = { kick: 1, snare: 1, tom: 1, hat: 0.4 };

/** Per voice class, 16 peak velocities 0..1, one per sixteenth step. */
export type BarPattern = Record<VoiceClass, number[]>;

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

export function mod16(x: number): number {
  return ((x % STEPS_PER_BAR) + STEPS_PER_BAR) % STEPS_PER_BAR;
}

export function clonePattern(p: BarPattern): BarPattern {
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
