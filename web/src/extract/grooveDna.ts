// The whole groove folded into one bar: for each step, the loudest hit and how many hits
// land there. Read from the edited analysis, so a muted step still shows what it holds.
import type { AnalysisResult } from '../engine/types';

export interface StepSummary {
  /** Largest velocity on each step of the bar; 0 where there is no hit. */
  slots: number[];
  counts: number[];
}

export function stepSummary(edited: AnalysisResult, gridDiv: number): StepSummary {
  const perBar = gridDiv * 4;
  const slots = new Array<number>(perBar).fill(0);
  const counts = new Array<number>(perBar).fill(0);
  for (const o of edited.onsets) {
    const step = ((o.gridIndex % perBar) + perBar) % perBar;
    slots[step] = Math.max(slots[step], o.velocity);
    counts[step] += 1;
  }
  return { slots, counts };
}

/** Whether a click on a step does anything: a step with hits mutes, and a muted step always
    comes back, even once no hit is left in it. */
export function canToggleStep(summary: StepSummary, muted: readonly number[], step: number): boolean {
  return (summary.slots[step] ?? 0) > 0 || muted.includes(step);
}
