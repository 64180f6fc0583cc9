// The MIDI Out editor's geometry: one lane per voice of the export map (or one lane for a
// timing template), a note per voice of each hit, and what a drag does to the notes.
import type { ExportMap } from '../engine/exportMaps';
import type { AnalysisResult, KitMode, Onset, VoiceId } from '../engine/types';
import { clamp } from './hits';

export const MIDI_W = 720;
/** Top to bottom: cymbals at the top, the kick at the bottom. */
export const MIDI_LANE_ORDER: readonly VoiceId[] = [
  'china', 'crash', 'bell', 'ride', 'open', 'pedal', 'high', 'tamb', 'cowbell', 'clap', 'sidestick', 'htom', 'mtom', 'mid', 'ftom', 'low',
];
const GROOVE_LANES: readonly VoiceId[] = ['high', 'mid', 'low'];

export type LaneKey = VoiceId | 'all';

export interface Lane {
  key: LaneKey;
  label: string;
}

const noteOf = (map: ExportMap, v: VoiceId) => map.notes[v];
const hasNote = (map: ExportMap, v: VoiceId) => typeof noteOf(map, v) === 'number';
const voicesOf = (o: Onset): VoiceId[] => (o.voices.length > 0 ? o.voices : [o.band]);

/** Every voice on one note: a timing template, drawn as one lane. */
export function isSingleLane(map: ExportMap): boolean {
  const notes = Object.values(map.notes).filter((n): n is number => typeof n === 'number');
  return notes.length > 0 && notes.every((n) => n === notes[0]);
}

export function shownLanes(map: ExportMap, kit: KitMode, fold: boolean, onsets: readonly Onset[]): Lane[] {
  const label = (v: VoiceId) => (map.laneNames[v] ?? v) + ' ' + (noteOf(map, v) ?? '');
  if (isSingleLane(map)) return [{ key: 'all', label: label('low') }];
  let voices: readonly VoiceId[];
  if (kit === 'groove') voices = GROOVE_LANES;
  else if (fold && onsets.length > 0) {
    const used = new Set(onsets.flatMap(voicesOf));
    voices = MIDI_LANE_ORDER.filter((v) => used.has(v) && hasNote(map, v));
  } else if (fold) voices = GROOVE_LANES;
  else voices = MIDI_LANE_ORDER.filter((v) => hasNote(map, v));
  return MIDI_LANE_ORDER.filter((v) => voices.includes(v)).map((v) => ({ key: v, label: label(v) }));
}

export interface LaneGeometry {
  laneH: number;
  height: number;
  /** Lane pitch. */
  pitch: number;
}

export function laneGeometry(lanes: number, single: boolean, fit?: number): LaneGeometry {
  const n = Math.max(1, lanes);
  const hasFit = fit !== undefined && Number.isFinite(fit);
  const laneH = hasFit ? clamp((fit! - 10) / n, 11, 25) : n > 9 ? 18 : 25;
  const height = single ? (hasFit ? Math.max(84, Math.min(fit!, 140)) : 84) : 10 + laneH * n;
  return { laneH, height, pitch: (height - 10) / n };
}

/**
 * The height the lanes may share in a MIDI Out well of this inner height: a little less than
 * the well, and room for the horizontal scroll bar while zoomed. None before the well is measured.
 */
export function midiFitHeight(wellHeight: number, zoom: number): number | undefined {
  if (!(wellHeight > 0)) return undefined;
  return wellHeight - 2 - (zoom > 1 ? 8 : 0);
}

export interface TimeAxis {
  t0: number;
  span: number;
}

/** From the earlier of the grid's phase and the first hit, so a hit before the grid still shows. */
export function timeAxis(a: Pick<AnalysisResult, 'gridPhase' | 'stepSec' | 'steps' | 'duration' | 'onsets'>): TimeAxis {
  const first = a.onsets.length > 0 && Number.isFinite(a.onsets[0].time) ? a.onsets[0].time : a.gridPhase;
  const phase = Number.isFinite(a.gridPhase) ? a.gridPhase : 0;
  const t0 = Math.min(phase, Number.isFinite(first) ? first : phase);
  const length = a.steps * a.stepSec || a.duration;
  const span = Math.max(0.001, (Number.isFinite(length) ? length : 0) + (phase - t0));
  return { t0, span };
}

export const timeToX = (t: number, ax: TimeAxis) => ((t - ax.t0) / ax.span) * MIDI_W;
export const xToTime = (x: number, ax: TimeAxis) => ax.t0 + clamp(x / MIDI_W, 0, 1) * ax.span;

export function laneAt(y: number, pitch: number, lanes: number): number {
  return clamp(Math.floor((y - 5) / pitch), 0, Math.max(0, lanes - 1));
}

export function noteKey(o: Onset, lane: LaneKey): string {
  return (typeof o.addedId === 'number' ? 'a' + o.addedId : 's' + (typeof o.srcIdx === 'number' ? o.srcIdx : -1)) + ':' + lane;
}

export interface NoteBox {
  key: string;
  hit: Onset;
  /** The voice this note sounds; the hit's band on a single lane. */
  voice: VoiceId;
  lane: number;
  x: number;
  y: number;
  w: number;
  h: number;
  velocity: number;
}

export function noteBoxes(onsets: readonly Onset[], lanes: readonly Lane[], g: LaneGeometry, ax: TimeAxis, stepSec: number, zoom = 1): NoteBox[] {
  const single = lanes.length === 1 && lanes[0].key === 'all';
  const w = Math.max(3, ((stepSec * 0.45) / ax.span) * MIDI_W) / (zoom > 0 ? zoom : 1);
  const out: NoteBox[] = [];
  for (const o of onsets) {
    const x = timeToX(o.time, ax);
    const voices: VoiceId[] = single ? [o.band] : voicesOf(o);
    for (const voice of voices) {
      const laneIx = single ? 0 : Math.max(0, lanes.findIndex((l) => l.key === voice));
      const own = o.vels[voice];
      out.push({
        key: noteKey(o, single ? 'all' : voice),
        hit: o,
        voice,
        lane: laneIx,
        x,
        y: 7 + laneIx * g.pitch,
        w,
        h: g.pitch - 4,
        velocity: !single && typeof own === 'number' && own > 0 ? own : o.velocity,
      });
    }
  }
  return out;
}

/** A press becomes a drag once it has moved 2 units across or 4 up or down. */
export const dragStarted = (dx: number, dy: number) => Math.abs(dx) >= 2 || Math.abs(dy) >= 4;

export interface DraggedNote {
  hit: Onset;
  /** The voice the note sounded at the press. */
  voice: VoiceId;
  /** Whether the hit's other voices stay behind: only this voice of a layered hit is dragged. */
  alone: boolean;
  startTime: number;
  startLane: number;
  /** Whether this drag has put it on another lane. */
  revoiced: boolean;
}

/** The notes a drag carries: every selected note; one voice of a layered hit moves alone unless all its voices are selected. */
export function draggedNotes(boxes: readonly NoteBox[], selection: ReadonlySet<string>): DraggedNote[] {
  const chosen = boxes.filter((b) => selection.has(b.key));
  const out: DraggedNote[] = [];
  const whole = new Set<Onset>();
  for (const b of chosen) {
    const all = boxes.filter((x) => x.hit === b.hit);
    if (all.every((x) => selection.has(x.key))) {
      if (whole.has(b.hit)) continue;
      whole.add(b.hit);
      const bandBox = all.find((x) => x.voice === b.hit.band) ?? b;
      out.push({ hit: b.hit, voice: b.hit.band, alone: false, startTime: b.hit.time, startLane: bandBox.lane, revoiced: false });
    } else {
      out.push({ hit: b.hit, voice: b.voice, alone: true, startTime: b.hit.time, startLane: b.lane, revoiced: false });
    }
  }
  return out;
}

export interface NoteMove {
  hit: Onset;
  time: number;
  /** The voice it takes, or nothing to keep its own. */
  voice: VoiceId | undefined;
  /** The voice of a layered hit that moves on its own. */
  fromVoice: VoiceId | undefined;
}

/**
 * Where each dragged note goes for a drag of `dt` seconds and `laneShift` lanes. A note
 * that is back on its own lane takes its voice from the press again, and a drag that
 * shifts no lane re-voices nothing, also a note whose voice has no lane of its own. Marks
 * the notes it puts on another lane, so that coming back restores their voice.
 */
export function dragMoves(notes: DraggedNote[], dt: number, laneShift: number, lanes: readonly Lane[], ax: TimeAxis, single: boolean): NoteMove[] {
  return notes.map((n) => {
    const time = clamp(n.startTime + dt, ax.t0, ax.t0 + ax.span);
    const fromVoice = n.alone ? n.voice : undefined;
    if (single) return { hit: n.hit, time, voice: undefined, fromVoice };
    const lane = clamp(n.startLane + laneShift, 0, lanes.length - 1);
    let voice: VoiceId | undefined;
    if (lane !== n.startLane) {
      const key = lanes[lane].key;
      voice = key === 'all' ? undefined : key;
      n.revoiced = true;
    } else if (n.revoiced) {
      voice = n.voice;
    }
    return { hit: n.hit, time, voice, fromVoice };
  });
}

/** The notes a lasso from (x0, y0) to (x1, y1) takes in. */
export function lassoKeys(boxes: readonly NoteBox[], x0: number, y0: number, x1: number, y1: number): string[] {
  const [l, r] = [Math.min(x0, x1) - 3, Math.max(x0, x1) + 3];
  const [t, b] = [Math.min(y0, y1), Math.max(y0, y1)];
  return boxes.filter((n) => n.x >= l && n.x <= r && n.y + n.h / 2 >= t && n.y + n.h / 2 <= b).map((n) => n.key);
}
