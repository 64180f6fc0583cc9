// The web view's bridge object as the page sees it; it may appear after the page starts.

import { TO_NATIVE, type ToNativeMessage } from './bridgeSchema';

export interface JuceBackend {
  emitEvent(eventId: string, payload: unknown): void;
  addEventListener(eventId: string, fn: (payload: unknown) => void): unknown;
}

declare global {
  interface Window {
    __JUCE__?: { backend?: JuceBackend };
    __TG_MIDI__?: { names: string[]; host: boolean };
  }
}

export function getBackend(win: Window | undefined = typeof window === 'undefined' ? undefined : window): JuceBackend | null {
  const juce = win?.__JUCE__;
  return juce && juce.backend ? juce.backend : null;
}

/** Hands one message to a backend the caller already holds. */
export function emitToNative(backend: JuceBackend, message: ToNativeMessage): void {
  backend.emitEvent(TO_NATIVE, message);
}

/** Every page-to-native message goes through here; without the bridge it does nothing. */
export function sendToNative(message: ToNativeMessage, win?: Window): void {
  const backend = getBackend(win);
  if (backend) emitToNative(backend, message);
}
