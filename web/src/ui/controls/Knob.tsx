import { useRef, type ReactNode } from 'react';
import { arcPath, clamp01, KNOB_ARC_MIN, keyValue, knobAngle, knobDragValue, knobPointer } from './controlMath';
import { geometryOf, holdPointer, trackDrag } from './pointer';
import { designDelta } from '../../shell/pointerGeometry';
import { useLatest } from './useLatest';

export interface KnobProps {
  value: number;
  onChange(value: number): void;
  onReset?(): void;
  color: string;
  size?: number;
  label?: ReactNode;
  readout?: ReactNode;
  title?: string;
  disabled?: boolean;
  /** What the knob means at its value, for assistive technology, when that is not the 0..100 position. */
  valueText?: string;
}

export function Knob({ value, onChange, onReset, color, size = 40, label, readout, title, disabled = false, valueText }: KnobProps) {
  const v = clamp01(value);
  const drag = useRef<{ value: number; y: number } | null>(null);
  // A drag outlives the render it began in; it reports through the newest callback.
  const report = useLatest(onChange);
  const arc = !disabled && v > KNOB_ARC_MIN;
  const p = knobPointer(v);

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if (disabled || e.button !== 0) return;
    e.preventDefault();
    const g = geometryOf();
    drag.current = { value: v, y: e.clientY };
    const body = document.body.style;
    const cursor = body.cursor;
    body.cursor = 'ns-resize';
    const move = (m: PointerEvent) => {
      const d = drag.current;
      if (!d || m.clientY === d.y) return;
      d.value = knobDragValue(d.value, designDelta(d.y - m.clientY, g), m.shiftKey);
      d.y = m.clientY;
      report.current(d.value);
    };
    holdPointer(e.currentTarget, e.pointerId);
    trackDrag(
      move,
      () => {
        drag.current = null;
        body.cursor = cursor;
      },
      window,
      move,
    );
  };

  return (
    <div className="tgf-knob-cell">
      {label}
      <div
        className="tgf-knob"
        role="slider"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(v * 100)}
        aria-valuetext={valueText}
        aria-label={typeof title === 'string' ? title : undefined}
        aria-disabled={disabled || undefined}
        tabIndex={disabled ? -1 : 0}
        title={title}
        style={{ width: size, height: size }}
        onPointerDown={onPointerDown}
        onDoubleClick={() => !disabled && onReset?.()}
        onWheel={(e) => {
          if (disabled || e.deltaY === 0) return;
          onChange(clamp01(v + (e.deltaY < 0 ? 0.01 : -0.01)));
        }}
        onKeyDown={(e) => {
          if (disabled) return;
          const next = keyValue(v, e.key, e.shiftKey);
          if (next === null) return;
          e.preventDefault();
          onChange(next);
        }}
      >
        <svg viewBox="0 0 44 44" width={size} height={size} aria-hidden="true">
          <path d={arcPath(135, 405)} fill="none" stroke="#202632" strokeWidth={4} />
          {arc && (
            <>
              <path d={arcPath(135, knobAngle(v))} fill="none" stroke={color} strokeWidth={12} strokeLinecap="round" opacity={0.55} style={{ filter: 'blur(3px)' }} />
              <path d={arcPath(135, knobAngle(v))} fill="none" stroke={color} strokeWidth={4} strokeLinecap="round" data-part="value" style={{ filter: `drop-shadow(0 0 2px ${color})` }} />
            </>
          )}
          <line {...p} stroke={disabled ? '#4a505c' : '#fff'} strokeWidth={2} strokeLinecap="round" style={arc ? { filter: `drop-shadow(0 0 2px ${color})` } : undefined} />
        </svg>
      </div>
      {readout}
    </div>
  );
}
