// Asks the native side for a stretch of the loop (message `stretchAudio`) and waits for its
// answer, relayed by the root as the window event "dkfill-stretch-result".
import type { AudioBufferLike } from '../engine/types';
import { readWavBase64, wavToBase64 } from '../formats/wav';

export const STRETCH_RESULT_EVENT = 'dkfill-stretch-result';
export const NATIVE_STRETCH_TIMEOUT_MS = 30_000;

type StretchCall = (m: { reqId: string; base64: string; ratio: number }) => void;

/** What the request needs from the page; the browser's by default. */
export interface NativeStretchPort {
  /** The desktop shim's `stretch`, read afresh: absent without the native bridge. */
  stretch(): StretchCall | undefined;
  addEventListener(type: string, listener: (e: Event) => void): void;
  removeEventListener(type: string, listener: (e: Event) => void): void;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  random(): number;
}

export function browserStretchPort(win: Window = window): NativeStretchPort {
  return {
    stretch: () => win.larderDesktop?.stretch as StretchCall | undefined,
    addEventListener: (t, l) => win.addEventListener(t, l),
    removeEventListener: (t, l) => win.removeEventListener(t, l),
    setTimeout: (fn, ms) => win.setTimeout(fn, ms),
    clearTimeout: (h) => win.clearTimeout(h as number),
    random: () => Math.random(),
  };
}

const objectOf = (v: unknown): Record<string, unknown> => (typeof v === 'object' && v !== null ? (v as Record<string, unknown>) : {});

/** A random text of base-36 digits. */
function requestId(random: () => number): string {
  return random().toString(36).slice(2) || '0';
}

/**
 * The native side's stretch of the buffer by the factor, or null: without the bridge, on an
 * error answer, an answer that is no readable WAV, or no answer within the time limit (a
 * later answer is ignored). Never rejects.
 */
export function requestNativeStretch(
  buffer: AudioBufferLike,
  factor: number,
  port: NativeStretchPort = browserStretchPort(),
  timeoutMs = NATIVE_STRETCH_TIMEOUT_MS,
): Promise<AudioBufferLike | null> {
  let stretch: StretchCall | undefined;
  try {
    stretch = port.stretch();
  } catch {
    stretch = undefined;
  }
  if (typeof stretch !== 'function') return Promise.resolve(null);
  const call = stretch;
  const reqId = requestId(port.random);
  return new Promise((resolve) => {
    let done = false;
    let timer: unknown = null;
    const finish = (result: AudioBufferLike | null) => {
      if (done) return;
      done = true;
      port.removeEventListener(STRETCH_RESULT_EVENT, onResult);
      if (timer !== null) port.clearTimeout(timer);
      resolve(result);
    };
    const onResult = (e: Event) => {
      const detail = objectOf((e as CustomEvent).detail);
      if (String(detail.reqId) !== reqId) return;
      const base64 = typeof detail.base64 === 'string' ? detail.base64 : '';
      finish(base64 !== '' ? readWavBase64(base64) : null);
    };
    port.addEventListener(STRETCH_RESULT_EVENT, onResult);
    timer = port.setTimeout(() => finish(null), timeoutMs);
    try {
      call({ reqId, base64: wavToBase64(buffer), ratio: factor });
    } catch {
      finish(null);
    }
  });
}
