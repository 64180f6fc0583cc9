// Scales the whole page so its fixed design size fills the window at any size.
//
// The page root is laid out at the design size (the window's size divided by the scale)
// and drawn scaled with a CSS transform (shell.css reads "--ui-scale"). CSS zoom would lay
// the text out again at the zoomed size, and WebKitGTK raises every font that zooms below
// 9 device pixels back to 9: at the editor's smallest size that makes most texts half as
// large again and the faceplate clips and overlaps. A transform keeps the design layout at
// every size, and both engines report element rectangles in the same viewport pixels as
// their pointer events.

export const MIN_UI_SCALE = 0.5;
export const MAX_UI_SCALE = 3;
// Below this a resize is jitter, and a scale write would relayout the whole page.
const MIN_CHANGE = 0.002;

export function scaleForWindow(winW: number, winH: number, designW: number, designH: number): number {
  const s = Math.min(winW / designW, winH / designH);
  if (!Number.isFinite(s)) return 1;
  return Math.min(MAX_UI_SCALE, Math.max(MIN_UI_SCALE, s));
}

let started = false;
let current = 1;
let rectFactor: number | null = 1;
let page: Document | null = null;

export function currentUiScale(): number {
  return current;
}

/**
 * Factor from element rectangles to pointer coordinates. Rectangles include the page's
 * transform in every engine this page meets (the factor is 1); it is measured anyway, so
 * an engine that reported them untransformed would still get its pointer math right.
 */
export function rectToPointerFactor(): number {
  // Measured on first use after a change: by then the page's styles are surely in place.
  if (rectFactor === null) rectFactor = page ? measureRectFactor(page, current) : 1;
  return rectFactor;
}

function scaledRoot(doc: Document): HTMLElement | null {
  return doc.getElementById('root') ?? doc.body;
}

// A 100 px probe inside the scaled root is 100 x scale pointer pixels wide.
function measureRectFactor(doc: Document, scale: number): number {
  const root = scaledRoot(doc);
  if (!root) return 1;
  const probe = doc.createElement('div');
  probe.style.cssText = 'position:absolute;visibility:hidden;left:0;top:0;width:100px;height:1px;';
  root.appendChild(probe);
  const width = probe.getBoundingClientRect().width;
  probe.remove();
  return width > 0 && Math.abs(width - 100 * scale) > 1 ? (100 * scale) / width : 1;
}

/** Only the first call counts. */
export function startUiScale(designW: number, designH: number, win: Window = window): void {
  if (started) return;
  started = true;
  const doc = win.document;
  page = doc;
  const root = doc.documentElement;
  root.style.setProperty('--ui-scale', '1');
  const update = () => {
    const s = scaleForWindow(win.innerWidth, win.innerHeight, designW, designH);
    if (Math.abs(s - current) < MIN_CHANGE) return;
    current = s;
    root.style.setProperty('--ui-scale', String(s));
    rectFactor = null;
  };
  update();
  win.addEventListener('resize', update, true);
}
