// Where the tour's ring and card go. Everything here is in design pixels: the tour is drawn
// inside the scaled page root, so a rectangle the engine reports must first be brought back
// from the window's pixels to the page's own.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const SPOT_GROW = 6;
export const CARD_WIDTH = 416;
const EDGE = 8;
const GAP = 12;
/** Room below a target that the card needs before it goes above instead. */
const ROOM_BELOW = 260;
const BOTTOM_OFFSET = 64;

/** The page's background, darkened for the dim around the ring; unknown forms get plain black. */
export function backdropColor(cssColor: string): string {
  const m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/.exec(cssColor.trim());
  if (!m) return 'rgba(0, 0, 0, 0.65)';
  return `rgba(${m[1]}, ${m[2]}, ${m[3]}, 0.72)`;
}

/**
 * A client rectangle in design pixels. `rectFactor` turns the engine's rectangles into
 * window pixels (1 where they already include the page's scale) and `uiScale` turns window
 * pixels into the page's own.
 */
export function toDesign(r: Rect, rectFactor: number, uiScale: number): Rect {
  const k = (rectFactor > 0 && Number.isFinite(rectFactor) ? rectFactor : 1) / (uiScale > 0 && Number.isFinite(uiScale) ? uiScale : 1);
  return { left: r.left * k, top: r.top * k, width: r.width * k, height: r.height * k };
}

export const grow = (r: Rect, by = SPOT_GROW): Rect => ({ left: r.left - by, top: r.top - by, width: r.width + 2 * by, height: r.height + 2 * by });

export interface CardPlace {
  left: number;
  top: number;
  width: number;
}

/**
 * The card beside the spotlight, or centred near the bottom without one. It stays inside
 * the window on every side: a tall card above a target near the top is pushed down rather
 * than cut off at the top edge.
 */
export function placeCard(spot: Rect | null, viewW: number, viewH: number, cardH: number): CardPlace {
  const width = Math.max(0, Math.min(CARD_WIDTH, viewW - 2 * EDGE));
  if (!spot) {
    return { left: (viewW - width) / 2, top: Math.max(EDGE, viewH - BOTTOM_OFFSET - cardH), width };
  }
  const left = Math.min(Math.max(spot.left, EDGE), Math.max(EDGE, viewW - CARD_WIDTH - EDGE));
  const bottom = spot.top + spot.height;
  let top = bottom + ROOM_BELOW < viewH ? bottom + GAP : spot.top - GAP - cardH;
  top = Math.min(top, viewH - EDGE - cardH);
  top = Math.max(top, EDGE);
  return { left, top, width };
}
