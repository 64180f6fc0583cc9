// The generated loops of the feel bench, each with its truth: the sample where every hit starts,
// the step it was written on and how far it was played off that step.
import type { Kit, KitVoice } from './kits';

export type Feel =
  | 'straight 8ths'
  | 'straight 16ths'
  | 'swung 8ths'
  | 'swung 16ths'
  /** Swung eighths with a soft snare note on the triplet's middle (a third of the beat) of every beat. */
  | 'shuffle, ghosts'
  /** The same with the ghost note on the first and third beats of the bar only. */
  | 'shuffle, some ghosts';

export interface LoopPlan {
  kit: Kit;
  rate: number;
  bpm: number;
  feel: Feel;
  /** Percent: where an off-beat falls within its span (the beat for 8ths and shuffles, a pair of 16ths for 16ths). */
  swing: number;
  /** Humanised: each step played off by a known 3 to 8 ms, early or late; else machine-tight. */
  human: boolean;
  /** The last of the four bars is a fill of toms and snare. */
  fill: boolean;
  seed: number;
}

export interface TrueHit {
  /** Sample where the hit starts. */
  at: number;
  /** Sixteenth step from the loop's first downbeat. */
  step: number;
  /** Milliseconds from that step on the straight grid: swing and humanising together. */
  offsetMs: number;
}

export interface Loop {
  samples: Float32Array;
  hits: TrueHit[];
  /** Seconds: the first downbeat, grid step 0. */
  startSec: number;
}

const BARS = 4;
const STEPS = 16;
/** Silence before the first downbeat, not a whole number of frames. */
const LEAD_SEC = 0.1037;
const TAIL_SEC = 1.5;

function random(seed: number): () => number {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}

type Note = { voice: KitVoice; gain: number };

const shuffles = (feel: Feel) => feel === 'shuffle, ghosts' || feel === 'shuffle, some ghosts';
/** A ghost note's gain beside the backbeat's 0.9. */
const GHOST_GAIN = 0.25;

/** What a groove bar plays on a sixteenth step. */
function grooveStep(step: number, feel: Feel): Note[] {
  const sixteenths = feel === 'straight 16ths' || feel === 'swung 16ths';
  const notes: Note[] = [];
  const beatStep = step % 4;
  if (sixteenths) notes.push({ voice: 'hat', gain: beatStep === 0 ? 0.8 : beatStep === 2 ? 0.6 : 0.45 });
  else if (step % 2 === 0) notes.push({ voice: step === 14 ? 'open' : 'hat', gain: beatStep === 0 ? 0.8 : 0.55 });
  if (step === 0 || step === 8 || step === 10) notes.push({ voice: 'kick', gain: step === 10 ? 0.75 : 0.95 });
  if (sixteenths && step === 7) notes.push({ voice: 'kick', gain: 0.7 });
  if (step === 4 || step === 12) notes.push({ voice: 'snare', gain: 0.9 });
  // Written on the "e"; the feel moves it onto the triplet's middle.
  if ((feel === 'shuffle, ghosts' && step % 4 === 1) || (feel === 'shuffle, some ghosts' && step % 8 === 1)) {
    notes.push({ voice: 'snare', gain: GHOST_GAIN });
  }
  return notes;
}

/** What the fill bar plays: snare sixteenths, then high, mid and floor tom, a beat each. */
function fillStep(step: number): Note[] {
  const voice: KitVoice = step < 4 ? 'snare' : step < 8 ? 'htom' : step < 12 ? 'mtom' : 'ftom';
  const notes: Note[] = [{ voice, gain: step % 2 === 0 ? 0.9 : 0.7 }];
  if (step === 12) notes.push({ voice: 'kick', gain: 0.9 });
  return notes;
}

/** Seconds from the straight sixteenth `step` to where the feel puts it. */
function swingShift(step: number, plan: LoopPlan, sixteenth: number): number {
  const share = plan.swing / 100;
  if (plan.feel === 'swung 8ths' || shuffles(plan.feel)) {
    if (step % 4 === 2) return (share - 0.5) * 4 * sixteenth;
    // Only a shuffle's ghost stands here: from the "e" (a quarter of the beat) to a third.
    if (step % 4 === 1) return sixteenth / 3;
    return 0;
  }
  if (plan.feel === 'swung 16ths') return step % 2 === 1 ? (share - 0.5) * 2 * sixteenth : 0;
  return 0;
}

export function renderLoop(plan: LoopPlan): Loop {
  const { rate, bpm } = plan;
  const sixteenth = 60 / bpm / 4;
  const length = Math.round((LEAD_SEC + BARS * STEPS * sixteenth + TAIL_SEC) * rate);
  const out = new Float32Array(length);
  const rnd = random(plan.seed);
  const hits: TrueHit[] = [];
  for (let step = 0; step < BARS * STEPS; step++) {
    const bar = Math.floor(step / STEPS);
    const inBar = step % STEPS;
    const notes = plan.fill && bar === BARS - 1 ? fillStep(inBar) : grooveStep(inBar, plan.feel);
    if (step === 0) notes.push({ voice: 'crash', gain: 0.7 });
    if (notes.length === 0) continue;
    const swing = swingShift(inBar, plan, sixteenth);
    const human = plan.human ? (rnd() < 0.5 ? -1 : 1) * (0.003 + 0.005 * rnd()) : 0;
    const at = Math.round((LEAD_SEC + step * sixteenth + swing + human) * rate);
    // The truth is the sample itself: a hit cannot start between samples.
    const offsetMs = (at / rate - LEAD_SEC - step * sixteenth) * 1000;
    hits.push({ at, step, offsetMs });
    for (const n of notes) {
      const shot = plan.kit.shots[n.voice];
      const g = n.gain * (0.92 + 0.08 * rnd());
      for (let i = 0; i < shot.length && at + i < length; i++) out[at + i] += g * shot[i];
    }
  }
  // Below full scale, as a mastered loop would be: nothing clips on its way through a file.
  let peak = 0;
  for (const v of out) peak = Math.max(peak, Math.abs(v));
  if (peak > 0) for (let i = 0; i < out.length; i++) out[i] *= 0.9 / peak;
  return { samples: out, hits, startSec: LEAD_SEC };
}
