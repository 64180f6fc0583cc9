// A small analysis written by hand: 120 BPM, sixteenths (125 ms steps), grid phase 0.
import type { AnalysisResult, GridOnset, VoiceId } from '../../src/engine/types';
import { EMPTY_EDITS, keyOfHit, type EditMaps } from '../../src/extract/editMaps';
import type { EditContext } from '../../src/extract/noteOps';

function hit(time: number, gridIndex: number, voices: VoiceId[], vels: number[]): GridOnset {
  const devMs = (time - gridIndex * 0.125) * 1000;
  return {
    time,
    velocity: Math.max(...vels),
    amp: 0.5,
    tilt: 0.5,
    band: voices[0],
    voices,
    vels: Object.fromEntries(voices.map((v, i) => [v, vels[i]])),
    scores: { kick: 0, snare: 0, hat: 0 },
    origin: 'wide',
    bands: { sub: 0, body: 0, crack: 0, air: 0, airLo: 0 },
    gridIndex,
    devMs,
    devTicks: Math.round(devMs * 1.92),
  };
}

/** Kick on step 0, a late hat on step 1, snare + hat on step 4, an early hat on step 6. */
export function smallAnalysis(onsets: GridOnset[] = SMALL_HITS()): AnalysisResult {
  return {
    onsets,
    bpm: 120,
    gridDiv: 4,
    gridPhase: 0,
    stepSec: 0.125,
    steps: 16,
    // Values no recomputation would give, so a test sees whether they were kept.
    swingPct: 57.25,
    meanDevMs: 1.5,
    tightnessMs: 3.25,
    flux: new Float32Array(0),
    fluxHopSec: 256 / 44100,
    peaksHi: [],
    tone: [],
    duration: 2,
  };
}

export const SMALL_HITS = () => [
  hit(0, 0, ['low'], [100]),
  hit(0.13, 1, ['high'], [60]),
  hit(0.5, 4, ['mid', 'high'], [110, 70]),
  hit(0.745, 6, ['high'], [50]),
];

export const keyAt = (a: AnalysisResult, i: number) => keyOfHit(a.onsets[i]);

export function edits(parts: Partial<EditMaps>): EditMaps {
  return { ...EMPTY_EDITS, ...parts };
}

export function context(a: AnalysisResult | null, extra: Partial<EditContext> = {}): EditContext {
  return { analysis: a, cycle: ['low', 'mid', 'high', 'open'], nextAddedId: 1, ...extra };
}
