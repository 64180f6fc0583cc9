// Registers the page's listeners for native events and relays them as window events.

import type { JuceBackend } from './bridge';
import type { SavedNotice } from './rootStatus';

export interface NativeState {
  capturing: boolean;
  seconds: number;
  hostBpm: number;
  captureId: number;
  previewPlaying?: boolean;
  previewArmed?: boolean;
  hostPlaying?: boolean;
  version?: string;
  /** Present (true) only while no audio input can reach a capture. */
  noAudioInput?: boolean;
  peaks?: number[];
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

export interface RestoreMessage {
  uiState: string;
  name: string;
  bpm: number;
  demo: boolean;
}

export interface RootHandlers {
  nativeState(state: NativeState): void;
  saved(notice: SavedNotice): void;
  restore(message: RestoreMessage): void;
}

const objectOf = (v: unknown): Record<string, unknown> => (typeof v === 'object' && v !== null ? (v as Record<string, unknown>) : {});

/**
 * Registers the six listeners in their fixed order, then sends `ready`; the native side
 * answers `ready` with its state, so nothing may be missed by registering late.
 * Returns false (and registers nothing) when there is no bridge.
 */
export function connectBridge(backend: JuceBackend | null, win: Window, root: RootHandlers): boolean {
  if (!backend) return false;
  let previewArmed = false;
  backend.addEventListener('tgFromNative', (payload) => {
    const state = objectOf(payload) as unknown as NativeState;
    root.nativeState(state);
    // A start armed for the host's next bar has now begun playing.
    if (previewArmed && state.previewArmed === false && state.previewPlaying === true) {
      win.dispatchEvent(new Event('tg-preview-started'));
    }
    if (typeof state.previewArmed === 'boolean') previewArmed = state.previewArmed;
  });
  backend.addEventListener('tgMidiDevices', (payload) => {
    const p = objectOf(payload);
    const devices = { names: Array.isArray(p.names) ? (p.names as string[]) : [], host: !!p.host };
    win.__TG_MIDI__ = devices;
    win.dispatchEvent(new CustomEvent('tg-midi-devices', { detail: devices }));
  });
  backend.addEventListener('tgMidiIn', (payload) => {
    win.dispatchEvent(new CustomEvent('tg-midi-in', { detail: payload }));
  });
  backend.addEventListener('tgSaved', (payload) => {
    root.saved(objectOf(payload) as unknown as SavedNotice);
    win.dispatchEvent(new CustomEvent('tg-saved', { detail: payload }));
  });
  backend.addEventListener('tgStretchResult', (payload) => {
    win.dispatchEvent(new CustomEvent('dkfill-stretch-result', { detail: payload }));
  });
  backend.addEventListener('tgRestore', (payload) => {
    root.restore(objectOf(payload) as unknown as RestoreMessage);
  });
  backend.emitEvent('tgToNative', { type: 'ready' });
  return true;
}
