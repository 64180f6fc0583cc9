// How long a scenario's wait may last: what the step names at least, and inside a scenario as
// long as the scenario itself may still run, less the moment its failure needs to be told.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { setScenarioTime, waitLimit } from './driver/deadline';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => {
  setScenarioTime(null);
  vi.useRealTimers();
});

test.each([
  ['outside a scenario, the step\u2019s own time', null, 0, 10_000, 10_000],
  ['early in a scenario, the scenario\u2019s time', 120_000, 0, 10_000, 115_000],
  ['late in a scenario, what is left of it', 120_000, 100_000, 10_000, 15_000],
  ['a step that names more than the scenario has left, its own', 120_000, 100_000, 90_000, 90_000],
  ['past the scenario\u2019s end, still the step\u2019s own', 120_000, 130_000, 30_000, 30_000],
] as const)('%s', (_name, scenarioMs, elapsedMs, stepMs, wanted) => {
  setScenarioTime(scenarioMs);
  vi.advanceTimersByTime(elapsedMs);
  expect(waitLimit(stepMs)).toBe(wanted);
});
