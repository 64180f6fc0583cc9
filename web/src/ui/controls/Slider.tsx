import { clamp01, keyValue } from './controlMath';
import { holdPointer, pointerFraction, trackDrag } from './pointer';
import { useLatest } from './useLatest';

export interface SliderProps {
  value: number;
  onChange(value: number): void;
  onReset?(): void;
  title?: string;
  /** What the slider means at its value, for assistive technology ("100%"), when that is not the 0..100 position. */
  valueText?: string;
}

export function Slider({ value, onChange, onReset, title, valueText }: SliderProps) {
  const v = clamp01(value);
  // A drag outlives the render it began in; it reports through the newest callback.
  const report = useLatest(onChange);
  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const el = e.currentTarget;
    const at = (x: number, y: number) => report.current(clamp01(pointerFraction(el, x, y).x));
    at(e.clientX, e.clientY);
    holdPointer(el, e.pointerId);
    trackDrag(
      (m) => at(m.clientX, m.clientY),
      undefined,
      window,
      (up) => at(up.clientX, up.clientY),
    );
  };
  return (
    <div
      className="tgf-slider"
      role="slider"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(v * 100)}
      aria-valuetext={valueText}
      aria-label={title}
      title={title}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onDoubleClick={() => onReset?.()}
      onKeyDown={(e) => {
        const next = keyValue(v, e.key, e.shiftKey);
        if (next === null) return;
        e.preventDefault();
        onChange(next);
      }}
    >
      <div className="rail" />
      <div className="fill" style={{ width: v * 100 + '%' }} />
      <div className="bead" style={{ left: v * 100 + '%' }} />
    </div>
  );
}
