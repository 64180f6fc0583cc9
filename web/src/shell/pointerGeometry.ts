// Pointer positions inside the scaled page. The page is laid out at its design size and
// drawn scaled; element rectangles come in the pointer's own viewport pixels (the UI scale
// measures that this holds), while movements are wanted in design pixels. Every control
// and view converts through here.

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
