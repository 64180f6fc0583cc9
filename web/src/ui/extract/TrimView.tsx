// Replaces the Transients view while the source is trimmed: the raw source with its in and
// out handles, bar buttons that cut an exact length from the in point, and Apply.
import { useMemo, useRef } from 'react';
import type { AudioBufferLike } from '../../engine/types';
import {
  barButtonEnabled,
  barButtonSelection,
  barLabel,
  dragHandle,
  TRIM_BARS,
  TRIM_COLUMNS,
  trimPeaks,
  trimReadout,
  type TrimSelection,
} from '../../extract/trim';
import { holdPointer, pointerFraction, trackDrag } from '../controls/pointer';

const W = 720;
const H = 64;

export function TrimView(p: {
  raw: AudioBufferLike;
  tempo: number;
  selection: TrimSelection;
  setSelection(s: TrimSelection): void;
  apply(): void;
  close(): void;
}) {
  const peaks = useMemo(() => trimPeaks(p.raw), [p.raw]);
  const svg = useRef<SVGSVGElement>(null);
  const dur = p.raw.duration > 0 ? p.raw.duration : 1;
  const x = (t: number) => (t / dur) * W;
  const { a, b } = p.selection;
  // The selection as the drag last set it: moves arrive faster than renders.
  const live = useRef(p.selection);
  live.current = p.selection;

  const press = (e: React.PointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 || !svg.current) return;
    const el = svg.current;
    holdPointer(el, e.pointerId);
    const timeAt = (cx: number, cy: number) => pointerFraction(el, cx, cy).x * dur;
    const first = dragHandle(live.current, timeAt(e.clientX, e.clientY), dur);
    live.current = first.sel;
    p.setSelection(first.sel);
    const move = (ev: PointerEvent) => {
      const next = dragHandle(live.current, timeAt(ev.clientX, ev.clientY), dur, first.handle).sel;
      live.current = next;
      p.setSelection(next);
    };
    trackDrag(move, undefined, window, move);
  };

  return (
    <div className="tgf-trim" data-testid="trim">
      <div className="tgf-trim-head">
        <span className="tgf-cap">Trim</span>
        <span className="tgf-hint">drag a handle to set in/out · bar buttons cut an exact length from the in point</span>
        <span className="tgf-flex" />
        <span className="tgf-trim-len" data-testid="trim-length">{trimReadout(p.selection, p.tempo)}</span>
      </div>
      <svg ref={svg} className="tgf-trim-draw" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" onPointerDown={press}>
        {peaks.map((v, c) => {
          const start = (c / TRIM_COLUMNS) * dur;
          const inside = start >= a && start <= b;
          const h = Math.max(1, v * 56);
          return (
            <rect
              key={c}
              x={(c / TRIM_COLUMNS) * W}
              y={(H - h) / 2}
              width={2 - 0.2}
              height={h}
              fill={inside ? 'var(--acc)' : 'var(--line2)'}
              opacity={inside ? 0.75 : 0.6}
            />
          );
        })}
        <rect x={0} y={0} width={Math.max(0, x(a))} height={H} fill="black" opacity={0.35} />
        <rect x={x(b)} y={0} width={Math.max(0, W - x(b))} height={H} fill="black" opacity={0.35} />
        <line x1={x(a)} x2={x(a)} y1={0} y2={H} stroke="var(--acc)" strokeWidth={1.6} />
        <line x1={x(b)} x2={x(b)} y1={0} y2={H} stroke="var(--acc)" strokeWidth={1.6} />
        <rect x={x(a)} y={0} width={6} height={12} fill="var(--acc)" />
        <rect x={x(b) - 6} y={0} width={6} height={12} fill="var(--acc)" />
      </svg>
      <div className="tgf-trim-foot">
        <span className="tgf-note">From the in point:</span>
        {TRIM_BARS.map((n) => (
          <button
            key={n}
            type="button"
            className="tgf-mini"
            data-on="false"
            disabled={!barButtonEnabled(p.selection, n, p.tempo, p.raw.duration)}
            onClick={() => p.setSelection(barButtonSelection(live.current, n, p.tempo, p.raw.duration))}
          >
            {barLabel(n)}
          </button>
        ))}
        <button type="button" className="tgf-mini" data-on="false" onClick={() => p.setSelection({ a: 0, b: p.raw.duration })}>
          Full
        </button>
        <span className="tgf-flex" />
        <button type="button" className="tgf-mini" data-on="false" onClick={p.close}>
          Cancel
        </button>
        <button type="button" className="tgf-mini" data-on="true" onClick={p.apply}>
          Apply trim
        </button>
      </div>
    </div>
  );
}
