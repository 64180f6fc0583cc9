import { currentUiScale, rectToPointerFactor } from '../../shell/uiScale';
import { fractionIn, type Geometry } from '../../shell/pointerGeometry';

// The pointer on screen: the page's measured geometry, and drags that follow the pointer
// past the control. The arithmetic lives with the UI scale.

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
