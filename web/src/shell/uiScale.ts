// Zooms the whole page so its fixed design size fills the window at any size.

export const MIN_UI_SCALE = 0.5;
export const MAX_UI_SCALE = 3;
// Below this a resize is jitter, and a zoom write would relayout the whole page.
const MIN_CHANGE = 0.002;

export function scaleForWindow(winW: number, winH: number, designW: number, designH: number): number {
  const s = Math.min(winW / designW, winH / designH);
  if (!Number.isFinite(s)) return 1;
  return Math.min(MAX_UI_SCALE, Math.max(MIN_UI_SCALE, s));
}

let started = false;
let current = 1;

export function currentUiScale(): number {
  return current;
}

let rectsZoomed = true;

/**
 * Factor from element rectangles to pointer coordinates under the page zoom. Chromium
 * reports rectangles in zoomed pixels like its pointer events; WebKit reports them
 * unzoomed while its pointer events are zoomed.
 */
export function rectToPointerFactor(): number {
  return rectsZoomed ? 1 : current;
}

// Engines disagree on the units of getBoundingClientRect under zoom (see above), so the
// test asks whether a 100 px probe takes twice the share of the root's width at zoom 2,
// which holds in both conventions and fails where zoom does nothing.
function zoomWorks(doc: Document): boolean {
  const root = doc.documentElement;
  if (!('zoom' in root.style) || !doc.body) return false;
  const probe = doc.createElement('div');
  probe.style.cssText = 'position:absolute;visibility:hidden;left:0;top:0;width:100px;height:1px;';
  doc.body.appendChild(probe);
  const share = () => {
    const p = probe.getBoundingClientRect().width;
    const r = root.getBoundingClientRect().width;
    return { p, ratio: r > 0 ? p / r : 0 };
  };
  const plain = share();
  root.style.setProperty('zoom', '2');
  const zoomed = share();
  probe.remove();
  root.style.removeProperty('zoom');
  rectsZoomed = Math.abs(zoomed.p - 200) <= 1;
  return plain.ratio > 0 && Math.abs(zoomed.ratio / plain.ratio - 2) < 0.02;
}

/** Only the first call counts; a browser without a working zoom stays at scale 1. */
export function startUiScale(designW: number, designH: number, win: Window = window): void {
  if (started) return;
  started = true;
  const root = win.document.documentElement;
  root.style.setProperty('--ui-scale', '1');
  if (!zoomWorks(win.document)) return;
  const update = () => {
    const s = scaleForWindow(win.innerWidth, win.innerHeight, designW, designH);
    if (Math.abs(s - current) < MIN_CHANGE) return;
    current = s;
    root.style.setProperty('zoom', String(s));
    root.style.setProperty('--ui-scale', String(s));
  };
  update();
  win.addEventListener('resize', update, true);
}
