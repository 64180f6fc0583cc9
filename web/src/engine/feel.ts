// Scales the timing and the dynamics of an analysis by the user's feel amounts.
import type { AnalysisResult, GridOnset, VoiceId } from './types';
import { round } from './voices';

/**
 * Timing and dynamics in percent (100 keeps the groove as detected, 0 quantises or flattens it).
 * A percent that is not a finite number counts as 100.
 */
export function applyFeel(result: AnalysisResult, timingPct: number, dynamicsPct: number): AnalysisResult {
  const T = Number.isFinite(timingPct) ? timingPct : 100;
  const Y = Number.isFinite(dynamicsPct) ? dynamicsPct : 100;
  if (T === 100 && Y === 100) return result;
  const t = T / 100;
  const y = Y / 100;
  const hits = result.onsets;
  const m = hits.length > 0 ? hits.reduce((a, h) => a + h.velocity, 0) / hits.length : 100;
  const scale = (v: number): number => Math.min(127, Math.max(1, round(m + (v - m) * y)));
  const onsets: GridOnset[] = hits.map((h) => {
    const gridTime = h.time - h.devMs / 1000;
    const vels: Partial<Record<VoiceId, number>> = {};
    for (const [voice, v] of Object.entries(h.vels) as [VoiceId, number][]) vels[voice] = scale(v);
    return {
      ...h,
      time: Math.max(0, gridTime + (h.devMs * t) / 1000),
      devMs: h.devMs * t,
      devTicks: round(h.devTicks * t),
      velocity: scale(h.velocity),
      vels,
    };
  });
  return { ...result, onsets, meanDevMs: result.meanDevMs * t, tightnessMs: result.tightnessMs * t };
}
