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
  | 'shuffle, some ghosts'
  /**
   * Sixteenths swung on the hats, the backbeat on the third beat, and a soft snare note on the
   * middle of the triplet of every pair of sixteenths.
   */
  | 'half-time shuffle'
  /** Hats on the "and" and the swung "a" of every beat; kick on 1 and the "and" of 3, snare on 2 and 4. */
  | 'two-step'
  /**
   * Hats on every "and" and on the swung "a" of 2 and 4; kick on 1, the "a" of 2 and the "and"
   * of 3; snare on 2 and 4 and a side stick on the "e" of 4.
   */
  | 'garage'
  /**
   * Hats on the eighths, the swing carried by the kick (1, the "a" of 1, the "and" of 3) and
   * side-stick ghosts on the "a" of 2 and the "e" of 4; the snare laid back behind the beat.
   */
  | 'hip-hop'
  /** Straight: hats on the eighths; kick on 1, the "and" of 2, 3 and the "and" of 3; snare on 2 and 4. */
  | 'rock'
  /**
   * Straight: a kick on every beat, the snare on 2 and 4, an open hat on every "and" and closed
   * hats on the "e" and the "a".
   */
  | 'four on the floor';

export interface LoopPlan {
  kit: Kit;
  rate: number;
  bpm: number;
  feel: Feel;
  /**
   * Percent: where an off-beat falls within its span (the beat for 8ths and shuffles, a pair of
   * 16ths for 16ths and the grooves swung at the sixteenth).
   */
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

/** `at`: seconds from the step's straight place, where the feel would put it otherwise. */
type Note = { voice: KitVoice; gain: number; at?: number };

const shuffles = (feel: Feel) => feel === 'shuffle, ghosts' || feel === 'shuffle, some ghosts';
/** Grooves of their own, swung at the sixteenth: only some of their notes show the swing. */
const sixteenthGrooves: Feel[] = ['half-time shuffle', 'two-step', 'garage', 'hip-hop'];
/** The feels whose sixteenths are swung: their "e" and "a" sit late within each pair. */
const swungSixteenths = (feel: Feel) => feel === 'swung 16ths' || sixteenthGrooves.includes(feel);
/** A ghost note's gain beside the backbeat's 0.9. */
const GHOST_GAIN = 0.25;
const STICK_GAIN = 0.35;
/** How far behind the beat the hip-hop snare is laid back. */
const LATE_SNARE_SEC = 0.018;

/** What the grooves swung at the sixteenth play on a sixteenth step. */
function sixteenthGrooveStep(step: number, feel: Feel, sixteenth: number): Note[] {
  const notes: Note[] = [];
  const beatStep = step % 4;
  const kick = (gain: number) => notes.push({ voice: 'kick', gain });
  switch (feel) {
    case 'half-time shuffle':
      notes.push({ voice: 'hat', gain: beatStep === 0 ? 0.8 : beatStep === 2 ? 0.6 : 0.5 });
      if (step === 0 || step === 10 || step === 15) kick(step === 0 ? 0.95 : 0.75);
      if (step === 8) notes.push({ voice: 'snare', gain: 0.9 });
      // The triplet's middle of the pair that starts here: a third of the pair, two thirds of a sixteenth.
      else if (step % 2 === 0) notes.push({ voice: 'snare', gain: GHOST_GAIN, at: (2 / 3) * sixteenth });
      break;
    case 'two-step':
      if (beatStep >= 2) notes.push({ voice: 'hat', gain: beatStep === 2 ? 0.6 : 0.5 });
      if (step === 0 || step === 10) kick(step === 0 ? 0.95 : 0.75);
      if (step === 4 || step === 12) notes.push({ voice: 'snare', gain: 0.9 });
      break;
    case 'garage':
      if (beatStep === 2 || step === 7 || step === 15) notes.push({ voice: 'hat', gain: beatStep === 2 ? 0.6 : 0.5 });
      if (step === 0 || step === 7 || step === 10) kick(step === 0 ? 0.95 : 0.75);
      if (step === 4 || step === 12) notes.push({ voice: 'snare', gain: 0.9 });
      if (step === 13) notes.push({ voice: 'stick', gain: STICK_GAIN });
      break;
    case 'hip-hop':
      if (step % 2 === 0) notes.push({ voice: 'hat', gain: beatStep === 0 ? 0.7 : 0.5 });
      if (step === 0 || step === 3 || step === 10) kick(step === 0 ? 0.95 : 0.75);
      if (step === 4 || step === 12) notes.push({ voice: 'snare', gain: 0.9, at: LATE_SNARE_SEC });
      if (step === 7 || step === 13) notes.push({ voice: 'stick', gain: STICK_GAIN });
      break;
  }
  return notes;
}

/**
 * Straight grooves whose kick plays more than the eighths' groove does: each kick rings on,
 * and where a kit's kick is heard twice, its second hit lands where a swung note could.
 */
export const straightGrooves: Feel[] = ['rock', 'four on the floor'];

/** What the straight grooves play on a sixteenth step. */
function straightGrooveStep(step: number, feel: Feel): Note[] {
  const notes: Note[] = [];
  const beatStep = step % 4;
  if (feel === 'rock') {
    if (step % 2 === 0) notes.push({ voice: 'hat', gain: beatStep === 0 ? 0.8 : 0.55 });
    if (step === 0 || step === 6 || step === 8 || step === 10) notes.push({ voice: 'kick', gain: step % 8 === 0 ? 0.95 : 0.8 });
  } else {
    notes.push(beatStep === 2 ? { voice: 'open', gain: 0.6 } : beatStep === 0 ? { voice: 'kick', gain: 0.95 } : { voice: 'hat', gain: 0.45 });
  }
  if (step === 4 || step === 12) notes.push({ voice: 'snare', gain: 0.9 });
  return notes;
}

/** What a groove bar plays on a sixteenth step. */
function grooveStep(step: number, feel: Feel, sixteenth: number): Note[] {
  if (sixteenthGrooves.includes(feel)) return sixteenthGrooveStep(step, feel, sixteenth);
  if (straightGrooves.includes(feel)) return straightGrooveStep(step, feel);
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
  if (swungSixteenths(plan.feel)) return step % 2 === 1 ? (share - 0.5) * 2 * sixteenth : 0;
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
    const notes = plan.fill && bar === BARS - 1 ? fillStep(inBar) : grooveStep(inBar, plan.feel, sixteenth);
    if (step === 0) notes.push({ voice: 'crash', gain: 0.7 });
    if (notes.length === 0) continue;
    const swing = swingShift(inBar, plan, sixteenth);
    const humanise = () => (plan.human ? (rnd() < 0.5 ? -1 : 1) * (0.003 + 0.005 * rnd()) : 0);
    // Notes of a step that the feel places apart (a ghost between sixteenths, a laid-back
    // snare) are hits of their own, each humanised on its own.
    const places = new Map<number, Note[]>();
    for (const n of notes) places.set(n.at ?? swing, [...(places.get(n.at ?? swing) ?? []), n]);
    for (const [shift, played] of places) {
      const at = Math.round((LEAD_SEC + step * sixteenth + shift + humanise()) * rate);
      // The truth is the sample itself: a hit cannot start between samples.
      const offsetMs = (at / rate - LEAD_SEC - step * sixteenth) * 1000;
      hits.push({ at, step, offsetMs });
      for (const n of played) {
        const shot = plan.kit.shots[n.voice];
        const g = n.gain * (0.92 + 0.08 * rnd());
        for (let i = 0; i < shot.length && at + i < length; i++) out[at + i] += g * shot[i];
      }
    }
  }
  hits.sort((a, b) => a.at - b.at);
  // Below full scale, as a mastered loop would be: nothing clips on its way through a file.
  let peak = 0;
  for (const v of out) peak = Math.max(peak, Math.abs(v));
  if (peak > 0) for (let i = 0; i < out.length; i++) out[i] *= 0.9 / peak;
  return { samples: out, hits, startSec: LEAD_SEC };
}
