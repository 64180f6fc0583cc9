// Each hit's velocity as a stem along the loop; dragging a stem sets its hit's velocity to
// where the pointer is.
import { useRef } from 'react';
import type { AnalysisResult, Onset } from '../../engine/types';
import { toneColor } from '../../engine/voices';
import { findHit, hitIdentity, isSameHit } from '../../views/hits';
import type { NoteEdits } from '../../views/noteEdits';
import { VELOCITY_H, velocityAt, velocityLabelAt, velocityX, velocityY } from '../../views/velocity';
import { geometryOf, holdPointer, trackDrag } from '../controls/pointer';
import { useLatest } from '../controls/useLatest';
import './views.css';

export interface VelocityViewProps {
  analysis: AnalysisResult;
  hover: Onset | null;
  setHover(o: Onset | null): void;
  velocity: NoteEdits['setVelocity'];
  /** Drawing units across, the box's width in pixels; without it the drawing stretches from 352. */
  width?: number;
}

const GUIDES = [32, 64, 96];

export function VelocityView({ analysis, hover, setHover, velocity, width }: VelocityViewProps) {
  const w = width ?? 352;
  const given = width !== undefined;
  const svg = useRef<SVGSVGElement>(null);
  const latest = useLatest({ analysis, velocity });
  const { onsets, duration } = analysis;
  const stems = onsets.map((o) => ({ o, x: velocityX(o.time, duration, w) }));
  const hovered = stems.find((s) => isSameHit(hover, s.o));

  const press = (e: React.PointerEvent, o: Onset) => {
    if (e.button !== 0 || !svg.current) return;
    e.preventDefault();
    const g = geometryOf();
    const rect = svg.current.getBoundingClientRect();
    const id = hitIdentity(o);
    holdPointer(e.currentTarget, e.pointerId);
    // The press itself sets nothing: a click leaves the velocity as it was.
    const move = (m: PointerEvent) => {
      const { analysis: a, velocity: report } = latest.current;
      const hit = findHit(a.onsets, id);
      if (hit) report(hit, velocityAt(m.clientX, m.clientY, rect, g));
    };
    trackDrag(move, undefined, window, move);
  };

  return (
    <svg
      ref={svg}
      className="tgf-velocity"
      data-testid="velocity-view"
      viewBox={`0 0 ${w} ${VELOCITY_H}`}
      width="100%"
      height={given ? VELOCITY_H : '100%'}
      preserveAspectRatio="none"
    >
      {GUIDES.map((v) => (
        <line key={v} x1={0} x2={w} y1={velocityY(v)} y2={velocityY(v)} stroke="var(--line2)" strokeWidth={0.5} />
      ))}
      {stems.map(({ o, x }) => {
        const on = hovered?.o === o;
        const top = velocityY(o.velocity);
        const color = toneColor(1 - o.velocity / 127);
        const barW = given ? 2 : 3;
        return (
          <g
            key={hitIdentity(o)}
            className="tgf-vel-hit"
            data-hit={hitIdentity(o)}
            data-velocity={o.velocity}
            opacity={on ? 1 : 0.8}
            style={{ cursor: 'ns-resize' }}
            onPointerEnter={() => setHover(o)}
            onPointerLeave={() => setHover(null)}
            onPointerDown={(e) => press(e, o)}
          >
            <rect x={x - 5} y={0} width={10} height={VELOCITY_H} fill="transparent" />
            <rect className="tgf-vel-bar" x={x - barW / 2} y={top} width={barW} height={velocityY(0) - top} rx={1} fill={color} />
            <circle cx={x} cy={top} r={on ? 4 : given ? 2.4 : 2.8} fill={color} stroke={on ? 'var(--ink1)' : 'none'} strokeWidth={1} />
          </g>
        );
      })}
      {hovered && (
        <text {...velocityLabelAt(hovered.x, hovered.o.velocity, w)} fontSize={8} fill="var(--ink1)" pointerEvents="none" data-testid="velocity-label">
          {hovered.o.velocity}
        </text>
      )}
    </svg>
  );
}
