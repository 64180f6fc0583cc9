// Texts the faceplate computes from the workspace's state.
import type { AnalysisResult } from '../engine/types';
import { deviationColor } from '../engine/voices';

export function sourceKind(sourceName: string | null, hasSongMap: boolean): string {
  if (sourceName && sourceName.startsWith('DAW capture')) return 'DAW capture';
  return hasSongMap ? 'Song' : 'Loop';
}

export interface Stat {
  label: string;
  value: string;
  color?: string;
}

export function grooveStats(muted: AnalysisResult | null, gridDiv: number): Stat[] {
  if (!muted) return ['Swing', 'Push', 'Tightness', 'Bars'].map((label) => ({ label, value: '\u2014' }));
  const perBar = gridDiv * 4;
  return [
    { label: 'Swing', value: muted.swingPct.toFixed(1) + '%' },
    {
      label: muted.meanDevMs <= 0 ? 'Push' : 'Drag',
      value: Math.abs(muted.meanDevMs).toFixed(1) + ' ms',
      color: deviationColor(muted.meanDevMs),
    },
    { label: 'Tightness', value: '\u00b1' + muted.tightnessMs.toFixed(1) + ' ms' },
    { label: 'Bars', value: muted.steps / perBar + ' \u00d7 ' + perBar },
  ];
}

/** The shown source tempo: the effective tempo as a whole number. */
export const tempoReadout = (tempo: number) => String(Math.floor(tempo + 0.5));

export function knobTitle(name: string, kind: 'balance' | 'sensitivity', setting: number): string {
  return name + ' \u2014 ' + kind + ' \u00d7' + setting.toFixed(2) + '. Double-click resets.';
}

export function lampTitle(name: string, on: boolean): string {
  const n = name.toLowerCase();
  return on ? 'Listening for ' + n + ' \u2014 click to switch off' : 'Not listening for ' + n + ' \u2014 click to switch on';
}

export function isApplePlatform(platform: string, userAgent: string): boolean {
  const text = platform || userAgent;
  return /Mac|iPhone|iPad/.test(text);
}

export function shortcutLabels(apple: boolean): { undo: string; redo: string } {
  return apple ? { undo: '\u2318Z', redo: '\u21e7\u2318Z' } : { undo: 'Ctrl+Z', redo: 'Ctrl+Shift+Z' };
}

/** The MIDI Out editor's hint line: the export map's own hint, then how the editor is used. */
export function midiOutHint(mapHint: string, undoLabel: string): string {
  return mapHint + ' \u00b7 click selects (shift adds, drag = lasso) \u00b7 drag moves \u00b7 double-click adds \u00b7 ' + undoLabel + ' undoes';
}

/** Audition tempo text as typed: digits and points only. */
export const auditionTempoText = (typed: string) => typed.replace(/[^0-9.]/g, '');

/** A typed audition tempo held to half to twice the loop's tempo, to 0.1 BPM; null leaves it as it was. */
export function auditionTempoFrom(text: string, loopTempo: number): number | null {
  const n = parseFloat(text);
  if (!Number.isFinite(n) || n <= 0) return null;
  return clampAuditionTempo(n, loopTempo);
}

export function clampAuditionTempo(bpm: number, loopTempo: number): number {
  const c = Math.min(loopTempo * 2, Math.max(loopTempo / 2, bpm));
  return Math.floor(c * 10 + 0.5) / 10;
}
