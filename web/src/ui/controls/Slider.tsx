import { arrowStep, clamp01 } from './controlMath';
import { pointerFraction, trackDrag } from './pointer';

export interface SliderProps {
  value: number;
  onChange(value: number): void;
  onReset?(): void;
  title?: string;
}

export function Slider({ value, onChange, onReset, title }: SliderProps) {
  const v = clamp01(value);
  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const el = e.currentTarget;
    const at = (x: number, y: number) => onChange(clamp01(pointerFraction(el, x, y).x));
    at(e.clientX, e.clientY);
    trackDrag((m) => at(m.clientX, m.clientY));
  };
  return (
    <div
      className="tgf-slider"
      role="slider"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(v * 100)}
      aria-label={title}
      title={title}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onDoubleClick={() => onReset?.()}
      onKeyDown={(e) => {
        const step = arrowStep(e.key, e.shiftKey);
        if (step === 0) return;
        e.preventDefault();
        onChange(clamp01(v + step));
      }}
    >
      <div className="rail" />
      <div className="fill" style={{ width: v * 100 + '%' }} />
      <div className="bead" style={{ left: v * 100 + '%' }} />
    </div>
  );
}
