import { currentUiScale, rectToPointerFactor } from '../../shell/uiScale';

// Pointer positions inside the scaled page. The page is laid out at its design size and
// drawn scaled; element rectangles come in the pointer's own viewport pixels (the UI scale
// measures that this holds), while movements are wanted in design pixels. Every control
// converts through here.

export interface RectLike {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Geometry {
  /** Element rectangle units to pointer units: 1 where rectangles include the page's scale. */
  rectFactor: number;
  /** The page's scale. */
  zoom: number;
}

/** The rectangle in the pointer events' own pixels. */
export function rectInPointerSpace(rect: RectLike, g: Geometry): RectLike {
  const k = g.rectFactor > 0 ? g.rectFactor : 1;
  return { left: rect.left * k, top: rect.top * k, width: rect.width * k, height: rect.height * k };
}

/** Where a pointer sits across a rectangle, 0 at its left or top edge and 1 at the other. */
export function fractionIn(clientX: number, clientY: number, rect: RectLike, g: Geometry): { x: number; y: number } {
  const r = rectInPointerSpace(rect, g);
  return {
    x: r.width > 0 ? (clientX - r.left) / r.width : 0,
    y: r.height > 0 ? (clientY - r.top) / r.height : 0,
  };
}

/** A pointer movement in the page's own (design) pixels. */
export function designDelta(clientDelta: number, g: Geometry): number {
  return g.zoom > 0 ? clientDelta / g.zoom : clientDelta;
}

/** The page's scale and its rectangle convention, as the UI scale measured them. */
export function geometryOf(): Geometry {
  return { rectFactor: rectToPointerFactor(), zoom: currentUiScale() };
}

/** The pointer's fraction across an element on screen. */
export function pointerFraction(el: Element, clientX: number, clientY: number): { x: number; y: number } {
  return fractionIn(clientX, clientY, el.getBoundingClientRect(), geometryOf());
}

/**
 * Follows a drag on the window, so it continues outside the control, until the primary
 * button is released; the listeners go with it. `onRelease` sees where the button came
 * up: an engine that coalesces moves may send no move to that last position, and a drag
 * flung past a control's end must still land on the end.
 */
export function trackDrag(
  onMove: (e: PointerEvent) => void,
  onEnd?: () => void,
  win: Window = window,
  onRelease?: (e: PointerEvent) => void,
): void {
  const move = (e: PointerEvent) => onMove(e);
  const up = (e: PointerEvent) => {
    win.removeEventListener('pointermove', move);
    win.removeEventListener('pointerup', up);
    win.removeEventListener('pointercancel', up);
    if (e.type === 'pointerup') onRelease?.(e);
    onEnd?.();
  };
  win.addEventListener('pointermove', move);
  win.addEventListener('pointerup', up);
  win.addEventListener('pointercancel', up);
}

/**
 * Keeps the pointer's events coming to the control while the button is down, also once
 * the pointer leaves it or the view; an engine without the pointer (a synthetic press)
 * simply goes without.
 */
export function holdPointer(el: Element, pointerId: number): void {
  try {
    el.setPointerCapture(pointerId);
  } catch {
    // no active pointer with that id
  }
}
