// Finds the drum hits of a buffer and decides the voices each one carries.
import { attackSample } from './attack';
import { cymbalPasses } from './fullKit';
import { ringEnvelopes, type RingEnvelopes } from './ringEnvelopes';
import { detectionEnvelopes, type DetectionEnvelopes } from './detectionEnvelopes';
import { peaksWalk } from './displayPeaks';
import {
  bandAnalysis,
  FRAME_HOP,
  frameCount,
  mixedSignal,
  onsetStrengthOf,
  signalOf,
  smoothFive,
  type MonoSignal,
  type OnsetStrength,
} from './frontEnd';
import type {
  AudioBufferLike,
  Bands,
  DisplayPeaks,
  DetectorOptions,
  DetectorResult,
  FullKitSettings,
  MainVoice,
  Onset,
  OnsetOrigin,
  VoiceGains,
  VoiceId,
  VoiceScores,
} from './types';
import { DETECTION, round } from './voices';

const DEFAULT_SENSITIVITY = 0.65;
/** Onset envelopes must grow by more than this over five frames. */
const RISE_RATIO = 1.26;
const MASK_SEC = 0.15;
const MASK_DECAY_SEC = 0.075;
/** Narrow-pass candidates this close to a listed hit are the same hit. */
const NARROW_MERGE_SEC = 0.04;

/** round(127 · x^0.6) within 1..127. */
export function velocityCurve(x: number): number {
  const v = round(127 * Math.pow(x, 0.6));
  if (Number.isNaN(v)) return 1;
  return Math.min(127, Math.max(1, v));
}

/**
 * 0..1 score of a band value against the loop's reference for that band. A band whose reference is
 * nearly absent from the loop (below the floor share of the loudest reference) scores 0, so quiet
 * noise in it is not inflated; a multiplier of Infinity disables the floor.
 */
export function bandScore(value: number, reference: number, loudest: number, gain: number, multiplier = 1): number {
  if (reference < (DETECTION.BAND_FLOOR / (Math.max(0.01, gain) * multiplier)) * loudest) return 0;
  // A zero reference that escaped the floor has nothing to compare against.
  if (!(reference > 0)) return 0;
  const r = value / reference;
  return r >= 1 ? 1 : r > 0 ? r : 0;
}

export interface VoiceDecision {
  primary: MainVoice;
  voices: MainVoice[];
}

export function decideVoices(scores: VoiceScores, gains: VoiceGains, layered: boolean): VoiceDecision {
  const kick = scores.kick * gains.kick;
  const snare = scores.snare * gains.snare;
  const hat = scores.hat * gains.hat;
  const primary: MainVoice = kick >= snare && kick >= hat ? 'low' : snare >= hat ? 'mid' : 'high';
  if (!layered) return { primary, voices: [primary] };
  const voices: MainVoice[] = [];
  if (kick > DETECTION.VOICE_THR.kick) voices.push('low');
  const snareThr = kick > DETECTION.KICK_STRONG ? DETECTION.SNARE_THR_ON_KICK : DETECTION.VOICE_THR.snare;
  if (snare > snareThr) voices.push('mid');
  if (hat > DETECTION.VOICE_THR.hat) voices.push('high');
  return { primary, voices: voices.length > 0 ? voices : [primary] };
}

function finiteOr(x: number | undefined, fallback: number): number {
  return typeof x === 'number' && Number.isFinite(x) ? x : fallback;
}

function passGain(x: number | undefined): number {
  return Math.min(4, Math.max(0.25, finiteOr(x, 1)));
}

interface FrameRules {
  fs: number;
  frames: number;
  R: number;
  W: number;
  G: number;
}

/** Mean of the strength over the local window, summed directly: only candidates ask. */
function localMean(s: Float32Array, f: number, W: number): number {
  const a = Math.max(0, f - W);
  const b = Math.min(s.length, f + W) - 1;
  let sum = 0;
  for (let k = a; k <= b; k++) sum += s[k];
  return sum / (b - a + 1);
}

/**
 * What detection reads of a buffer whatever the options: the mono mix (read from the buffer
 * as it is needed), the band envelopes and the onset strength. A caller that analyses one buffer several times (a tempo guess and
 * then the grid, or again after a setting changed) takes it once and hands it to each run.
 * The band analysis of a hit's frame is kept in `hitFrames` the first time a run asks for
 * it, since every run at the same sensitivity finds the same frames.
 */
export interface DetectionInput {
  mono: MonoSignal;
  sampleRate: number;
  envelopes: DetectionEnvelopes;
  strength: OnsetStrength;
  hitFrames: Map<number, HitFrame>;
  /**
   * What a full-kit run and the grid take of the whole signal whatever the settings, kept for
   * the next run: the ring envelopes per set of bands, the display peaks per bucket count.
   */
  rings: Map<string, RingEnvelopes>;
  peaks: Map<number, DisplayPeaks>;
  /** The rise curve a narrow pass reads of each band envelope, whatever the settings; null for a band that never rises. */
  rises: Map<Float32Array, NarrowRise | null>;
}

/** What a hit's frame gives whatever the run: its level, colour and bands, and the sample its drum starts at. */
interface HitFrame {
  amp: number;
  tilt: number;
  bands: Bands;
  attack: number;
}

/** A band envelope as a narrow pass reads it: smoothed or not, and its normalised rises. */
interface NarrowRise {
  env: Float32Array;
  rise: Float32Array;
}

/** What a detection input may take on its walk over the samples besides what detection reads. */
export interface InputExtras {
  /** The display peaks at this many buckets, as the grid hands them out, taken on the same walk. */
  displayBuckets?: number;
}

/** The detection input of a buffer; it reads the buffer's channels, which must not change while it is in use. */
export function detectionInput(buffer: AudioBufferLike, extras?: InputExtras): DetectionInput {
  return detectionInputOf(mixedSignal(buffer), buffer.sampleRate, extras);
}

/** The detection input of a mono mix at hand (as `monoMix` makes it), which it keeps. */
export function detectionInputOf(source: Float32Array | MonoSignal, sampleRate: number, extras?: InputExtras): DetectionInput {
  const mono = signalOf(source);
  const buckets = extras?.displayBuckets;
  const walk = buckets === undefined ? null : peaksWalk(mono.length, sampleRate, buckets);
  const envelopes = detectionEnvelopes(mono, sampleRate, walk ? (x, base, count) => walk.take(x, base, count) : undefined);
  const peaks = new Map<number, DisplayPeaks>();
  if (walk && buckets !== undefined) peaks.set(buckets, walk.result());
  return {
    mono,
    sampleRate,
    envelopes,
    strength: onsetStrengthOf(envelopes.low, envelopes.mid, envelopes.high),
    hitFrames: new Map(),
    rings: new Map(),
    peaks,
    rises: new Map(),
  };
}

// The attack of each new hit is read into this, grown as needed: a song has thousands of hits.
let attackScratch = new Float32Array(0);

function makeHit(input: DetectionInput, f: number, origin: OnsetOrigin): Onset {
  const { mono, sampleRate: fs } = input;
  const start = f * FRAME_HOP;
  let frame = input.hitFrames.get(f);
  if (!frame) {
    const end = Math.min(mono.length, start + round(0.035 * fs));
    const count = Math.max(0, end - start);
    if (attackScratch.length < count) attackScratch = new Float32Array(count);
    const attack = attackScratch;
    mono.read(start, end, attack);
    let amp = 0;
    for (let i = 0; i < count; i++) {
      const a = Math.abs(attack[i]);
      if (a > amp) amp = a;
    }
    const { bands, tilt } = bandAnalysis(mono, fs, start);
    frame = { amp, tilt, bands, attack: attackSample(mono, f, fs) };
    input.hitFrames.set(f, frame);
  }
  return {
    time: start / fs,
    frameTime: start / fs,
    velocity: 0,
    amp: frame.amp,
    tilt: frame.tilt,
    band: 'low',
    voices: [],
    vels: {},
    scores: { kick: 0, snare: 0, hat: 0 },
    origin,
    // A copy: a run may change its hits' bands (the dark-hat fallback does).
    bands: { ...frame.bands },
  };
}

function widePass(input: DetectionInput, rules: FrameRules, hits: Onset[]): Float32Array {
  const { fs, frames, R, W, G } = rules;
  const { flux: S, low, mid, high } = input.strength;
  const envelopes = [low, mid, high];
  const rises = (f: number): boolean => {
    for (const env of envelopes) {
      let after = 0;
      let before = 0;
      let counted = 0;
      for (let k = 1; k <= 5; k++) {
        if (f + k >= frames) break;
        after += env[f + k];
        if (f - k >= 0) before += env[f - k];
        counted++;
      }
      if (counted > 0 && after > RISE_RATIO * before) return true;
    }
    return false;
  };
  let L = -G;
  let P = 0;
  for (let f = 0; f <= frames - 2; f++) {
    const v = S[f];
    if (v < S[f + 1] || (f > 0 && v < S[f - 1])) continue;
    if (f - L < G) continue;
    if (v < R + 1.3 * localMean(S, f, W)) continue;
    const d = ((f - L) * FRAME_HOP) / fs;
    if (d < MASK_SEC && v < P * Math.exp(-d / MASK_DECAY_SEC)) continue;
    if (!rises(f)) continue;
    L = f;
    P = v;
    hits.push(makeHit(input, f, 'wide'));
  }
  return S;
}

/** The rises of a band envelope over its loudest rise; null when it never rises. */
function narrowRise(raw: Float32Array, smooth: boolean, frames: number): NarrowRise | null {
  const env = smooth ? smoothFive(raw) : raw;
  const s = new Float32Array(frames);
  let max = 0;
  for (let f = 1; f < frames; f++) {
    const r = Math.max(0, env[f] - env[f - 1]);
    s[f] = r;
    if (r > max) max = r;
  }
  if (!(max > 0)) return null;
  for (let f = 1; f < frames; f++) s[f] = s[f] / max;
  return { env, rise: s };
}

/** A kick or hat pass over the frame envelope of its own band; gives the number of hits it added. */
function narrowPass(
  raw: Float32Array,
  smooth: boolean,
  origin: OnsetOrigin,
  input: DetectionInput,
  rules: FrameRules,
  hits: Onset[],
): number {
  const { fs, frames, R, W, G } = rules;
  let known = input.rises.get(raw);
  if (known === undefined) input.rises.set(raw, (known = narrowRise(raw, smooth, frames)));
  if (!known) return 0;
  const { env, rise: s } = known;
  let added = 0;
  let L = -G;
  for (let f = 1; f <= frames - 2; f++) {
    const v = s[f];
    if (v < s[f - 1] || v < s[f + 1]) continue;
    if (f - L < G) continue;
    if (v < 0.55 * R + 1.3 * localMean(s, f, W)) continue;
    let after = 0;
    let before = 0;
    for (let k = 1; k <= 5 && f - k >= 0 && f + k < frames; k++) {
      after += env[f + k];
      before += env[f - k];
    }
    if (!(after > RISE_RATIO * before)) continue;
    L = f;
    const t = (f * FRAME_HOP) / fs;
    if (hits.some((h) => Math.abs(h.time - t) < NARROW_MERGE_SEC)) continue;
    hits.push(makeHit(input, f, origin));
    added++;
  }
  return added;
}

/** Value at index floor(p · (n − 1)) of the ascending values; 0 for none. */
export function percentile(values: number[], p: number): number {
  if (values.length === 0) return 0;
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(p * (sorted.length - 1))];
}

const SWITCHED: readonly [keyof NonNullable<DetectorOptions['voices']>, VoiceId][] = [
  ['kick', 'low'],
  ['snare', 'mid'],
  ['hat', 'high'],
];

/**
 * Every decision above reads the hits at their frames; from here on each hit stands where its
 * drum starts. Frames at least a hop apart keep their order at any usual rate, and at very low
 * rates, where two windows may overlap, the list is put back in time order.
 */
function placeAtAttacks(hits: Onset[], input: DetectionInput): void {
  const fs = input.sampleRate;
  let ordered = true;
  for (let i = 0; i < hits.length; i++) {
    const h = hits[i];
    const frame = input.hitFrames.get(round(((h.frameTime ?? h.time) * fs) / FRAME_HOP));
    if (frame) h.time = frame.attack / fs;
    if (i > 0 && h.time < hits[i - 1].time) ordered = false;
  }
  if (!ordered) hits.sort((a, b) => a.time - b.time);
}

export function detectOnsets(buffer: AudioBufferLike, options: DetectorOptions = {}): DetectorResult {
  return detectOnsetsIn(detectionInput(buffer), options);
}

/** `detectOnsets` on a buffer's detection input, taken once for several runs. */
export function detectOnsetsIn(input: DetectionInput, options: DetectorOptions = {}): DetectorResult {
  const opts = options ?? {};
  const { mono, sampleRate: fs } = input;
  const sensitivity = Math.min(1, Math.max(0, finiteOr(opts.sensitivity, DEFAULT_SENSITIVITY)));
  const gains: VoiceGains = {
    kick: finiteOr(opts.gains?.kick, 1),
    snare: finiteOr(opts.gains?.snare, 1),
    hat: finiteOr(opts.gains?.hat, 1),
  };
  const layered = opts.layered !== false;
  const switches = opts.voices ?? {};
  const rules: FrameRules = {
    fs,
    frames: frameCount(mono.length),
    R: 0.28 - 0.24 * sensitivity,
    W: Math.max(1, round((0.18 * fs) / FRAME_HOP)),
    G: Math.max(1, round((0.045 * fs) / FRAME_HOP)),
  };

  const hits: Onset[] = [];
  const env = input.envelopes;
  const flux = widePass(input, rules, hits);

  narrowPass(env.kick, true, 'kick', input, rules, hits);
  narrowPass(env.hat, false, 'hat', input, rules, hits);

  // Dark hats carry little above 6 kHz: listen from 3.5 kHz instead.
  const hatCount = (): number => hits.filter((h) => h.origin === 'hat').length;
  // The hat count first: the dark band is walked only when a run reads it.
  if (hatCount() < 2 && env.hatLevel < 0.55 * env.darkHatLevel) {
    if (narrowPass(env.darkHat, false, 'hat', input, rules, hits) > 0) for (const h of hits) h.bands.air = h.bands.airLo;
  }

  hits.sort((a, b) => a.time - b.time);

  const refOf = (key: keyof Bands): number => percentile(hits.map((h) => h.bands[key]), 0.95);
  const subRef = refOf('sub');
  const bodyRef = refOf('body');
  const crackRef = refOf('crack');
  let airRef = refOf('air');
  const loudest = Math.max(subRef, bodyRef, crackRef, airRef, 1e-9);
  const hatAirs = hits.filter((h) => h.origin === 'hat').map((h) => h.bands.air);
  const manyHats = hatAirs.length >= 2;
  const hatMedian = percentile(hatAirs, 0.5);
  if (manyHats && hatMedian > 0) airRef = Math.min(airRef, 1.4 * hatMedian);
  const airMultiplier = manyHats ? Infinity : 1;

  for (const h of hits) {
    const b = h.bands;
    const kick = bandScore(b.sub, subRef, loudest, gains.kick);
    const body = bandScore(b.body, bodyRef, loudest, gains.snare);
    const crack = bandScore(b.crack, crackRef, loudest, gains.snare);
    const snare = Math.max(Math.sqrt(body * crack), 0.6 * crack);
    const sum = b.sub + b.body + b.crack + b.air;
    const share = b.air / (sum === 0 ? 1 : sum);
    const noHat =
      share < DETECTION.HAT_MIN_SHARE / Math.max(0.01, gains.hat) &&
      h.origin !== 'hat' &&
      !(manyHats && b.air >= 0.5 * hatMedian);
    const hat = noHat ? 0 : bandScore(b.air, airRef, loudest, gains.hat, airMultiplier);
    h.scores = { kick, snare, hat };

    const decision = decideVoices(h.scores, gains, layered);
    if (h.origin === 'wide') {
      h.band = decision.primary;
      h.voices = decision.voices.slice();
    } else {
      const own: MainVoice = h.origin === 'kick' ? 'low' : 'high';
      h.band = own;
      h.voices = decision.voices.includes(own) ? [own] : [];
    }

    const unit: Record<MainVoice, number> = {
      low: bandScore(b.sub, subRef, loudest, 1),
      mid: Math.max(bandScore(b.body, bodyRef, loudest, 1), bandScore(b.crack, crackRef, loudest, 1)),
      high: bandScore(b.air, airRef, loudest, 1, airMultiplier),
    };
    h.vels = {};
    for (const v of h.voices) h.vels[v] = velocityCurve(unit[v as MainVoice]);

    let lost = false;
    for (const [key, voice] of SWITCHED) {
      if (switches[key] !== false) continue;
      const at = h.voices.indexOf(voice);
      if (at < 0) continue;
      h.voices.splice(at, 1);
      delete h.vels[voice];
      lost = true;
    }
    if (lost && h.voices.length > 0 && !h.voices.includes(h.band)) h.band = h.voices[0];
  }
  const kept = hits.filter((h) => h.voices.length > 0);

  const kit = opts.kit ?? 'groove';
  if (kit !== 'groove' && kept.length > 0) {
    const settings: FullKitSettings = {
      full: kit === 'full',
      cymbalGain: passGain(opts.cymbalGain),
      tomGain: passGain(opts.tomGain),
      rideGain: passGain(opts.rideGain),
      cymbalsOn: switches.cymbals !== false,
      tomsOn: switches.toms !== false,
      rideOn: switches.ride !== false,
    };
    cymbalPasses(kept, mono, fs, settings, (want) => {
      const key = `${want.open} ${want.tom}`;
      let rings = input.rings.get(key);
      if (!rings) input.rings.set(key, (rings = ringEnvelopes(mono, fs, want)));
      return rings;
    });
  }

  let A = 0;
  for (const h of kept) if (h.amp > A) A = h.amp;
  if (A === 0) A = 1;
  for (const h of kept) h.velocity = velocityCurve(h.amp / A);

  placeAtAttacks(kept, input);
  return { onsets: kept, flux, fluxHopSec: FRAME_HOP / fs };
}
