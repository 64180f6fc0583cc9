// The VU mixer's numbers: where a level sits on the meter's scale, how the needle swings
// toward it, and what a fader reads.

export const MAX_LEVEL = 1.5;
export const NEEDLE_SWEEP = 52;
/** A level with an RMS of 0.5 reads 0 VU. */
export const VU_REFERENCE_RMS = 0.5;

/** Scale position (0 = left stop, 1 = right stop) of a level in VU. */
export function scalePosition(vu: number): number {
  if (!(vu > -20)) return 0;
  if (vu >= 3) return 1;
  return Math.pow((vu + 20) / 23, 1.55);
}

export const ZERO_VU_POSITION = scalePosition(0);

export const needleAngle = (position: number): number => -NEEDLE_SWEEP + 2 * NEEDLE_SWEEP * position;

/** RMS of the first `length` samples of a block, over exactly that many samples: an analyser
 *  smaller than the buffer it is read into is not diluted by the buffer's unused tail. */
export function blockRms(block: ArrayLike<number>, length: number): number {
  const n = Math.min(Math.max(0, Math.floor(length)), block.length);
  if (n === 0) return 0;
  let sum = 0;
  for (let i = 0; i < n; i++) {
    const s = block[i]!;
    if (Number.isFinite(s)) sum += s * s;
  }
  return Math.sqrt(sum / n);
}

export const positionOfRms = (rms: number): number => scalePosition(20 * Math.log10(rms / VU_REFERENCE_RMS + 0.000001));

/** One needle's state, kept across frames and auditions. */
export interface Needle {
  p: number;
  v: number;
  env: number;
  /** Page-clock milliseconds when the needle last passed 0 VU; 0 = never. */
  peak: number;
}

export const restingNeedle = (): Needle => ({ p: 0, v: 0, env: 0, peak: 0 });

const OMEGA = 21;
const DAMPING = 0.65;
const FALL_SECONDS = 0.35;
export const PEAK_HOLD_MS = 140;
/** A stalled page moves the spring by at most this much. */
export const MAX_STEP_SECONDS = 0.05;

/** Advances one needle by a frame; returns the position to show. */
export function stepNeedle(n: Needle, input: number, dtSeconds: number, nowMs: number): number {
  const dt = Math.min(MAX_STEP_SECONDS, Math.max(0, Number.isFinite(dtSeconds) ? dtSeconds : 0));
  n.env = Math.max(Number.isFinite(input) ? input : 0, n.env * Math.exp(-dt / FALL_SECONDS));
  n.v += (OMEGA * OMEGA * (n.env - n.p) - 2 * DAMPING * OMEGA * n.v) * dt;
  n.p += n.v * dt;
  const shown = Math.min(1.06, Math.max(-0.02, n.p));
  if (shown > ZERO_VU_POSITION) n.peak = nowMs;
  return shown;
}

export const peakLit = (n: Needle, nowMs: number): boolean => n.peak > 0 && nowMs - n.peak < PEAK_HOLD_MS;

/** The fader's readout. */
export function levelReadout(level: number): string {
  if (!(level > 0.001)) return '\u2212\u221e dB';
  const db = Math.round(200 * Math.log10(level)) / 10;
  if (db === 0) return '0.0 dB';
  return `${db > 0 ? '+' : ''}${db.toFixed(1)} dB`;
}

/** The level a pointer at `x` sets on a rail from `left` that is `width` wide; null for a rail
 *  that has no width (not laid out, or hidden), which must not turn a press into silence. */
export function levelAtPointer(x: number, left: number, width: number): number | null {
  if (!(width > 0) || !Number.isFinite(x) || !Number.isFinite(left)) return null;
  return Math.min(MAX_LEVEL, Math.max(0, ((x - left) / width) * MAX_LEVEL));
}
