import type { ReactNode } from 'react';
import { clamp01, dragLevel, faderKeyLevel, FLOOR_DB, positionFromLevel, UNITY_POS } from './controlMath';
import { holdPointer, pointerFraction, geometryOf, trackDrag } from './pointer';
import { rectInPointerSpace } from '../../shell/pointerGeometry';
import { useLatest } from './useLatest';

export interface PadFaderProps {
  /** dB; minus infinity is silent. */
  level: number;
  /** A level, minus infinity, or undefined to reset the pad. */
  onChange(level: number | undefined): void;
  label: string;
  children?: ReactNode;
}

export function PadFader({ level, onChange, label, children }: PadFaderProps) {
  const pos = positionFromLevel(level);
  // A drag outlives the render it began in; it reports through the newest callback.
  const report = useLatest(onChange);
  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const el = e.currentTarget;
    const width = rectInPointerSpace(el.getBoundingClientRect(), geometryOf()).width;
    let p = pos;
    let x = e.clientX;
    if (!e.shiftKey) {
      p = clamp01(pointerFraction(el, e.clientX, e.clientY).x);
      onChange(dragLevel(p, false));
    }
    const move = (m: PointerEvent) => {
      const dx = m.clientX - x;
      x = m.clientX;
      if (width <= 0 || dx === 0) return;
      p = clamp01(p + (dx / width) * (m.shiftKey ? 0.2 : 1));
      report.current(dragLevel(p, m.shiftKey));
    };
    holdPointer(el, e.pointerId);
    trackDrag(move, undefined, window, move);
  };
  return (
    <div
      className="tgf-pad-fader"
      role="slider"
      aria-label={label + ' level'}
      aria-valuemin={FLOOR_DB}
      aria-valuemax={6}
      aria-valuenow={level > -Infinity ? level : FLOOR_DB}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onDoubleClick={() => onChange(undefined)}
      onKeyDown={(e) => {
        const next = faderKeyLevel(level, e.key, e.shiftKey);
        if (next === null) return;
        e.preventDefault();
        onChange(next);
      }}
    >
      {children}
      <div className="tgf-pad-unity" style={{ left: UNITY_POS * 100 + '%' }} />
      <div className="tgf-pad-cap" style={{ left: pos * 100 + '%' }} />
    </div>
  );
}

