// The MIDI Out editor's note boxes again after an edit: the edit model hands on a hit it did
// not touch as the same record, so a drag that changes one hit builds that hit's boxes alone.
import type { Onset } from '../engine/types';
import { noteBoxes, type Lane, type LaneGeometry, type NoteBox, type TimeAxis } from './midiOut';

interface Frame {
  lanes: string[];
  pitch: number;
  t0: number;
  span: number;
  stepSec: number;
  zoom: number;
}

const sameFrame = (a: Frame, b: Frame) =>
  a.pitch === b.pitch &&
  a.t0 === b.t0 &&
  a.span === b.span &&
  a.stepSec === b.stepSec &&
  a.zoom === b.zoom &&
  a.lanes.length === b.lanes.length &&
  a.lanes.every((k, i) => k === b.lanes[i]);

/**
 * `noteBoxes` that remembers each hit's boxes by its record while the lanes, their pitch, the
 * time axis, the step and the zoom stay: the same boxes, in the same order, as a full build.
 */
export function keptNoteBoxes(): typeof noteBoxes {
  let frame: Frame | null = null;
  let byHit = new WeakMap<Onset, NoteBox[]>();
  return (onsets, lanes: readonly Lane[], g: LaneGeometry, ax: TimeAxis, stepSec, zoom = 1) => {
    const now: Frame = { lanes: lanes.map((l) => l.key), pitch: g.pitch, t0: ax.t0, span: ax.span, stepSec, zoom };
    if (!frame || !sameFrame(frame, now)) {
      frame = now;
      byHit = new WeakMap();
    }
    const out: NoteBox[] = [];
    for (const o of onsets) {
      let boxes = byHit.get(o);
      if (!boxes) byHit.set(o, (boxes = noteBoxes([o], lanes, g, ax, stepSec, zoom)));
      for (const b of boxes) out.push(b);
    }
    return out;
  };
}
