// The Extract workspace's detection and feel settings, and how they become detector options.
import type { DetectorOptions, KitMode, VoiceGains } from '../engine/types';

export type GridDiv = 2 | 3 | 4 | 8;

export const GRID_CHOICES: readonly { value: GridDiv; label: string }[] = [
  { value: 2, label: '8th' },
  { value: 3, label: '8T' },
  { value: 4, label: '16th' },
  { value: 8, label: '32nd' },
];

export interface VoiceSwitchState {
  kick: boolean;
  snare: boolean;
  hat: boolean;
  toms: boolean;
  cymbals: boolean;
  ride: boolean;
}

export interface DetectSettings {
  sensitivity: number;
  gridDiv: GridDiv;
  gains: VoiceGains;
  layered: boolean;
  voices: VoiceSwitchState;
  kit: KitMode;
  cymbalGain: number;
  tomGain: number;
  rideGain: number;
}

export const DEFAULT_SENSITIVITY = 0.65;

export function defaultDetectSettings(kit: KitMode = 'full'): DetectSettings {
  return {
    sensitivity: DEFAULT_SENSITIVITY,
    gridDiv: 4,
    gains: { kick: 1, snare: 1, hat: 1 },
    layered: true,
    voices: { kick: true, snare: true, hat: true, toms: true, cymbals: true, ride: true },
    kit,
    cymbalGain: 1,
    tomGain: 1,
    rideGain: 1,
  };
}

export function detectorOptions(s: DetectSettings): DetectorOptions {
  return {
    sensitivity: s.sensitivity,
    gains: s.gains,
    layered: s.layered,
    kit: s.kit,
    cymbalGain: s.cymbalGain,
    tomGain: s.tomGain,
    rideGain: s.rideGain,
    voices: s.voices,
  };
}

export const FALLBACK_TEMPO = 120;

export function effectiveTempo(bpmOverride: number | null): number {
  return bpmOverride !== null && Number.isFinite(bpmOverride) && bpmOverride > 0 ? bpmOverride : FALLBACK_TEMPO;
}

/** The source tempo field's range. */
export const SOURCE_TEMPO_MIN = 40;
export const SOURCE_TEMPO_MAX = 220;

/**
 * What a committed source tempo text sets `bpmOverride` to: none for an empty text, 0 or
 * anything that is not a number, else the number held within the field's range.
 */
export function parseSourceTempo(text: string): number | null {
  const t = text.trim();
  if (t === '') return null;
  const n = Number(t);
  if (!Number.isFinite(n) || n === 0) return null;
  return Math.min(SOURCE_TEMPO_MAX, Math.max(SOURCE_TEMPO_MIN, n));
}

/**
 * While the field is being typed in, only a number already inside the range is applied:
 * the first digits of "120" would otherwise re-run the analysis at 40 BPM.
 */
export function typedSourceTempo(text: string): number | null | undefined {
  const t = text.trim();
  const n = Number(t);
  if (t === '' || !Number.isFinite(n)) return undefined;
  return n >= SOURCE_TEMPO_MIN && n <= SOURCE_TEMPO_MAX ? n : undefined;
}

/** A sensitivity slider value as the setting keeps it: two decimals within 0..1. */
export function sensitivityFromSlider(v: number): number {
  const c = Math.min(1, Math.max(0, Number.isFinite(v) ? v : DEFAULT_SENSITIVITY));
  return Math.round(c * 100) / 100;
}

export const FEEL_MAX = 150;
export const feelToSlider = (pct: number) => pct / FEEL_MAX;
export const feelFromSlider = (v: number) => Math.floor(Math.min(1, Math.max(0, v)) * FEEL_MAX + 0.5);

export type KnobSetting = 'kick' | 'snare' | 'hat' | 'tomGain' | 'cymbalGain' | 'rideGain';

export interface DetectKnob {
  name: string;
  setting: KnobSetting;
  /** The voice switch that the knob's lamp flips. */
  switchKey: keyof VoiceSwitchState;
  tone: number;
  kind: 'balance' | 'sensitivity';
  fullKitOnly: boolean;
}

export const DETECT_KNOBS: readonly DetectKnob[] = [
  { name: 'Kick', setting: 'kick', switchKey: 'kick', tone: 0.05, kind: 'balance', fullKitOnly: false },
  { name: 'Snare', setting: 'snare', switchKey: 'snare', tone: 0.42, kind: 'balance', fullKitOnly: false },
  { name: 'Hat', setting: 'hat', switchKey: 'hat', tone: 0.95, kind: 'balance', fullKitOnly: false },
  { name: 'Toms', setting: 'tomGain', switchKey: 'toms', tone: 0.22, kind: 'sensitivity', fullKitOnly: true },
  { name: 'Cymbals', setting: 'cymbalGain', switchKey: 'cymbals', tone: 0.8, kind: 'sensitivity', fullKitOnly: true },
  { name: 'Ride', setting: 'rideGain', switchKey: 'ride', tone: 0.88, kind: 'sensitivity', fullKitOnly: true },
];

export function knobSettingValue(s: DetectSettings, k: KnobSetting): number {
  return k === 'kick' || k === 'snare' || k === 'hat' ? s.gains[k] : s[k];
}

/** Balance knobs cover 0..2, the full-kit ones 0.25..2. */
export function knobFromSetting(k: DetectKnob, setting: number): number {
  return k.kind === 'balance' ? setting / 2 : (setting - 0.25) / 1.75;
}

export function settingFromKnob(k: DetectKnob, value: number): number {
  const v = Math.min(1, Math.max(0, value));
  return k.kind === 'balance' ? v * 2 : 0.25 + v * 1.75;
}

export function withKnobSetting(s: DetectSettings, k: KnobSetting, value: number): DetectSettings {
  if (k === 'kick' || k === 'snare' || k === 'hat') return { ...s, gains: { ...s.gains, [k]: value } };
  return { ...s, [k]: value };
}

/** The horizontal zoom steps shared by the Transients view and the MIDI Out editor. */
export const ZOOM_STEPS: readonly number[] = [1, 1.5, 2, 3, 4, 6, 8];

export function stepZoom(current: number, d: number): number {
  const i = Math.max(0, ZOOM_STEPS.indexOf(current));
  return ZOOM_STEPS[Math.min(ZOOM_STEPS.length - 1, Math.max(0, i + d))];
}

/** The centre of a scroller's view as a fraction of its content; 0.5 when not zoomed. */
export function viewCentre(scrollLeft: number, visible: number, zoom: number): number {
  if (zoom === 1) return 0.5;
  return (scrollLeft + visible / 2) / Math.max(1, visible * zoom);
}

export function scrollForCentre(fraction: number, visible: number, zoom: number): number {
  return Math.max(0, fraction * visible * zoom - visible / 2);
}

/** The offset that shows another scroller at the same fraction of its scrollable width. */
export function linkedScroll(from: { left: number; width: number; visible: number }, to: { width: number; visible: number }): number {
  const f = from.left / Math.max(1, from.width - from.visible);
  return f * Math.max(0, to.width - to.visible);
}

/** Detection back to its defaults, except the sensitivity, grid and kit mode, which the user sets on purpose. */
export function resetDetection(s: DetectSettings): DetectSettings {
  const d = defaultDetectSettings(s.kit);
  return { ...s, gains: d.gains, cymbalGain: 1, tomGain: 1, rideGain: 1, voices: d.voices, layered: true };
}
