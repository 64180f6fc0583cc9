// The web view's bridge object as the page sees it; it may appear after the page starts.

export interface JuceBackend {
  emitEvent(eventId: string, payload: unknown): void;
  addEventListener(eventId: string, fn: (payload: any) => void): unknown;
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

/** Every page-to-native message goes through here; without the bridge it does nothing. */
export function sendToNative(message: Record<string, unknown>, win?: Window): void {
  const backend = getBackend(win);
  if (backend) backend.emitEvent('tgToNative', message);
}
