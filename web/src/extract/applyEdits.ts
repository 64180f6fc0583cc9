// Lays the user's edits over a detection result: the edited analysis.
import type { AnalysisResult, GridOnset, VoiceId } from '../engine/types';
import { swingPercent } from '../engine/swing';
import { round, TICKS_PER_QUARTER, VOICE_TONE } from '../engine/voices';
import { hasHitEdits, keyOfHit, type AddedNote, type EditMaps, type HitKey } from './editMaps';

type Grid = Pick<AnalysisResult, 'gridPhase' | 'stepSec' | 'bpm'>;

/** The nearest step of a time, never before step 0. */
export function gridIndexAt(t: number, g: Pick<Grid, 'gridPhase' | 'stepSec'>): number {
  return Math.max(0, round((t - g.gridPhase) / g.stepSec));
}

export function gridFields(t: number, g: Grid): Pick<GridOnset, 'gridIndex' | 'devMs' | 'devTicks'> {
  const gridIndex = gridIndexAt(t, g);
  const devMs = (t - (g.gridPhase + gridIndex * g.stepSec)) * 1000;
  return { gridIndex, devMs, devTicks: round((((devMs / 1000) * g.bpm) / 60) * TICKS_PER_QUARTER) };
}

function addedOnset(n: AddedNote, g: Grid): GridOnset {
  return {
    time: n.timeSec,
    velocity: n.velocity,
    amp: n.velocity / 127,
    tilt: VOICE_TONE[n.band],
    band: n.band,
    voices: [n.band],
    vels: { [n.band]: n.velocity },
    scores: { kick: 0, snare: 0, hat: 0 },
    origin: 'added',
    bands: { sub: 0, body: 0, crack: 0, air: 0, airLo: 0 },
    ...gridFields(n.timeSec, g),
    srcIdx: -1,
    addedId: n.id,
  };
}

/** Swing, push and tightness measured again over hits whose timing or number changed. */
function timingStats(onsets: readonly GridOnset[], a: AnalysisResult): Pick<AnalysisResult, 'swingPct' | 'meanDevMs' | 'tightnessMs'> {
  const n = onsets.length;
  const meanDevMs = onsets.reduce((s, o) => s + o.devMs, 0) / n;
  const tightnessMs = Math.sqrt(onsets.reduce((s, o) => s + (o.devMs - meanDevMs) ** 2, 0) / n);
  const swingPct = swingPercent(onsets.map((o) => o.time), a.gridPhase, a.bpm, onsets);
  return { swingPct, meanDevMs, tightnessMs };
}

/** A detected hit as its own edits leave it, and whether they changed its timing or number of voices. */
interface EditedHit {
  pin: VoiceId | undefined;
  vel: number | undefined;
  at: number | undefined;
  gone: readonly VoiceId[] | undefined;
  hit: GridOnset;
  timing: boolean;
}

// Every edit of a drag re-runs this stage over the same detection: its hits are tagged and
// keyed once, a hit without edits is handed on as that same record, and so is an edited hit
// whose own edits did not change since the last run, so a drag makes one new record a move.
const taggedHits = new WeakMap<AnalysisResult, { onsets: GridOnset[]; keys: HitKey[]; edited: (EditedHit | undefined)[] }>();

function tagged(a: AnalysisResult) {
  let t = taggedHits.get(a);
  if (!t) {
    t = { onsets: a.onsets.map((o, i) => ({ ...o, srcIdx: i })), keys: a.onsets.map(keyOfHit), edited: [] };
    taggedHits.set(a, t);
  }
  return t;
}

/** Pin, velocity, time and removed voices in that order; the hit may be left without a voice. */
function editHit(o: GridOnset, a: AnalysisResult, pin: VoiceId | undefined, vel: number | undefined, at: number | undefined, gone: readonly VoiceId[] | undefined): EditedHit {
  const h: GridOnset = { ...o };
  let timing = false;
  if (pin !== undefined) {
    h.band = pin;
    h.voices = [pin];
  }
  if (vel !== undefined) {
    h.velocity = vel;
    const vels: Partial<Record<VoiceId, number>> = {};
    for (const v of h.voices.length > 0 ? h.voices : [h.band]) vels[v] = vel;
    h.vels = vels;
  }
  if (at !== undefined) {
    h.time = at;
    Object.assign(h, gridFields(at, a));
    timing = true;
  }
  if (gone !== undefined && gone.length > 0) {
    const voices = h.voices.filter((v) => !gone.includes(v));
    if (voices.length !== h.voices.length) timing = true;
    if (!voices.includes(h.band) && voices.length > 0) h.band = voices[0];
    h.voices = voices;
  }
  return { pin, vel, at, gone, hit: h, timing };
}

/**
 * Each detected hit, tagged with its index, goes through pin, velocity, time and removed
 * voices in that order and is dropped when removed or left without a voice; added notes
 * join as hits of their own; the result is in time order.
 */
export function applyEdits(a: AnalysisResult, e: EditMaps): AnalysisResult {
  const hits = tagged(a);
  if (!hasHitEdits(e)) return { ...a, onsets: hits.onsets };

  let timingChanged = e.addedNotes.length > 0;
  let reordered = timingChanged;
  const onsets: GridOnset[] = [];
  hits.onsets.forEach((o, i) => {
    const k = hits.keys[i];
    const pin = e.overrides[k];
    const vel = e.velOverrides[k];
    const at = e.timeOverrides[k];
    const gone = e.removedVoices[k];
    if (at !== undefined) reordered = true;
    if (e.removedNotes[k] === true) {
      timingChanged = true;
      return;
    }
    if (pin === undefined && vel === undefined && at === undefined && gone === undefined) {
      onsets.push(o);
      return;
    }
    let made = hits.edited[i];
    if (!made || made.pin !== pin || made.vel !== vel || made.at !== at || made.gone !== gone) {
      made = editHit(o, a, pin, vel, at, gone);
      hits.edited[i] = made;
    }
    if (made.timing) timingChanged = true;
    if (made.hit.voices.length === 0) {
      timingChanged = true;
      return;
    }
    onsets.push(made.hit);
  });
  for (const n of e.addedNotes) onsets.push(addedOnset(n, a));
  if (reordered) onsets.sort((x, y) => x.time - y.time);

  const stats = timingChanged && onsets.length > 0 ? timingStats(onsets, a) : {};
  return { ...a, onsets, ...stats };
}
