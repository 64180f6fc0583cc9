// Each hit against its grid step: early hits above the centre line, late ones below; a dot
// dragged up or down nudges its hit, never past just under half a step.
import { useRef } from 'react';
import type { AnalysisResult, Onset } from '../../engine/types';
import { deviationColor } from '../../engine/voices';
import { findHit, hitIdentity, isSameHit } from '../../views/hits';
import type { NoteEdits } from '../../views/noteEdits';
import { nudgedMs, POCKET_H, POCKET_MID, pocketDotRadius, pocketHalfRange, pocketLabel, pocketLabelAt, pocketX, pocketY } from '../../views/pocket';
import { geometryOf, holdPointer, trackDrag } from '../controls/pointer';
import { useLatest } from '../controls/useLatest';
import './views.css';

export interface PocketViewProps {
  analysis: AnalysisResult;
  hover: Onset | null;
  setHover(o: Onset | null): void;
  nudge: NoteEdits['nudgeNote'];
  /** Drawing units across, the box's width in pixels; without it the drawing stretches from 720. */
  width?: number;
}

export function PocketView({ analysis, hover, setHover, nudge, width }: PocketViewProps) {
  const w = width ?? 720;
  const given = width !== undefined;
  const svg = useRef<SVGSVGElement>(null);
  // A drag outlives the render it began in: it reads the newest hits and reports through the newest callback.
  const latest = useLatest({ analysis, nudge });
  const { onsets, steps } = analysis;
  const half = pocketHalfRange(onsets);
  const dots = onsets.map((o) => ({ o, x: pocketX(o.gridIndex ?? 0, steps, w), y: pocketY(o.devMs ?? 0, half) }));
  const hovered = dots.find((d) => isSameHit(hover, d.o));

  const press = (e: React.PointerEvent, o: Onset) => {
    if (e.button !== 0 || !svg.current) return;
    e.preventDefault();
    const el = svg.current;
    const g = geometryOf();
    const rect = el.getBoundingClientRect();
    const id = hitIdentity(o);
    const startY = e.clientY;
    const startMs = o.devMs ?? 0;
    // The scale as it was at the press: a nudge that widens the range must not speed up the drag.
    const range = half;
    holdPointer(e.currentTarget, e.pointerId);
    const move = (m: PointerEvent) => {
      const { analysis: a, nudge: report } = latest.current;
      const hit = findHit(a.onsets, id);
      if (hit) report(hit, nudgedMs(startMs, m.clientY - startY, rect, g, range, a.stepSec));
    };
    trackDrag(move, undefined, window, move);
  };

  return (
    <svg
      ref={svg}
      className="tgf-pocket"
      data-testid="pocket-view"
      data-step-sec={analysis.stepSec}
      viewBox={`0 0 ${w} ${POCKET_H}`}
      width="100%"
      height={given ? POCKET_H : '100%'}
      preserveAspectRatio="none"
    >
      {Array.from({ length: Math.max(0, steps) }, (_, i) => {
        const x = pocketX(i, steps, w);
        const barStart = i % (4 * analysis.gridDiv) === 0;
        return <line key={i} x1={x} x2={x} y1={10} y2={100} strokeWidth={0.6} stroke={barStart ? 'color-mix(in srgb, var(--acc) 30%, transparent)' : 'var(--line2)'} />;
      })}
      <line x1={0} x2={w} y1={POCKET_MID} y2={POCKET_MID} stroke="color-mix(in srgb, var(--acc) 60%, transparent)" strokeDasharray="4 3" />
      <text x={4} y={12} fontSize={8.5} fill="var(--ink3)">
        ← pushes (early)
      </text>
      <text x={4} y={POCKET_H - 4} fontSize={8.5} fill="var(--ink3)">
        ← drags (late)
      </text>
      {dots.length >= 2 && (
        <polyline points={dots.map((d) => d.x + ',' + d.y).join(' ')} fill="none" stroke="var(--ink3)" strokeWidth={1} opacity={0.5} />
      )}
      {dots.map(({ o, x, y }) => {
        const on = hovered?.o === o;
        return (
          <circle
            key={hitIdentity(o)}
            className="tgf-pocket-dot"
            data-hit={hitIdentity(o)}
            data-dev={(o.devMs ?? 0).toFixed(2)}
            cx={x}
            cy={y}
            r={pocketDotRadius(o, on, given)}
            fill={deviationColor(o.devMs ?? 0)}
            opacity={on ? 1 : 0.85}
            style={{ cursor: 'ns-resize' }}
            onPointerEnter={() => setHover(o)}
            onPointerLeave={() => setHover(null)}
            onPointerDown={(e) => press(e, o)}
          />
        );
      })}
      {hovered && (
        <text {...pocketLabelAt(hovered.x, hovered.y, w)} fontSize={9} fill="var(--ink1)" pointerEvents="none" data-testid="pocket-label">
          {pocketLabel(hovered.o)}
        </text>
      )}
    </svg>
  );
}
