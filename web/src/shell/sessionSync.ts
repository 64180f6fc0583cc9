// What the host project keeps of the page: its source and the edit state made on it. The
// project may hold a saved session that the page is about to restore, so nothing is sent
// before the native side has answered `ready`; and an edit state only ever goes after the
// source it was made on, so the project never pairs edits with other audio.
import type { ToNativeMessage } from './bridgeSchema';
import { uploadMessages, type SourceAudio } from './sourceUpload';

export const RESTORE_REQUEST_ID = 500000;

export interface SessionSync {
  /** The native side answered `ready` (with a restore or without one). */
  readyAnswered(): void;
  /** A new source in the workspace. */
  source(s: SourceAudio): void;
  /** The workspace's edit state as JSON text, after each change. */
  editState(json: string): void;
  /** The native side could not keep the last source sent. */
  refused(): void;
}

export interface SessionSyncDeps {
  send(message: ToNativeMessage): void;
  /** Whether a load request brought this loop of the page's list (found again by name). */
  isListLoop(requestId: number, name: string): boolean;
}

export function createSessionSync(deps: SessionSyncDeps): SessionSync {
  let answered = false;
  let heldSource: SourceAudio | null = null;
  // The project holds the source the workspace shows.
  let sourceKnown = false;
  let latest: string | null = null;
  let sent: string | null = null;
  let uploads = 0;

  const sendEditState = () => {
    if (!answered || !sourceKnown || latest === null || latest === sent) return;
    deps.send({ type: 'uiState', json: latest });
    sent = latest;
  };

  const sendSource = (s: SourceAudio) => {
    sourceKnown = true;
    // The restored audio, unchanged, is what the project already holds.
    if (s.untouched && s.requestId === RESTORE_REQUEST_ID) return;
    const demo = s.untouched && s.requestId !== null && deps.isListLoop(s.requestId, s.name);
    for (const m of uploadMessages(s, demo, () => 'x' + ++uploads)) deps.send(m);
  };

  return {
    readyAnswered() {
      if (answered) return;
      answered = true;
      if (heldSource) sendSource(heldSource);
      heldSource = null;
      sendEditState();
    },
    source(s) {
      // Whatever edit state came before belongs to the source before.
      latest = null;
      if (answered) sendSource(s);
      else heldSource = s;
    },
    editState(json) {
      latest = json;
      sendEditState();
    },
    refused() {
      sourceKnown = false;
      // The native side dropped its edit state with the source.
      sent = null;
    },
  };
}
