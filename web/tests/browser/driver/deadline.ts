// A wait in a scenario waits for its event for as long as the scenario itself may run: the time
// a step names is the least it is given, never a budget of its own that a loaded machine's
// slow page can run past while the scenario still has time. The wait still ends a moment
// before the scenario's own limit, so that its failure names what never came.

/** What the wait leaves of the scenario's time, for its failure to be told. */
const MARGIN_MS = 5_000;

let scenarioEnds: number | null = null;

/** From now on, waits may last until `timeoutMs` from now, less the margin; null outside a scenario. */
export function setScenarioTime(timeoutMs: number | null): void {
  scenarioEnds = timeoutMs === null ? null : Date.now() + timeoutMs - MARGIN_MS;
}

/** How long a wait that names `timeoutMs` may last from now. */
export function waitLimit(timeoutMs: number): number {
  return scenarioEnds === null ? timeoutMs : Math.max(timeoutMs, scenarioEnds - Date.now());
}
