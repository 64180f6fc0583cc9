// Undo and redo stacks of snapshots. Changes that follow each other closely (a drag, a
// slider sweep) make one step however long the run lasts.

/** A change less than this after the one before joins its undo step. */
export const UNDO_MERGE_MS = 500;
/** Undo steps kept; the oldest goes first. */
export const UNDO_DEPTH = 200;

export interface UndoHistory<T> {
  undo: readonly T[];
  redo: readonly T[];
  /** Monotonic milliseconds of the last recorded change; none at the start and right after an undo or redo. */
  lastChangeMs: number | null;
}

export function emptyHistory<T>(): UndoHistory<T> {
  return { undo: [], redo: [], lastChangeMs: null };
}

/**
 * Records a change away from `previous`. Undo and redo do not come through here, so
 * nothing is ever skipped: the first change after them always opens a new step.
 */
export function recordChange<T>(h: UndoHistory<T>, previous: T, nowMs: number): UndoHistory<T> {
  const opensStep = h.lastChangeMs === null || nowMs - h.lastChangeMs > UNDO_MERGE_MS;
  const undo = opensStep ? [...h.undo, previous].slice(-UNDO_DEPTH) : h.undo;
  return { undo, redo: [], lastChangeMs: nowMs };
}

/** Steps back from `current`: what to restore and the history after it, or none when there is no step. */
export function undoStep<T>(h: UndoHistory<T>, current: T): { restore: T; history: UndoHistory<T> } | null {
  if (h.undo.length === 0) return null;
  return {
    restore: h.undo[h.undo.length - 1],
    history: { undo: h.undo.slice(0, -1), redo: [...h.redo, current], lastChangeMs: null },
  };
}

export function redoStep<T>(h: UndoHistory<T>, current: T): { restore: T; history: UndoHistory<T> } | null {
  if (h.redo.length === 0) return null;
  return {
    restore: h.redo[h.redo.length - 1],
    history: { undo: [...h.undo, current].slice(-UNDO_DEPTH), redo: h.redo.slice(0, -1), lastChangeMs: null },
  };
}

export function historyAvailability(h: UndoHistory<unknown>): { canUndo: boolean; canRedo: boolean } {
  return { canUndo: h.undo.length > 0, canRedo: h.redo.length > 0 };
}
