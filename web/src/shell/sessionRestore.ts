// A project reopened: the native side hands back the source's name, tempo and edit state,
// and the page finds the audio again, from its own loop list by name or as "restore.wav".
import type { RestoreMessage } from './bridgeSchema';
import type { LoadRequest } from './captureImport';
import { DEMO_LOOPS, type LoopItem } from './loopList';
import { RESTORE_REQUEST_ID } from './sessionSync';

export const RESTORE_WAV_PATH = 'restore.wav';

export interface RestoreDeps {
  fetchBytes(url: string): Promise<ArrayBuffer>;
  /** The loop list once the catalogue's starter loops have arrived or failed to. */
  loopList(): Promise<readonly LoopItem[]>;
}

export type RestoredSource =
  | { ok: true; request: LoadRequest; listItem: LoopItem | null; editState: Record<string, unknown> | null }
  | { ok: false; text: string };

export const missingLoopText = (name: string) => 'The project\u2019s loop \u201c' + name + '\u201d isn\u2019t available here \u2014 nothing was restored.';
export const unreadableSourceText = (name: string) => 'The project\u2019s audio \u201c' + name + '\u201d couldn\u2019t be read \u2014 nothing was restored.';

/** The edit state's keys, or none (logged) when the text is no JSON object. */
function parseEditState(text: string, log: (message: string, error: unknown) => void): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(text);
    if (typeof v === 'object' && v !== null && !Array.isArray(v)) return v as Record<string, unknown>;
    throw new Error('the edit state is no object');
  } catch (e) {
    log('session restore failed:', e);
    return null;
  }
}

/**
 * The restored source as a load request, with the edit state that goes with it. A loop of
 * the list is found by its name in the list as it stands once the starter loops are known,
 * or among the demo loops; when it is in neither, nothing loads, so its edits never land on
 * another loop. A malformed edit state still loads the source, without edits.
 */
export async function restoreSource(msg: RestoreMessage, deps: RestoreDeps, log: (message: string, error: unknown) => void = console.error): Promise<RestoredSource> {
  let listItem: LoopItem | null = null;
  let data: ArrayBuffer;
  try {
    if (msg.demo) {
      const list = await deps.loopList();
      listItem = list.find((l) => l.name === msg.name) ?? DEMO_LOOPS.find((l) => l.name === msg.name) ?? null;
      if (!listItem) return { ok: false, text: missingLoopText(msg.name) };
      data = await deps.fetchBytes(listItem.url);
    } else {
      data = await deps.fetchBytes(RESTORE_WAV_PATH);
    }
  } catch (e) {
    log('session restore failed:', e);
    return { ok: false, text: msg.demo ? missingLoopText(msg.name) : unreadableSourceText(msg.name) };
  }
  return {
    ok: true,
    request: { id: RESTORE_REQUEST_ID, name: msg.name, data, bpm: msg.bpm > 0 ? msg.bpm : null },
    listItem,
    editState: parseEditState(msg.uiState, log),
  };
}

/** What the page says when the project could not keep a source. */
export function refusedSourceText(name: string, reason: string): string {
  return 'The project can\u2019t keep \u201c' + name + '\u201d (' + reason + ') \u2014 it and its edits won\u2019t come back when the project reopens.';
}
