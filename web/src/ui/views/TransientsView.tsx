// The source's waveform on the grid with every hit as a velocity stem: a click re-voices a
// hit, a drag up or down re-weights it, Shift-click selects, Delete removes, and a click on
// empty space sets where the audition starts.
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import type { AnalysisResult, Onset, VoiceId } from '../../engine/types';
import { toneColor } from '../../engine/voices';
import { pageDeleteKeys, type DeleteKeys } from '../../views/deleteKeys';
import { findHit, hitIdentity, isSameHit } from '../../views/hits';
import type { NoteEdits } from '../../views/noteEdits';
import {
  deletionOrder,
  gridLines,
  hitLabel,
  isTypingTarget,
  pointerUnits,
  startAt,
  stemHeight,
  timeX,
  TRANS_H,
  TRANS_W,
  velocityDragStep,
  type VelocityDrag,
} from '../../views/transients';
import { geometryOf, holdPointer, trackDrag } from '../controls/pointer';
import { useLatest } from '../controls/useLatest';
import { useKeptElements } from './keptElements';
import './views.css';

export interface TransientsViewProps {
  analysis: AnalysisResult;
  /** The audition's position, 0 to 1, or null when it is not playing. */
  progress: number | null;
  hover: Onset | null;
  setHover(o: Onset | null): void;
  cycle: NoteEdits['cycleVoice'];
  velocity: NoteEdits['setVelocity'];
  remove: NoteEdits['removeNote'];
  /** Pinned voices by display index. */
  pinned: ReadonlyMap<number, VoiceId>;
  /** Seconds; 0 is the top. */
  startMarker: number;
  setStartMarker(seconds: number): void;
  /** The drawing is stretched this many times: widths are divided by it to keep their size on screen. */
  zoom?: number;
  /** Finer peaks for a zoomed drawing, in place of the analysis's own. */
  zoomedPeaks?: { peaks: readonly number[]; tone: readonly number[] } | null;
  /** Who a Delete press belongs to; the page's one owner unless a test gives its own. */
  deleteKeys?: DeleteKeys;
}

const OWNER = 'transients';
/** Tone shades of the waveform: columns of one shade share one path. */
const SHADES = 64;

/** The columns before `played` are drawn bright, those from it on (right of the playhead) dim. */
function waveformPaths(peaks: readonly number[], tone: readonly number[], played: number, z: number) {
  const n = peaks.length;
  const paths = new Map<string, { d: string; color: string; opacity: number }>();
  if (n === 0) return [];
  const w = Math.max(0, TRANS_W / n - 0.2 / z);
  for (let k = 0; k < n; k++) {
    const p = Number.isFinite(peaks[k]) ? peaks[k] : 0;
    const h = Math.max(1, p * 108);
    const x = (k / n) * TRANS_W;
    const shade = Math.round((Number.isFinite(tone[k]) ? Math.min(1, Math.max(0, tone[k])) : 1) * SHADES) / SHADES;
    const ahead = k >= played;
    const key = shade + (ahead ? 'a' : 'p');
    let path = paths.get(key);
    if (!path) paths.set(key, (path = { d: '', color: toneColor(shade), opacity: ahead ? 0.32 : 0.8 }));
    path.d += `M${x.toFixed(2)} ${(56 - h / 2).toFixed(2)}h${w.toFixed(3)}v${h.toFixed(2)}h${(-w).toFixed(3)}z`;
  }
  return [...paths.entries()];
}

/** What a hit's stem and handle are drawn from; the hit's own changes redraw it alone. */
interface HitProps {
  index: number;
  id: string;
  x: number;
  velocity: number;
  tilt: number;
  selected: boolean;
  on: boolean;
  pin: VoiceId | undefined;
  z: number;
  events: HitEvents;
}

/** The view's handlers for a hit, the same for every render: each reads the hit by its index. */
interface HitEvents {
  enter(i: number): void;
  leave(): void;
  press(e: React.PointerEvent, i: number): void;
  click(e: React.MouseEvent, i: number): void;
}

const Hit = memo(function Hit({ index, id, x, velocity, tilt, selected, on, pin, z, events }: HitProps) {
  const stem = stemHeight(velocity);
  const color = toneColor(tilt);
  return (
    <g className="tgf-hit" data-hit={id} data-velocity={velocity} data-selected={selected || undefined} data-pin={pin ?? undefined}>
      {selected && (
        <rect
          x={x - 4 / z}
          y={2}
          width={8 / z}
          height={108}
          fill="color-mix(in srgb, var(--acc) 18%, transparent)"
          stroke="var(--acc)"
          strokeWidth={0.8}
          vectorEffect="non-scaling-stroke"
          pointerEvents="none"
        />
      )}
      <line x1={x} x2={x} y1={112} y2={112 - stem} stroke={color} strokeWidth={(on || selected ? 2.5 : 1.4) / z} pointerEvents="none" />
      <ellipse
        cx={x}
        cy={112 - stem}
        rx={(on ? 4 : 2.6) / z}
        ry={on ? 4 : 2.6}
        fill={color}
        stroke={pin ? 'var(--ink1)' : 'none'}
        strokeWidth={1.2}
        vectorEffect="non-scaling-stroke"
        pointerEvents="none"
      />
      <rect
        className="tgf-hit-area"
        x={x - 5 / z}
        y={2}
        width={10 / z}
        height={110}
        fill="transparent"
        style={{ cursor: 'pointer' }}
        onPointerEnter={() => events.enter(index)}
        onPointerLeave={events.leave}
        onPointerDown={(e) => events.press(e, index)}
        onClick={(e) => events.click(e, index)}
      />
    </g>
  );
});

export function TransientsView({
  analysis,
  progress,
  hover,
  setHover,
  cycle,
  velocity,
  remove,
  pinned,
  startMarker,
  setStartMarker,
  zoom = 1,
  zoomedPeaks,
  deleteKeys = pageDeleteKeys,
}: TransientsViewProps) {
  const z = zoom > 0 ? zoom : 1;
  const svg = useRef<SVGSVGElement>(null);
  const [selection, setSelection] = useState<ReadonlySet<number>>(new Set());
  const consumed = useRef(false);
  const latest = useLatest({ analysis, velocity, remove, hover });
  const { onsets, duration } = analysis;
  // The grid follows the tempo alone: an edit of a hit keeps it.
  const { gridPhase, stepSec, steps, gridDiv } = analysis;
  const lines = useMemo(() => gridLines({ gridPhase, stepSec, steps, gridDiv, duration }), [gridPhase, stepSec, steps, gridDiv, duration]);
  const peaks = zoomedPeaks?.peaks ?? analysis.peaksHi;
  const tone = zoomedPeaks?.tone ?? analysis.tone;
  // The waveform dims ahead of the playhead column by column: it is drawn again only when the
  // playhead crosses into another column, not on every frame.
  const columns = peaks.length;
  const playedColumns = progress === null ? columns : Math.floor(Math.min(1, Math.max(0, progress)) * columns) + 1;
  const wave = useMemo(() => waveformPaths(peaks, tone, playedColumns, z), [peaks, tone, playedColumns, z]);
  // Kept as elements so that an edit of the hits leaves the grid and the waveform alone.
  const gridDrawing = useMemo(
    () =>
      lines.map((l, i) => (
        <line
          key={i}
          x1={l.x}
          x2={l.x}
          y1={0}
          y2={TRANS_H}
          pointerEvents="none"
          stroke={l.kind === 'bar' ? 'color-mix(in srgb, var(--acc) 35%, transparent)' : 'var(--line2)'}
          strokeWidth={(l.kind === 'bar' ? 1 : 0.5) / z}
          strokeDasharray={l.kind === 'step' ? '2 3' : undefined}
        />
      )),
    [lines, z],
  );
  // The grid and the waveform are a drawing of their own beneath the hits, which the browser
  // keeps painted while a hit is dragged over it.
  const staticDrawing = useMemo(
    () => (
      <svg className="tgf-trans-static" viewBox={`0 0 ${TRANS_W} ${TRANS_H}`} preserveAspectRatio="none" aria-hidden="true">
        {gridDrawing}
        <g>
          {wave.map(([key, p]) => (
            <path key={key} d={p.d} fill={p.color} fillOpacity={p.opacity} />
          ))}
        </g>
      </svg>
    ),
    [gridDrawing, wave],
  );
  const hoveredIndex = onsets.findIndex((o) => isSameHit(hover, o));

  // A new analysis renumbers the hits: a selection by index would point at others.
  useEffect(() => setSelection((s) => (s.size > 0 ? new Set() : s)), [analysis]);

  // The view holding a selection owns the Delete key; another view taking one clears this one.
  useEffect(() => {
    if (selection.size === 0) return;
    deleteKeys.take(OWNER, () => setSelection(new Set()));
    return () => deleteKeys.release(OWNER);
  }, [selection, deleteKeys]);

  const active = selection.size > 0 || hoveredIndex >= 0;
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        setSelection(new Set());
        return;
      }
      if ((e.key !== 'Delete' && e.key !== 'Backspace') || isTypingTarget(e.target)) return;
      if (!deleteKeys.owns(OWNER, selection.size > 0)) return;
      const { analysis: a, remove: report, hover: h } = latest.current;
      const order = deletionOrder(selection, selection.size > 0 ? null : a.onsets.findIndex((o) => isSameHit(h, o)));
      if (order.length === 0 || order[0] < 0) return;
      e.preventDefault();
      for (const i of order) if (a.onsets[i]) report(a.onsets[i]);
      setSelection(new Set());
      setHover(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, selection, deleteKeys, latest, setHover]);

  const pressHit = (e: React.PointerEvent, o: Onset) => {
    if (e.button !== 0 || e.shiftKey) return;
    e.preventDefault();
    const g = geometryOf();
    const id = hitIdentity(o);
    let drag: VelocityDrag = { startY: e.clientY, startVelocity: o.velocity, armed: false };
    holdPointer(e.currentTarget, e.pointerId);
    trackDrag(
      (m) => {
        const step = velocityDragStep(drag, m.clientY, g);
        drag = step.drag;
        if (step.velocity === null) return;
        const { analysis: a, velocity: report } = latest.current;
        const hit = findHit(a.onsets, id);
        if (hit && hit.velocity !== step.velocity) report(hit, step.velocity);
      },
      () => {
        // The click that ends a drag is not a click on the hit.
        if (drag.armed) consumed.current = true;
      },
    );
  };

  const clickHit = (e: React.MouseEvent, i: number) => {
    if (consumed.current) {
      consumed.current = false;
      return;
    }
    if (e.shiftKey) {
      setSelection((s) => {
        const next = new Set(s);
        if (!next.delete(i)) next.add(i);
        return next;
      });
      return;
    }
    cycle(onsets[i]);
  };

  const clickEmpty = (e: React.MouseEvent) => {
    consumed.current = false;
    if (!svg.current) return;
    const x = pointerUnits(e.clientX, e.clientY, svg.current.getBoundingClientRect(), geometryOf());
    setStartMarker(startAt(x, lines, duration));
    setSelection(new Set());
  };

  const handlers = useLatest({ pressHit, clickHit, setHover, onsets });
  const events = useMemo<HitEvents>(
    () => ({
      enter: (i) => handlers.current.setHover(handlers.current.onsets[i] ?? null),
      leave: () => handlers.current.setHover(null),
      press: (e, i) => {
        const o = handlers.current.onsets[i];
        if (o) handlers.current.pressHit(e, o);
      },
      click: (e, i) => handlers.current.clickHit(e, i),
    }),
    [handlers],
  );

  const hitElements = useKeptElements(
    onsets,
    [duration, z, events],
    (o) => hitIdentity(o),
    // The edit model hands on an unchanged hit as the same record.
    (o, i, d) => d.push(o, i, selection.has(i), i === hoveredIndex, pinned.get(i)),
    (o, i, id) => (
      <Hit
        key={id}
        index={i}
        id={id}
        x={timeX(o.time, duration)}
        velocity={o.velocity}
        tilt={o.tilt}
        selected={selection.has(i)}
        on={i === hoveredIndex}
        pin={pinned.get(i)}
        z={z}
        events={events}
      />
    ),
  );
  const startX = timeX(startMarker, duration);
  const hovered = hoveredIndex >= 0 ? onsets[hoveredIndex] : null;
  return (
    <div className="tgf-trans-box" data-testid="transients" data-hits={onsets.length} data-duration={analysis.duration}>
      <svg ref={svg} className="tgf-trans" viewBox={`0 0 ${TRANS_W} ${TRANS_H}`} preserveAspectRatio="none">
        <title>click empty space to set where the audition starts · double-click to reset to the top</title>
        <rect className="tgf-trans-bg" x={0} y={0} width={TRANS_W} height={TRANS_H} fill="transparent" onClick={clickEmpty} onDoubleClick={() => setStartMarker(0)} />
        {hitElements}
        {startMarker > 0 && (
          <g pointerEvents="none" data-testid="start-marker">
            <line x1={startX} x2={startX} y1={0} y2={TRANS_H} stroke="var(--acc)" strokeWidth={1.4 / z} strokeDasharray="4 3" opacity={0.9} />
            <path d={`M${startX} 0h${7 / z}l${-7 / z} 6z`} fill="var(--acc)" />
          </g>
        )}
        {progress !== null && (
          <line
            data-testid="playhead"
            data-pos={(progress * duration).toFixed(3)}
            x1={progress * TRANS_W}
            x2={progress * TRANS_W}
            y1={0}
            y2={TRANS_H}
            stroke="var(--ink1)"
            strokeWidth={1 / z}
            opacity={0.8}
            pointerEvents="none"
          />
        )}
      </svg>
      {staticDrawing}
      {hovered && (
        <span
          className="tgf-trans-label"
          data-testid="hit-label"
          style={{ left: `min(calc(${(timeX(hovered.time, duration) / TRANS_W) * 100}% + 6px), calc(100% - 170px))` }}
        >
          {hitLabel(hovered, pinned.get(hoveredIndex))}
        </span>
      )}
    </div>
  );
}
