import { useEffect, useReducer, useRef } from 'react';

/** How long a held pointer may rest before the held value catches up anyway. */
export const PRESSED_QUIET_MS = 300;

/**
 * The value, except that while a pointer is held it stays at what it was when the press
 * began, catching up on release (or after the value rests for `quietMs`). A drag then
 * changes the value on every move, but whatever is made from this one is made once, when
 * the drag settles, and always before the pointer can press anything else.
 */
export function useSettledWhilePressed<T>(value: T, quietMs = PRESSED_QUIET_MS): T {
  const [, wake] = useReducer((n: number) => n + 1, 0);
  const shown = useRef(value);
  const latest = useRef(value);
  latest.current = value;
  const pressed = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    const release = () => {
      pressed.current = false;
      clearTimeout(timer.current);
      if (shown.current !== latest.current) wake();
    };
    const down = () => {
      pressed.current = true;
    };
    const up = (e: PointerEvent) => {
      if (e.buttons === 0) release();
    };
    window.addEventListener('pointerdown', down, true);
    window.addEventListener('pointerup', up, true);
    window.addEventListener('pointercancel', release, true);
    window.addEventListener('blur', release);
    return () => {
      clearTimeout(timer.current);
      window.removeEventListener('pointerdown', down, true);
      window.removeEventListener('pointerup', up, true);
      window.removeEventListener('pointercancel', release, true);
      window.removeEventListener('blur', release);
    };
  }, []);

  if (!pressed.current) shown.current = value;

  useEffect(() => {
    if (shown.current === value) return;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      shown.current = latest.current;
      wake();
    }, quietMs);
  }, [value, quietMs]);

  return shown.current;
}
