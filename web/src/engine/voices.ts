// The voice vocabulary and detection thresholds that the engine and every view share.
import type { DetectedVoice, ExtraVoice, VoiceId } from './types';

export const DETECTED_VOICES: readonly DetectedVoice[] = [
  'low', 'mid', 'high', 'open', 'crash', 'ride', 'htom', 'mtom', 'ftom',
];

export const EXTRA_VOICES: readonly ExtraVoice[] = [
  'sidestick', 'clap', 'pedal', 'bell', 'china', 'cowbell', 'tamb',
];

/** The order in which the hit editor steps through voices. */
export const ALL_VOICES: readonly VoiceId[] = [...DETECTED_VOICES, ...EXTRA_VOICES];

/** Lane lists, kit pads and kit uploads walk voices in this order; MIDI input matches the first voice of a note. */
export const LANE_ORDER: readonly VoiceId[] = [
  'low', 'mid', 'sidestick', 'clap', 'high', 'open', 'pedal', 'tamb',
  'htom', 'mtom', 'ftom', 'cowbell', 'crash', 'china', 'ride', 'bell',
];

/** General MIDI notes of the extra voices; several export maps take this table over whole. */
export const EXTRA_VOICE_NOTES: Readonly<Record<ExtraVoice, number>> = {
  sidestick: 37,
  clap: 39,
  pedal: 44,
  bell: 53,
  china: 52,
  cowbell: 56,
  tamb: 54,
};

export const EXTRA_VOICE_LABELS: Readonly<Record<ExtraVoice, string>> = {
  sidestick: 'SIDE STICK',
  clap: 'CLAP',
  pedal: 'PEDAL HAT',
  bell: 'RIDE BELL',
  china: 'CHINA',
  cowbell: 'COWBELL',
  tamb: 'TAMBOURINE',
};

/** Upper-case lane labels; a hit with several voices joins them with "+". */
export const LANE_LABELS: Readonly<Record<VoiceId, string>> = {
  low: 'KICK',
  mid: 'SNARE',
  high: 'HAT',
  open: 'OPEN HAT',
  crash: 'CRASH',
  ride: 'RIDE',
  htom: 'HI TOM',
  mtom: 'MID TOM',
  ftom: 'FLOOR TOM',
  ...EXTRA_VOICE_LABELS,
};

const LANE_COLOR_DEFAULT = '#58aa84';

export const LANE_COLORS: Readonly<Record<VoiceId, string>> = {
  low: '#e05f3b',
  mid: '#c9a83b',
  sidestick: '#c9a83b',
  clap: '#c9a83b',
  high: '#42a3c9',
  open: '#42a3c9',
  pedal: '#42a3c9',
  htom: '#e0873b',
  mtom: '#e0873b',
  ftom: '#e0873b',
  tamb: '#9b6be0',
  cowbell: '#9b6be0',
  crash: LANE_COLOR_DEFAULT,
  china: LANE_COLOR_DEFAULT,
  ride: LANE_COLOR_DEFAULT,
  bell: LANE_COLOR_DEFAULT,
};

/** Where a hand-added note of each voice sits on the tone ramp (used as its tilt). */
export const VOICE_TONE: Readonly<Record<VoiceId, number>> = {
  low: 0.05,
  ftom: 0.14,
  mtom: 0.22,
  htom: 0.3,
  sidestick: 0.38,
  mid: 0.42,
  clap: 0.46,
  cowbell: 0.6,
  china: 0.78,
  crash: 0.8,
  bell: 0.86,
  ride: 0.88,
  tamb: 0.92,
  high: 0.95,
  open: 0.95,
  pedal: 0.95,
};

/** Colour stops of the tone ramp: position and red, green, blue. */
export const TONE_STOPS: readonly { pos: number; rgb: readonly [number, number, number] }[] = [
  { pos: 0, rgb: [224, 83, 59] },
  { pos: 0.34, rgb: [224, 164, 59] },
  { pos: 0.64, rgb: [111, 178, 59] },
  { pos: 1, rgb: [59, 160, 224] },
];

/** All MIDI time in the system is counted at this resolution. */
export const TICKS_PER_QUARTER = 960;

/** Named thresholds of the detector and its kit-mode passes. */
export const DETECTION = {
  KICK_STRONG: 0.85,
  SNARE_THR_ON_KICK: 0.75,
  VOICE_THR: { kick: 0.35, snare: 0.4, hat: 0.3 },
  BAND_FLOOR: 0.012,
  HAT_MIN_SHARE: 0.04,
  OPEN_MIN_LEVEL: 0.4,
  OPEN_MIN_SUSTAIN: 0.24,
  OPEN_MIN_SUSTAIN_WITH_SNARE: 0.3,
  OPEN_VS_LOOP: 2.2,
  OPEN_MAX_SHARE: 0.5,
  RIDE_MIN_FLOOR: 0.05,
  RIDE_MIN_COUNT: 4,
  RIDE_MAX_SPACING_SEC: 1.2,
  CRASH_STEP_UP: 1.1,
  CRASH_HOLD: 0.4,
  CRASH_TAIL_HOLD: 0.2,
  CRASH_HOLD_NO_TAIL: 0.6,
  CRASH_MAX_RISE: 1.2,
  CRASH_RIDE_COUNT: 4,
  CRASH_RIDE_SPACING_SEC: 1.5,
  CRASH_MIN_VS_LOUDEST: 0.015,
  TOM_MIN_SUSTAIN: 0.22,
  TOM_MIN_SUSTAIN_FROM_SNARE: 0.3,
  TOM_VS_LOOP: 2,
  TOM_MAX_THRESHOLD: 0.45,
  TOM_MIN_CLARITY: 0.5,
  TOM_STRONG_RATIO: 1.6,
  TOM_STRONG_MIN_CLARITY: 0.3,
  TOM_MIN_HZ: 75,
  TOM_MAX_HZ: 220,
  TOM_LONG_RING: 1.2,
  TOM_LONG_RING_MIN_CLARITY: 0.55,
  TOM_CLUSTER_RATIO: 1.15,
} as const;

/** Half-up rounding used everywhere in the engine (Math.round differs on negative halves). */
export function round(x: number): number {
  return Math.floor(x + 0.5);
}

/** Colour text rgb(r,g,b) of a 0..1 position on the tone ramp; a non-number paints as the bright end. */
export function toneColor(position: number): string {
  const p = Number.isNaN(position) ? 1 : Math.min(1, Math.max(0, position));
  let i = 0;
  while (i < TONE_STOPS.length - 1 && TONE_STOPS[i].pos < p) i++;
  const hi = TONE_STOPS[i];
  if (i === 0) return `rgb(${hi.rgb[0]},${hi.rgb[1]},${hi.rgb[2]})`;
  const lo = TONE_STOPS[i - 1];
  const f = (p - lo.pos) / (hi.pos - lo.pos);
  const ch = (k: 0 | 1 | 2) => round(lo.rgb[k] + (hi.rgb[k] - lo.rgb[k]) * f);
  return `rgb(${ch(0)},${ch(1)},${ch(2)})`;
}

/** 30 ms or more early paints red, on the grid amber, 30 ms or more late green. */
export function deviationColor(ms: number): string {
  const r = Number.isNaN(ms) ? 0 : Math.min(1, Math.max(-1, ms / 30));
  return toneColor(0.34 + 0.34 * r);
}

export function laneColor(voice: string): string {
  return Object.prototype.hasOwnProperty.call(LANE_COLORS, voice)
    ? LANE_COLORS[voice as VoiceId]
    : LANE_COLOR_DEFAULT;
}
