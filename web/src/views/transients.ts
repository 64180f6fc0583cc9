// The Transients view's geometry: the source on a 720-unit axis with its grid, a stem per
// hit, where a click sets the audition start, and how far a press has dragged a velocity.
import type { AnalysisResult, Onset, VoiceId } from '../engine/types';
import { LANE_LABELS } from '../engine/voices';
import { designDelta, fractionIn, type Geometry, type RectLike } from '../shell/pointerGeometry';
import { clamp, signed1 } from './hits';

export const TRANS_W = 720;
export const TRANS_H = 120;
/** A click this close to a grid line lands on it; this close to the left edge, at the top. */
export const SNAP_UNITS = 8;
/** Pointer pixels a press must travel before it changes the velocity, so a click stays a click. */
export const VELOCITY_THRESHOLD = 3;

export type GridKind = 'bar' | 'beat' | 'step';

export function timeX(t: number, duration: number): number {
  return duration > 0 && Number.isFinite(t) ? (t / duration) * TRANS_W : 0;
}

export const stemHeight = (velocity: number) => 18 + (velocity / 127) * 82;

export function gridLines(a: Pick<AnalysisResult, 'gridPhase' | 'stepSec' | 'steps' | 'gridDiv' | 'duration'>): { x: number; kind: GridKind }[] {
  const lines: { x: number; kind: GridKind }[] = [];
  if (!(a.duration > 0) || !(a.stepSec > 0) || !Number.isFinite(a.gridPhase)) return lines;
  for (let n = 0; n <= a.steps; n++) {
    const t = a.gridPhase + n * a.stepSec;
    if (t > a.duration) break;
    const x = timeX(t, a.duration);
    if (x < 0 || x > TRANS_W) continue;
    const kind: GridKind = n % (4 * a.gridDiv) === 0 ? 'bar' : n % a.gridDiv === 0 ? 'beat' : 'step';
    lines.push({ x, kind });
  }
  return lines;
}

/** The pointer's place on the 720-unit axis of a drawing whose rectangle is `rect`. */
export function pointerUnits(clientX: number, clientY: number, rect: RectLike, g: Geometry): number {
  return fractionIn(clientX, clientY, rect, g).x * TRANS_W;
}

/** Where a click at `x` units sets the audition start, in seconds. */
export function startAt(x: number, lines: readonly { x: number }[], duration: number): number {
  const near = lines.find((l) => Math.abs(l.x - x) <= SNAP_UNITS);
  const at = near ? near.x : x;
  if (at < SNAP_UNITS || !(duration > 0)) return 0;
  return (clamp(at, 0, TRANS_W) / TRANS_W) * duration;
}

/**
 * A velocity drag: nothing until the pointer has once moved the threshold up or down in
 * the page's own pixels, then the start velocity plus 0.9 per pixel upward.
 */
export interface VelocityDrag {
  startY: number;
  startVelocity: number;
  armed: boolean;
}

export function velocityDragStep(d: VelocityDrag, clientY: number, g: Geometry): { drag: VelocityDrag; velocity: number | null } {
  const amount = Math.round(designDelta(d.startY - clientY, g) * 0.9);
  const armed = d.armed || Math.abs(amount) >= VELOCITY_THRESHOLD;
  return { drag: armed === d.armed ? d : { ...d, armed }, velocity: armed ? clamp(d.startVelocity + amount, 1, 127) : null };
}

export function hitLabel(o: Onset, pinned: VoiceId | undefined): string {
  const voices = (o.voices.length > 0 ? o.voices : [o.band]).map((v) => LANE_LABELS[v] ?? v).join('+');
  const dev = Number.isFinite(o.devMs) ? (o.devMs as number) : 0;
  return voices + (pinned ? ' (pinned)' : '') + ' · vel ' + o.velocity + ' · ' + signed1(dev) + 'ms';
}

/** Indexes to remove for a Delete: the selection from the highest down, else the hovered hit. */
export function deletionOrder(selection: ReadonlySet<number>, hovered: number | null): number[] {
  if (selection.size > 0) return [...selection].sort((a, b) => b - a);
  return hovered === null ? [] : [hovered];
}

/** A key typed into a text field, list box or text area belongs to it. */
export function isTypingTarget(target: EventTarget | null): boolean {
  const tag = (target as { tagName?: unknown } | null)?.tagName;
  return tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA';
}
