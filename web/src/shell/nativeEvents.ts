// Registers the page's listeners for native events and relays them as window events.

import { emitToNative, type JuceBackend } from './bridge';
import { checkEvent, type EventId, type EventPayloads, type MidiDevices, type NativeState, type RestoreMessage, type SourceRefused } from './bridgeSchema';
import type { SavedNotice } from './rootStatus';

export type { NativeState, RestoreMessage, SourceRefused } from './bridgeSchema';

/**
 * The window event that says files from another program hover over the editor or no longer
 * do. The editor's own drop layer hands the page only the drop, never the DOM drags before it.
 */
export const FILE_DRAG_EVENT = 'tg-file-drag';

/** The window event that says a start armed for the host's next bar has begun playing. */
export const PREVIEW_STARTED_EVENT = 'tg-preview-started';

/**
 * The window event that says where the plug-in's loop stands, with every state push that
 * reports it: its detail is a `PreviewPosition`, stamped as it arrived.
 */
export const PREVIEW_POSITION_EVENT = 'tg-preview-position';

export interface PreviewPosition {
  /** Seconds into the loop the plug-in plays. */
  posSec: number;
  /**
   * When the loop stood there, in milliseconds of `performance.now()`: the plug-in's own stamp
   * where it gives one that can be, else when the page received it. Never after the receipt.
   */
  at: number;
}

/** A stamp older than this on arrival is taken for clocks that disagree, not for a slow bridge. */
export const STAMP_OLDEST_MS = 5000;
/** How far past its receipt a stamp may seem from the clocks' rounding alone. */
export const STAMP_ROUNDING_MS = 2;

/**
 * When a report of the plug-in's loop was true, on the page clock: its stamp (wall-clock
 * milliseconds, `stampMs`) carried onto the page clock through `timeOrigin`, when that falls
 * between `STAMP_OLDEST_MS` before its receipt and the receipt itself (a stamp a moment past
 * the receipt is the two clocks' rounding); else the receipt.
 */
export function reportTime(stampMs: number | undefined, receivedAt: number, timeOrigin: number): number {
  if (stampMs === undefined || !Number.isFinite(stampMs) || !Number.isFinite(timeOrigin)) return receivedAt;
  const at = stampMs - timeOrigin;
  if (!(at >= receivedAt - STAMP_OLDEST_MS) || at > receivedAt + STAMP_ROUNDING_MS) return receivedAt;
  return Math.min(at, receivedAt);
}


export const INITIAL_NATIVE_STATE: NativeState = { capturing: false, seconds: 0, hostBpm: 0, captureId: 0 };

const sameValue = (a: unknown, b: unknown): boolean =>
  Object.is(a, b) || (Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, i) => Object.is(v, b[i])));

/**
 * Whether two native states say the same, field for field (the level strip value for
 * value). The native side sends its state ten times a second whether or not it changed;
 * keeping the old state for an equal one spares the page a redraw each time.
 */
export function sameNativeState(a: NativeState, b: NativeState): boolean {
  const keysA = Object.keys(a) as (keyof NativeState)[];
  const keysB = Object.keys(b);
  return keysA.length === keysB.length && keysA.every((k) => Object.prototype.hasOwnProperty.call(b, k) && sameValue(a[k], b[k]));
}

export interface RootHandlers {
  nativeState(state: NativeState): void;
  saved(notice: SavedNotice): void;
  restore(message: RestoreMessage): void;
  /** The answer to `ready` when the project holds nothing to restore. */
  noRestore(): void;
  sourceRefused(message: SourceRefused): void;
  /** Where MIDI comes from: the host (a plug-in) or the computer's devices (the standalone). */
  midiDevices?(devices: MidiDevices): void;
}

/** Listens for one event; a payload that is not what the event carries is dropped here. */
function listen<E extends EventId>(backend: JuceBackend, id: E, handle: (payload: EventPayloads[E]) => void): void {
  backend.addEventListener(id, (raw) => {
    const payload = checkEvent(id, raw);
    if (payload !== null) handle(payload);
  });
}

/**
 * Registers the listeners in their fixed order, then sends `ready`; the native side
 * answers `ready` with its state, so nothing may be missed by registering late.
 * Returns false (and registers nothing) when there is no bridge.
 */
export function connectBridge(backend: JuceBackend | null, win: Window, root: RootHandlers): boolean {
  if (!backend) return false;
  let previewArmed = false;
  listen(backend, 'tgFromNative', (state) => {
    // Stamped first: without the plug-in's own stamp, the audition measures how late the report is by this.
    const at = performance.now();
    root.nativeState(state);
    if (state.previewPosSec !== undefined) {
      const when = reportTime(state.previewPosAt, at, performance.timeOrigin);
      win.dispatchEvent(new CustomEvent<PreviewPosition>(PREVIEW_POSITION_EVENT, { detail: { posSec: state.previewPosSec, at: when } }));
    }
    // A start armed for the host's next bar has now begun playing (after the position, which it starts from).
    if (previewArmed && state.previewArmed === false && state.previewPlaying === true) {
      win.dispatchEvent(new Event(PREVIEW_STARTED_EVENT));
    }
    if (typeof state.previewArmed === 'boolean') previewArmed = state.previewArmed;
  });
  listen(backend, 'tgMidiDevices', (devices) => {
    win.__TG_MIDI__ = devices;
    root.midiDevices?.(devices);
    win.dispatchEvent(new CustomEvent('tg-midi-devices', { detail: devices }));
  });
  listen(backend, 'tgMidiIn', (note) => {
    win.dispatchEvent(new CustomEvent('tg-midi-in', { detail: note }));
  });
  listen(backend, 'tgSaved', (notice) => {
    root.saved(notice);
    win.dispatchEvent(new CustomEvent('tg-saved', { detail: notice }));
  });
  listen(backend, 'tgStretchResult', (result) => {
    win.dispatchEvent(new CustomEvent('dkfill-stretch-result', { detail: result }));
  });
  listen(backend, 'tgRestore', (message) => {
    root.restore(message);
  });
  listen(backend, 'tgNoRestore', () => {
    root.noRestore();
  });
  listen(backend, 'tgSourceRefused', (message) => {
    root.sourceRefused(message);
  });
  listen(backend, 'tgFileDrag', (drag) => {
    win.dispatchEvent(new CustomEvent(FILE_DRAG_EVENT, { detail: drag }));
  });
  emitToNative(backend, { type: 'ready' });
  return true;
}
