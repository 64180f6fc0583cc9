// The groove as it will be exported: a lane per voice of the export map and a note per
// voice of each hit. Notes are selected by click, Shift-click or lasso, dragged in time and
// across lanes, added and removed by double-click and deleted with the Delete key.
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import type { ExportMap } from '../../engine/exportMaps';
import type { AnalysisResult, KitMode, Onset, VoiceId } from '../../engine/types';
import { toneColor } from '../../engine/voices';
import { pageDeleteKeys, type DeleteKeys } from '../../views/deleteKeys';
import {
  dragMoves,
  draggedNotes,
  dragStarted,
  laneAt,
  laneGeometry,
  lassoKeys,
  MIDI_W,
  shownLanes,
  timeAxis,
  timeToX,
  xToTime,
} from '../../views/midiOut';
import { keptNoteBoxes } from '../../views/keptNoteBoxes';
import type { NoteEdits } from '../../views/noteEdits';
import { isTypingTarget } from '../../views/transients';
import { geometryOf, holdPointer, trackDrag } from '../controls/pointer';
import { fractionIn } from '../../shell/pointerGeometry';
import { useLatest } from '../controls/useLatest';
import { useKeptElements } from './keptElements';
import './views.css';

export interface MidiOutEditorProps {
  analysis: AnalysisResult;
  map: ExportMap;
  move: NoteEdits['moveNote'];
  remove: NoteEdits['removeNote'];
  removeVoices: NoteEdits['removeVoices'];
  add: NoteEdits['addNote'];
  /** Plays a voice without recording it. */
  audition(voice: VoiceId, velocity: number): void;
  zoom?: number;
  /** The audition's position, 0 to 1, or null when it is not playing. */
  progress: number | null;
  kit?: KitMode;
  fold?: boolean;
  /** The well's usable height, which the lanes share. */
  fitHeight?: number;
  deleteKeys?: DeleteKeys;
}

const OWNER = 'midi-out';
const withModifier = (e: { shiftKey: boolean; metaKey: boolean; ctrlKey: boolean }) => e.shiftKey || e.metaKey || e.ctrlKey;

/** The editor's handlers for a note, the same for every render: each reads the note by its key. */
interface NoteEvents {
  press(e: React.PointerEvent, key: string): void;
  double(key: string): void;
}

interface NoteProps {
  id: string;
  x: number;
  y: number;
  w: number;
  h: number;
  tilt: number;
  velocity: number;
  added: boolean;
  sel: boolean;
  events: NoteEvents;
}

/** One note; a change of another note leaves it alone. */
const Note = memo(function Note({ id, x, y, w, h, tilt, velocity, added, sel, events }: NoteProps) {
  return (
    <rect
      className="tgf-midi-note"
      data-key={id}
      data-selected={sel || undefined}
      x={x}
      y={y}
      width={w}
      height={h}
      rx={1}
      fill={toneColor(tilt)}
      // Fill and stroke fade on their own: an opacity of the whole note would make each note a
      // layer of its own for the compositor to sort out on every frame of a drag.
      fillOpacity={sel ? 1 : 0.35 + (0.65 * velocity) / 127}
      strokeOpacity={sel ? 1 : 0.35 + (0.65 * velocity) / 127}
      stroke={sel ? 'var(--ink1)' : added ? 'var(--ink3)' : 'none'}
      strokeWidth={sel ? 1.6 : 0.8}
      strokeDasharray={!sel && added ? '2 1.5' : undefined}
      vectorEffect="non-scaling-stroke"
      onPointerDown={(e) => events.press(e, id)}
      onDoubleClick={(e) => {
        e.stopPropagation();
        events.double(id);
      }}
    >
      <title>{(added ? 'added · ' : '') + 'vel ' + velocity + ' · click selects · delete key removes'}</title>
    </rect>
  );
});

export function MidiOutEditor({
  analysis,
  map,
  move,
  remove,
  removeVoices,
  add,
  audition,
  zoom = 1,
  progress,
  kit = 'full',
  fold = false,
  fitHeight,
  deleteKeys = pageDeleteKeys,
}: MidiOutEditorProps) {
  const z = zoom > 0 ? zoom : 1;
  const svg = useRef<SVGSVGElement>(null);
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const [lasso, setLasso] = useState<{ x0: number; y0: number; x1: number; y1: number } | null>(null);
  const { onsets } = analysis;
  const lanes = useMemo(() => shownLanes(map, kit, fold, onsets), [map, kit, fold, onsets]);
  const single = lanes.length === 1 && lanes[0].key === 'all';
  const g = laneGeometry(lanes.length, single, fitHeight);
  const ax = timeAxis(analysis);
  const boxesOf = useMemo(keptNoteBoxes, []);
  const boxes = useMemo(() => boxesOf(onsets, lanes, g, ax, analysis.stepSec, z), [onsets, lanes, g.pitch, ax.t0, ax.span, analysis.stepSec, z]); // eslint-disable-line react-hooks/exhaustive-deps
  // Only notes that still exist count: a selection outlives a new analysis for the notes that remain.
  const selection = useMemo(() => new Set(boxes.filter((b) => picked.has(b.key)).map((b) => b.key)), [boxes, picked]);
  const latest = useLatest({ boxes, selection, move, remove, removeVoices, audition });

  useEffect(() => {
    if (selection.size === 0) return;
    deleteKeys.take(OWNER, () => setPicked(new Set()));
    return () => deleteKeys.release(OWNER);
  }, [selection.size > 0, deleteKeys]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (selection.size === 0) return;
    const onKey = (e: KeyboardEvent) => {
      if ((e.key !== 'Delete' && e.key !== 'Backspace') || isTypingTarget(e.target)) return;
      if (!deleteKeys.owns(OWNER, true)) return;
      e.preventDefault();
      const { boxes: all, selection: sel, remove: rm, removeVoices: rmv } = latest.current;
      const byHit = new Map<Onset, VoiceId[]>();
      for (const b of all) if (sel.has(b.key)) byHit.set(b.hit, [...(byHit.get(b.hit) ?? []), b.voice]);
      byHit.forEach((voices, hit) => (single ? rm(hit) : rmv(hit, voices)));
      setPicked(new Set());
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [selection.size, single, deleteKeys, latest]);

  const units = (clientX: number, clientY: number) => {
    const f = fractionIn(clientX, clientY, svg.current!.getBoundingClientRect(), geometryOf());
    return { x: f.x * MIDI_W, y: f.y * g.height };
  };

  const pressNote = (e: React.PointerEvent, key: string) => {
    if (e.button !== 0 || !svg.current) return;
    e.stopPropagation();
    e.preventDefault();
    const box = boxes.find((b) => b.key === key);
    if (!box) return;
    const mod = withModifier(e);
    let next: Set<string>;
    if (mod) {
      next = new Set(selection);
      if (!next.delete(key)) next.add(key);
    } else next = selection.has(key) ? new Set(selection) : new Set([key]);
    setPicked(next);
    if (!mod) audition(box.voice, box.velocity);
    if (!next.has(key)) return;
    const notes = draggedNotes(boxes, next);
    const start = units(e.clientX, e.clientY);
    let moving = false;
    let heard = box.lane;
    holdPointer(e.currentTarget, e.pointerId);
    trackDrag((m) => {
      const p = units(m.clientX, m.clientY);
      if (!moving && !dragStarted(p.x - start.x, p.y - start.y)) return;
      moving = true;
      const dt = ((p.x - start.x) / MIDI_W) * ax.span;
      const shift = single ? 0 : laneAt(p.y, g.pitch, lanes.length) - box.lane;
      const lane = Math.min(lanes.length - 1, Math.max(0, box.lane + shift));
      const { move: report, audition: play } = latest.current;
      if (!single && lane !== heard) {
        heard = lane;
        const key = lanes[lane].key;
        if (key !== 'all') play(key, box.velocity);
      }
      for (const mv of dragMoves(notes, dt, shift, lanes, ax, single)) report(mv.hit, mv.time, mv.voice, mv.fromVoice);
    });
  };

  const doubleNote = (key: string) => {
    const box = boxes.find((b) => b.key === key);
    if (!box) return;
    if (single) remove(box.hit);
    else removeVoices(box.hit, [box.voice]);
    setPicked((s) => {
      const n = new Set(s);
      n.delete(key);
      return n;
    });
  };

  const pressBackground = (e: React.PointerEvent) => {
    if (e.button !== 0 || !svg.current) return;
    const start = units(e.clientX, e.clientY);
    const mod = withModifier(e);
    const base = mod ? new Set(selection) : new Set<string>();
    let moved = false;
    holdPointer(e.currentTarget, e.pointerId);
    trackDrag(
      (m) => {
        const p = units(m.clientX, m.clientY);
        if (!moved && Math.abs(p.x - start.x) < 3 && Math.abs(p.y - start.y) < 3) return;
        moved = true;
        setLasso({ x0: start.x, y0: start.y, x1: p.x, y1: p.y });
        setPicked(new Set([...base, ...lassoKeys(latest.current.boxes, start.x, start.y, p.x, p.y)]));
      },
      () => {
        setLasso(null);
        if (!moved && !mod) setPicked(new Set());
      },
    );
  };

  const doubleBackground = (e: React.MouseEvent) => {
    if (!svg.current) return;
    const p = units(e.clientX, e.clientY);
    const key = lanes[laneAt(p.y, g.pitch, lanes.length)]?.key;
    add(xToTime(p.x, ax), single || key === undefined || key === 'all' ? 'mid' : key);
  };

  const handlers = useLatest({ pressNote, doubleNote });
  const events = useMemo<NoteEvents>(
    () => ({
      press: (e, key) => handlers.current.pressNote(e, key),
      double: (key) => handlers.current.doubleNote(key),
    }),
    [handlers],
  );

  // The grid and the lanes follow the tempo and the lanes alone: an edit of a note keeps them.
  const { steps, gridDiv, gridPhase, stepSec } = analysis;
  const laneNames = lanes.map((l) => l.key + ' ' + l.label).join('|');
  const gridLanes = useMemo(() => lanes, [laneNames]); // eslint-disable-line react-hooks/exhaustive-deps
  const gridDrawing = useMemo(() => {
    const beats = [];
    for (let n = 0; n <= steps; n += Math.max(1, gridDiv)) {
      const x = timeToX(gridPhase + n * stepSec, ax);
      if (Number.isFinite(x)) beats.push({ x, bar: n % (4 * gridDiv) === 0 });
    }
    return (
      <>
        {gridLanes.map((l, i) => (
          <line key={l.key} x1={0} x2={MIDI_W} y1={5 + (i + 1) * g.pitch} y2={5 + (i + 1) * g.pitch} stroke="var(--line2)" strokeWidth={0.5} vectorEffect="non-scaling-stroke" />
        ))}
        {beats.map((b, i) => (
          <line key={i} x1={b.x} x2={b.x} y1={5} y2={g.height - 5} stroke={b.bar ? 'color-mix(in srgb, var(--acc) 30%, transparent)' : 'var(--line2)'} strokeWidth={0.6 / z} />
        ))}
      </>
    );
  }, [steps, gridDiv, gridPhase, stepSec, ax.t0, ax.span, gridLanes, g.pitch, g.height, z]); // eslint-disable-line react-hooks/exhaustive-deps
  const noteElements = useKeptElements(
    boxes,
    [events],
    (b) => b.key,
    // A box that is the same record is drawn the same: the boxes are kept while their hit is.
    (b, _i, d) => d.push(b, selection.has(b.key)),
    (b, _i, key) => (
      <Note
        key={key}
        id={key}
        x={b.x}
        y={b.y}
        w={b.w}
        h={b.h}
        tilt={b.hit.tilt}
        velocity={b.velocity}
        added={typeof b.hit.addedId === 'number'}
        sel={selection.has(b.key)}
        events={events}
      />
    ),
  );
  const label = (i: number) => 5 + i * g.pitch + 10;
  return (
    <div className="tgf-midi-box" style={{ height: g.height }} data-testid="midi-out" data-lanes={lanes.length}>
      <svg
        ref={svg}
        className="tgf-midi"
        viewBox={`0 0 ${MIDI_W} ${g.height}`}
        preserveAspectRatio="none"
        width="100%"
        height={g.height}
        onPointerDown={pressBackground}
        onDoubleClick={doubleBackground}
      >
        {gridDrawing}
        {noteElements}
        {lasso && (
          <rect
            x={Math.min(lasso.x0, lasso.x1)}
            y={Math.min(lasso.y0, lasso.y1)}
            width={Math.abs(lasso.x1 - lasso.x0)}
            height={Math.abs(lasso.y1 - lasso.y0)}
            fill="color-mix(in srgb, var(--acc) 12%, transparent)"
            stroke="color-mix(in srgb, var(--acc) 60%, transparent)"
            strokeWidth={0.8}
            strokeDasharray="3 2"
            vectorEffect="non-scaling-stroke"
            pointerEvents="none"
          />
        )}
        {progress !== null && (
          <line
            data-testid="midi-playhead"
            x1={timeToX(progress * analysis.duration, ax)}
            x2={timeToX(progress * analysis.duration, ax)}
            y1={5}
            y2={g.height - 5}
            stroke="var(--ink1)"
            strokeWidth={1 / z}
            opacity={0.8}
            pointerEvents="none"
          />
        )}
      </svg>
      {lanes.map((l, i) => (
        <span key={l.key} className="tgf-midi-lane" style={{ top: label(i) - 8 }}>
          {l.label}
        </span>
      ))}
    </div>
  );
}
