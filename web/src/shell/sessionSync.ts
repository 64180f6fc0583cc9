// What the host project keeps of the page: its source and the edit state made on it. The
// project may hold a saved session that the page is about to restore, so nothing is sent
// before the native side has answered `ready`; and an edit state only ever goes after the
// source it was made on, so the project never pairs edits with other audio.
//
// A source's WAV is encoded away from the page's thread and its chunks go a turn of the
// event loop apart, so an upload takes a while: a newer source makes an older one that is
// still encoding or going out stop where it is. The newer source's first message drops a
// half-sent upload on the native side.
import type { ToNativeMessage } from './bridgeSchema';
import { uploadMessages, type Base64Text, type SourceAudio } from './sourceUpload';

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
  /** One turn of the event loop, taken between the chunks of an upload. */
  nextTurn?(): Promise<void>;
  logError?(message: string, error: unknown): void;
}

/** A source ready to go: its text encoded, or none when it goes by name or not at all. */
interface Outgoing {
  generation: number;
  source: SourceAudio;
  /** Null: by name; undefined: the project holds it already. */
  text: Base64Text | null | undefined;
}

export function createSessionSync(deps: SessionSyncDeps): SessionSync {
  const nextTurn = deps.nextTurn ?? (() => new Promise<void>((r) => setTimeout(r, 0)));
  let answered = false;
  // Counts sources: an upload step of an older one sees that it is no longer the newest.
  let generation = 0;
  let outgoing: Outgoing | null = null;
  // The project holds the source the workspace shows.
  let sourceKnown = false;
  // The project still holds the audio it was restored with: nothing else has reached it since.
  let restoreHeld = true;
  let latest: string | null = null;
  let sent: string | null = null;
  let uploads = 0;

  const current = (g: number) => g === generation;

  const sendEditState = () => {
    if (!answered || !sourceKnown || latest === null || latest === sent) return;
    deps.send({ type: 'uiState', json: latest });
    sent = latest;
  };

  const transmit = async ({ generation: g, source, text }: Outgoing) => {
    if (text !== undefined) {
      for (const m of uploadMessages(source, text, () => 'x' + ++uploads)) {
        if (m.type === 'sourceAudioChunk') await nextTurn();
        if (!current(g)) return;
        deps.send(m);
      }
      restoreHeld = false;
    }
    sourceKnown = true;
    sendEditState();
  };

  const flush = () => {
    if (!answered || !outgoing || !current(outgoing.generation)) return;
    const o = outgoing;
    outgoing = null;
    void transmit(o);
  };

  return {
    readyAnswered() {
      if (answered) return;
      answered = true;
      flush();
      sendEditState();
    },
    source(s) {
      const g = ++generation;
      // Whatever edit state came before belongs to the source before.
      latest = null;
      sourceKnown = false;
      outgoing = null;
      // The restored audio, unchanged, is what the project already holds, until a part or a
      // trim of it went there instead (a song's map shown again after a part).
      if (s.untouched && s.requestId === RESTORE_REQUEST_ID && restoreHeld) {
        outgoing = { generation: g, source: s, text: undefined };
        flush();
        return;
      }
      if (s.untouched && s.requestId !== null && deps.isListLoop(s.requestId, s.name)) {
        outgoing = { generation: g, source: s, text: null };
        flush();
        return;
      }
      // Encoding starts at once, even before `ready`, so the upload is not later than it must be.
      s.wav().then(
        (text) => {
          if (!current(g)) return;
          outgoing = { generation: g, source: s, text };
          flush();
        },
        (e) => {
          if (current(g)) deps.logError?.('the source could not be encoded for the project:', e);
        },
      );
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
