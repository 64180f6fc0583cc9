// Plain records shared by the groove engine, the workspace, the views and the writers.

/** Every voice id, in no particular order; ordered lists live in voices.ts. */
export type VoiceId =
  | 'low'
  | 'mid'
  | 'high'
  | 'open'
  | 'crash'
  | 'ride'
  | 'htom'
  | 'mtom'
  | 'ftom'
  | 'sidestick'
  | 'clap'
  | 'pedal'
  | 'bell'
  | 'china'
  | 'cowbell'
  | 'tamb';

/** The voices that detection can assign. */
export type DetectedVoice = 'low' | 'mid' | 'high' | 'open' | 'crash' | 'ride' | 'htom' | 'mtom' | 'ftom';

/** The voices that exist only for added notes, kits and export maps. */
export type ExtraVoice = Exclude<VoiceId, DetectedVoice>;

/** The three main voices that the wide detector scores. */
export type MainVoice = 'low' | 'mid' | 'high';

/** The decoded-audio shape the engine reads: the browser's AudioBuffer satisfies it. */
export interface AudioBufferLike {
  readonly sampleRate: number;
  readonly length: number;
  readonly duration: number;
  readonly numberOfChannels: number;
  getChannelData(channel: number): Float32Array;
}

/** Which pass found a hit; "added" for a note the user added. */
export type OnsetOrigin = 'wide' | 'kick' | 'hat' | 'added';

/** Band amplitudes of one hit: square roots of summed spectral power. */
export interface Bands {
  sub: number;
  body: number;
  crack: number;
  air: number;
  airLo: number;
}

/** Unweighted 0..1 band scores of the three main voices. */
export interface VoiceScores {
  kick: number;
  snare: number;
  hat: number;
}

/** Balance of the three main voices; a given key replaces its default of 1. */
export interface VoiceGains {
  kick: number;
  snare: number;
  hat: number;
}

/** Voice families the user can switch off; a family is off only when exactly false. */
export interface VoiceSwitches {
  kick?: boolean;
  snare?: boolean;
  hat?: boolean;
  toms?: boolean;
  cymbals?: boolean;
  ride?: boolean;
}

export type KitMode = 'groove' | 'full';

export interface DetectorOptions {
  /** 0..1, clamped; higher finds quieter hits. Default 0.65. */
  sensitivity?: number;
  gains?: Partial<VoiceGains>;
  /** A hit may carry several voices. Default true. */
  layered?: boolean;
  voices?: VoiceSwitches;
  /** "groove" finds kick, snare and hat only; "full" finds every detected voice. Default "groove". */
  kit?: KitMode | string;
  cymbalGain?: number;
  tomGain?: number;
  rideGain?: number;
}

/** One detected hit. fitGrid adds the three grid fields. */
export interface Onset {
  /** Seconds: where the hit's drum starts, found to the sample within the frame that detection found it in. */
  time: number;
  /**
   * Seconds: start of the frame in which detection found the hit. It names the hit for the
   * user's edits, as it always has, so edits saved with a project find their hits again. Absent
   * on notes the user added.
   */
  frameTime?: number;
  /** 1..127 overall loudness relative to the loudest kept hit. */
  velocity: number;
  /** Largest absolute mono sample in the 35 ms from `time`. */
  amp: number;
  /** 0..1 spectral tilt. */
  tilt: number;
  /** Primary voice. */
  band: VoiceId;
  /** Never empty in a detector result, no id twice. */
  voices: VoiceId[];
  /** Per-voice velocity 1..127, one entry per voice. */
  vels: Partial<Record<VoiceId, number>>;
  scores: VoiceScores;
  origin: OnsetOrigin;
  bands: Bands;
  /** Nearest grid step, ≥ 0. */
  gridIndex?: number;
  /** Milliseconds from the grid step; negative is early. */
  devMs?: number;
  /** The same deviation in ticks at 960 per quarter note. */
  devTicks?: number;
  /** Set by the edit stage: the hit's index in the unedited analysis, -1 for an added note. */
  srcIdx?: number;
  /** Set by the edit stage on notes the user added: the note's id. */
  addedId?: number;
}

/** An onset after the grid fit: the grid fields are always present. */
export interface GridOnset extends Onset {
  gridIndex: number;
  devMs: number;
  devTicks: number;
}

export interface DetectorResult {
  /** Sorted by time. */
  onsets: Onset[];
  /** Onset strength, one 0..1 value per 256-sample frame. */
  flux: Float32Array;
  /** 256 / sample rate. */
  fluxHopSec: number;
}

export interface DisplayPeaks {
  /** 0..1 per display bucket. */
  peaks: number[];
  /** 0..1 brightness per display bucket. */
  tone: number[];
}

export interface AnalysisResult {
  onsets: GridOnset[];
  bpm: number;
  /** Grid steps per beat: 2, 3, 4 or 8. */
  gridDiv: number;
  /** Seconds: time of grid step 0. */
  gridPhase: number;
  /** Seconds: 60 / bpm / gridDiv. */
  stepSec: number;
  /** Grid steps covered: whole bars of four beats, at least one bar. */
  steps: number;
  /**
   * Mean position of the off-beat hits within their span, in percent; 50 is straight. The span
   * is a pair of sixteenths where off-beat sixteenths are played, else the beat. In a shuffle,
   * ghost notes on the triplet's middle are not off-beats.
   */
  swingPct: number;
  /** Mean devMs; negative reads as push, positive as drag. */
  meanDevMs: number;
  /** Population standard deviation of devMs. */
  tightnessMs: number;
  flux: Float32Array;
  fluxHopSec: number;
  /** 720 display peaks, 0..1. */
  peaksHi: number[];
  /** 720 brightness values, 0..1. */
  tone: number[];
  /** Seconds: length of the analysed buffer. */
  duration: number;
}

/** What the kit-mode passes receive; gains are already clamped to 0.25..4. */
export interface FullKitSettings {
  /** True in kit mode "full": ride and tom passes run too. */
  full: boolean;
  cymbalGain: number;
  tomGain: number;
  rideGain: number;
  cymbalsOn: boolean;
  tomsOn: boolean;
  rideOn: boolean;
}
