// Guesses a loop's tempo from the periodicity of its onset strength.
import { detectOnsets } from './detectOnsets';
import type { AudioBufferLike, DetectorOptions } from './types';
import { round } from './voices';

const FASTEST_LAG_BPM = 190;
const SLOWEST_LAG_BPM = 55;
const MIN_BPM = 70;
const MAX_BPM = 180;

/** Tempo in BPM with one decimal within [70, 180), or undefined when the loop shows no period. */
export function estimateTempo(buffer: AudioBufferLike, options?: DetectorOptions): number | undefined {
  const { flux, fluxHopSec: h } = detectOnsets(buffer, options);
  const frames = flux.length;
  const a = round(60 / FASTEST_LAG_BPM / h);
  const b = Math.min(frames - 1, round(60 / SLOWEST_LAG_BPM / h));
  if (!(b > a)) return undefined;
  let bestLag = 0;
  let bestScore = -Infinity;
  for (let d = a; d <= b; d++) {
    let sum = 0;
    for (let k = 0; k + d < frames; k++) sum += flux[k] * flux[k + d];
    const score = sum / Math.sqrt(d);
    if (score > bestScore) {
      bestScore = score;
      bestLag = d;
    }
  }
  if (!(bestScore > 0)) return undefined;
  let tempo = 60 / (bestLag * h);
  while (tempo < MIN_BPM) tempo *= 2;
  while (tempo >= MAX_BPM) tempo /= 2;
  let rounded = round(tempo * 10) / 10;
  // Rounding a tempo just under the top of the range up to it would leave the range.
  if (rounded >= MAX_BPM) rounded = round(tempo * 5) / 10;
  return rounded;
}
