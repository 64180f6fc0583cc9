// The pocket lens's geometry: each hit's distance from its grid step as a dot, placed by
// step so that the hits of one step share a column, and the drag that nudges it.
import type { Onset } from '../engine/types';
import { rectInPointerSpace, type Geometry, type RectLike } from '../shell/pointerGeometry';
import { clamp, signed1 } from './hits';

export const POCKET_H = 110;
export const POCKET_MID = 55;
/** Units from the centre line to the scale's end. */
const POCKET_REACH = 41;
/** Just under half a step: a nudged hit never reaches the next step's pocket. */
export const NUDGE_LIMIT = 0.49;

const dev = (o: Onset) => (Number.isFinite(o.devMs) ? (o.devMs as number) : 0);

/** Milliseconds from the centre line to the top or bottom of the scale; never below 15 so a tight groove is not magnified into noise. */
export function pocketHalfRange(onsets: readonly Onset[]): number {
  let most = 15;
  for (const o of onsets) most = Math.max(most, Math.abs(dev(o)));
  return most * 1.15;
}

export function pocketX(gridIndex: number, steps: number, width: number): number {
  return ((gridIndex + 0.5) / (Math.max(0, steps) + 1)) * width;
}

/** Early hits sit above the centre line, late ones below. */
export function pocketY(devMs: number, halfRange: number): number {
  return POCKET_MID + (devMs / halfRange) * POCKET_REACH;
}

/**
 * The deviation a dot dragged `clientDy` pointer pixels (down is later) from `startMs` is
 * given, in a box whose rectangle is `rect`: pixels become drawing units through the box's
 * height on screen, so the page's zoom does not change how far a dot follows the pointer.
 */
export function nudgedMs(startMs: number, clientDy: number, rect: RectLike, g: Geometry, halfRange: number, stepSec: number): number {
  const h = rectInPointerSpace(rect, g).height;
  const units = h > 0 ? (clientDy * POCKET_H) / h : 0;
  const limit = NUDGE_LIMIT * stepSec * 1000;
  return clamp(startMs + (units * halfRange) / POCKET_REACH, -limit, limit);
}

export function pocketDotRadius(o: Onset, hovered: boolean, widthGiven: boolean): number {
  if (hovered) return widthGiven ? 5 : 6;
  return widthGiven ? 2.2 + (o.velocity / 127) * 2 : 3 + (o.velocity / 127) * 2.5;
}

export function pocketLabel(o: Onset): string {
  const ticks = Number.isFinite(o.devTicks) ? (o.devTicks as number) : 0;
  return 'step ' + (o.gridIndex ?? 0) + ' · ' + signed1(dev(o)) + 'ms (' + (ticks >= 0 ? '+' : '') + ticks + ' ticks)';
}

export function pocketLabelAt(x: number, y: number, width: number): { x: number; y: number } {
  return { x: Math.min(width - 110, x + 8), y: Math.max(14, y - 8) };
}
