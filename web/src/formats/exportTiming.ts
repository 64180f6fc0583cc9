import type { VoiceId } from '../engine/types';
import { round, TICKS_PER_QUARTER } from '../engine/voices';
import { wholeBarTicks } from '../engine/loopLength';

/** What the file writers read from an analysis result; the real record satisfies it. */
export interface ExportHit {
  time: number;
  velocity: number;
  band: VoiceId;
  voices?: readonly VoiceId[];
  vels?: Readonly<Partial<Record<VoiceId, number>>>;
}

export interface ExportGroove {
  bpm: number;
  gridPhase: number;
  duration: number;
  steps: number;
  gridDiv: number;
  onsets: readonly ExportHit[];
}

const FALLBACK_BPM = 120;

/** The tempo the files are written at: a usable positive number, else 120. */
export function exportBpm(bpm: number): number {
  return Number.isFinite(bpm) && bpm > 0 ? bpm : FALLBACK_BPM;
}

/** The loop's length in ticks at its tempo, as whole bars. */
export function loopEndTick(groove: ExportGroove): number {
  const ticksPerSec = (exportBpm(groove.bpm) / 60) * TICKS_PER_QUARTER;
  const duration = Number.isFinite(groove.duration) ? groove.duration : 0;
  return wholeBarTicks(round(duration * ticksPerSec));
}

/** A hit's offset from grid step 0, never before it; null for a hit without a usable time. */
export function offsetSec(groove: ExportGroove, hit: ExportHit): number | null {
  if (!Number.isFinite(hit.time)) return null;
  const phase = Number.isFinite(groove.gridPhase) ? groove.gridPhase : 0;
  return Math.max(0, hit.time - phase);
}
