// The page-wide undo and redo channel: the edit model publishes whether it can undo or redo,
// and menus and hints elsewhere on the page ask it to, through two window events.

export interface HistoryState {
  canUndo: boolean;
  canRedo: boolean;
}

export type HistoryCommand = 'undo' | 'redo';

export const HISTORY_EVENT = 'tg-history';
export const HISTORY_COMMAND_EVENT = 'tg-history-cmd';

const NOTHING: HistoryState = Object.freeze({ canUndo: false, canRedo: false });

// One current value per page (per window), kept beside the window rather than in a module
// global so that each test can bring its own.
const current = new WeakMap<EventTarget, HistoryState>();

export function currentHistory(win: EventTarget): HistoryState {
  return current.get(win) ?? NOTHING;
}

/** Takes the new state and announces it, only when a flag changed. */
export function publishHistory(win: EventTarget, state: HistoryState): void {
  const was = currentHistory(win);
  if (was.canUndo === state.canUndo && was.canRedo === state.canRedo) return;
  const next = { canUndo: state.canUndo, canRedo: state.canRedo };
  current.set(win, next);
  win.dispatchEvent(new CustomEvent(HISTORY_EVENT, { detail: next }));
}

/**
 * Calls `onChange` with the current state on every announcement (the shared value, not the
 * event's own copy); gives the function that detaches it. A component reads
 * `currentHistory` when it attaches, so an announcement it missed is not lost.
 */
export function subscribeHistory(win: EventTarget, onChange: (state: HistoryState) => void): () => void {
  const listener = () => onChange(currentHistory(win));
  win.addEventListener(HISTORY_EVENT, listener);
  return () => win.removeEventListener(HISTORY_EVENT, listener);
}

export function requestHistory(win: EventTarget, command: HistoryCommand): void {
  win.dispatchEvent(new CustomEvent(HISTORY_COMMAND_EVENT, { detail: command }));
}

/** Hears undo and redo requests; any other detail is ignored. Gives the function that stops it. */
export function onHistoryCommand(win: EventTarget, handler: (command: HistoryCommand) => void): () => void {
  const listener = (e: Event) => {
    const detail = (e as CustomEvent<unknown>).detail;
    if (detail === 'undo' || detail === 'redo') handler(detail);
  };
  win.addEventListener(HISTORY_COMMAND_EVENT, listener);
  return () => win.removeEventListener(HISTORY_COMMAND_EVENT, listener);
}
