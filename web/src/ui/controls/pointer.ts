// Pointer positions inside zoomed content. The page is zoomed as a whole with CSS zoom,
// and engines disagree about it: Chromium reports element rectangles in the same zoomed
// viewport pixels as pointer events, WebKit reports rectangles in unzoomed pixels while
// its pointer events stay zoomed. Every control converts through here.

export type RectConvention = 'zoomed' | 'unzoomed';

let measured: RectConvention | null = null;

/** Measured once per page with a probe inside a zoom of 2. */
export function rectConvention(doc: Document = document): RectConvention {
  if (measured) return measured;
  if (!doc.body) return 'zoomed';
  const outer = doc.createElement('div');
  outer.style.cssText = 'position:absolute;left:0;top:0;visibility:hidden;pointer-events:none;zoom:2';
  const inner = doc.createElement('div');
  inner.style.cssText = 'width:100px;height:1px';
  outer.appendChild(inner);
  doc.body.appendChild(outer);
  const w = inner.getBoundingClientRect().width;
  outer.remove();
  measured = Math.abs(w - 100) <= 1 ? 'unzoomed' : 'zoomed';
  return measured;
}

/** The product of the CSS zoom of the element and all its ancestors. */
export function effectiveZoom(el: Element | null): number {
  let z = 1;
  for (let n: Element | null = el; n; n = n.parentElement) {
    const v = parseFloat(getComputedStyle(n).getPropertyValue('zoom'));
    if (Number.isFinite(v) && v > 0) z *= v;
  }
  return z;
}

export interface RectLike {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Geometry {
  convention: RectConvention;
  zoom: number;
}

/** The rectangle in the pointer events' own pixels. */
export function rectInPointerSpace(rect: RectLike, g: Geometry): RectLike {
  const k = g.convention === 'unzoomed' ? g.zoom : 1;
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

export function geometryOf(el: Element): Geometry {
  return { convention: rectConvention(el.ownerDocument), zoom: effectiveZoom(el) };
}

/** The pointer's fraction across an element on screen. */
export function pointerFraction(el: Element, clientX: number, clientY: number): { x: number; y: number } {
  return fractionIn(clientX, clientY, el.getBoundingClientRect(), geometryOf(el));
}

/**
 * Follows a drag on the window, so it continues outside the control, until the primary
 * button is released; the listeners go with it.
 */
export function trackDrag(onMove: (e: PointerEvent) => void, onEnd?: () => void, win: Window = window): void {
  const move = (e: PointerEvent) => onMove(e);
  const up = () => {
    win.removeEventListener('pointermove', move);
    win.removeEventListener('pointerup', up);
    win.removeEventListener('pointercancel', up);
    onEnd?.();
  };
  win.addEventListener('pointermove', move);
  win.addEventListener('pointerup', up);
  win.addEventListener('pointercancel', up);
}
