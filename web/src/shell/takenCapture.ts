// Which capture the host project has taken in, so that a page loaded again (the web view
// reloads it whenever it is hidden and shown) never imports that capture a second time over
// what the project holds.
//
// The editor numbers captures from 1 for as long as it lives, and the page forgets everything
// when it reloads; the project's edit state outlives both. So the edit state carries the
// number of the capture that was taken in, and a page that comes back compares it with the
// editor's number: equal, the capture is already in the project (or was replaced by the
// user's later choice); different, it is a capture this page has not seen, or a number from
// an editor that has since been closed.

/** The key the edit state carries it under; the native side stores the edit state unread. */
export const TAKEN_CAPTURE_KEY = 'takenCapture';

/** The edit state to hand to the project, with the capture taken in, when there is one. */
export function withTakenCapture<T extends object>(editState: T, captureId: number): T & { [TAKEN_CAPTURE_KEY]?: number } {
  return captureId > 0 ? { ...editState, [TAKEN_CAPTURE_KEY]: captureId } : editState;
}

/**
 * The capture that a restored project already holds, as far as this editor's numbering goes:
 * the number its edit state carries when it is the editor's current one, else 0.
 */
export function restoredTakenCapture(uiState: string, editorCaptureId: number): number {
  let taken: unknown;
  try {
    const v: unknown = JSON.parse(uiState);
    taken = typeof v === 'object' && v !== null ? (v as Record<string, unknown>)[TAKEN_CAPTURE_KEY] : undefined;
  } catch {
    return 0;
  }
  return Number.isSafeInteger(taken) && (taken as number) > 0 && taken === editorCaptureId ? (taken as number) : 0;
}
