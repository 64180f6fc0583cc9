// The bars of a small waveform picture, reduced from display peaks of any length.

export interface WaveformBar {
  peak: number;
  /** Position on the tone ramp, when tones were given. */
  tone?: number;
}

// Catalogue waveforms come from the network: anything that is not a number draws as
// silence (a peak) or the middle of the tone ramp (a tone).
const peakOf = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);
const toneOf = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0.5);

/**
 * Peaks reduced to at most `bars` values, each the largest of its span; tones (when given)
 * reduced to the same count, each the mean of its span.
 */
export function waveformBars(peaks: readonly unknown[], tone: readonly unknown[] | null | undefined, bars: number): WaveformBar[] {
  const L = peaks.length;
  const count = Math.max(1, Math.floor(bars));
  let reduced: number[];
  if (L <= count) reduced = peaks.map(peakOf);
  else {
    reduced = [];
    for (let k = 0; k < count; k++) {
      const start = Math.floor((k * L) / count);
      const end = Math.floor(((k + 1) * L) / count);
      let top = 0;
      for (let i = start; i < end; i++) top = Math.max(top, peakOf(peaks[i]));
      reduced.push(top);
    }
  }
  const T = tone ? tone.length : 0;
  const n = reduced.length;
  return reduced.map((peak, k) => {
    if (!tone || T === 0) return { peak };
    const start = Math.floor((k * T) / n);
    const end = Math.max(start + 1, Math.floor(((k + 1) * T) / n));
    let sum = 0;
    for (let i = start; i < end; i++) sum += toneOf(tone[i]);
    return { peak, tone: sum / (end - start) };
  });
}
