// The velocity lens's geometry: a stem per hit along the loop, its top at the velocity,
// and the drag that sets it wherever the pointer is.
import { fractionIn, type Geometry, type RectLike } from '../shell/pointerGeometry';
import { clamp } from './hits';

export const VELOCITY_H = 96;
const BASE = 86;
const SPAN = 76;

export const velocityY = (v: number) => BASE - (v / 127) * SPAN;

export function velocityX(time: number, duration: number, width: number): number {
  return duration > 0 && Number.isFinite(time) ? (time / duration) * width : 0;
}

/** The velocity at the pointer in a box whose rectangle is `rect`; above the drawing 127, below the base 1. */
export function velocityAt(clientX: number, clientY: number, rect: RectLike, g: Geometry): number {
  const y = fractionIn(clientX, clientY, rect, g).y * VELOCITY_H;
  return clamp(Math.round(((BASE - y) / SPAN) * 127), 1, 127);
}

export function velocityLabelAt(x: number, v: number, width: number): { x: number; y: number } {
  const bar = BASE - velocityY(v);
  return { x: Math.min(width - 24, x + 6), y: Math.max(9, 82 - bar) };
}
