// The page-global object through which the page's script reaches the native side.
//
// The page build inlines `installDesktopShim`'s source text as a classic script in the
// document, so it runs before any module; it must therefore stay self-contained (no
// imports, no names from outside the function body). Its messages are typed by the bridge
// schema; type-only imports vanish from the compiled function.

import type { HeldPadShot, MessageFields, MessageType, WavShot } from './bridgeSchema';

export interface LarderPreview {
  buffer(m: MessageFields['previewBuffer']): void;
  play(m: MessageFields['previewPlay']): void;
  arm(m: MessageFields['previewArm']): void;
  shot(m: WavShot): void;
  /** A pad the native side holds, by its note; absent where the native side cannot play one. */
  padShot?(m: HeldPadShot): void;
  stop(): void;
}

export interface LarderKit {
  sample(m: MessageFields['kitSample']): void;
  clear(): void;
  midi(m: MessageFields['kitMidi']): void;
}

export interface LarderDesktop {
  /** Sends the file to the native side; without one it becomes a browser download. */
  saveMidi(m: { filename: string; base64: string }): void;
  /** Present only while the bridge object exists at the moment of reading. */
  readonly stretch?: (m: MessageFields['stretchAudio']) => void;
  readonly preview?: LarderPreview;
  readonly kit?: LarderKit;
}

declare global {
  interface Window {
    larderDesktop?: LarderDesktop;
  }
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function installDesktopShim(w: any): void {
  function backend() {
    const juce = w.__JUCE__;
    return juce && juce.backend ? juce.backend : null;
  }
  // The argument's own fields follow `type`, so a `type` field in it wins; nothing is
  // checked or converted: the native side validates every message it receives.
  function send(type: MessageType, m?: unknown) {
    const b = backend();
    if (!b) return;
    b.emitEvent('tgToNative', Object.assign({ type: type }, m));
  }
  function download(m: { filename?: unknown; base64?: unknown }) {
    try {
      const text = w.atob(String(m && m.base64 != null ? m.base64 : ''));
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      const url = w.URL.createObjectURL(new w.Blob([bytes], { type: 'application/octet-stream' }));
      const a = w.document.createElement('a');
      a.href = url;
      a.download = String(m && m.filename ? m.filename : 'export');
      a.style.display = 'none';
      w.document.body.appendChild(a);
      a.click();
      a.remove();
      w.setTimeout(function () { w.URL.revokeObjectURL(url); }, 60000);
    } catch (e) {
      // Bad base64 cannot become a file; the export stays in the page.
      w.console.warn('export download failed:', e);
    }
  }
  const stretch = function (m: unknown) { send('stretchAudio', m); };
  const preview = {
    buffer: function (m: unknown) { send('previewBuffer', m); },
    play: function (m: unknown) { send('previewPlay', m); },
    arm: function (m: unknown) { send('previewArm', m); },
    shot: function (m: unknown) { send('previewShot', m); },
    padShot: function (m: unknown) { send('previewShot', m); },
    stop: function () { send('previewStop'); },
  };
  const kit = {
    sample: function (m: unknown) { send('kitSample', m); },
    clear: function () { send('kitClear'); },
    midi: function (m: unknown) { send('kitMidi', m); },
  };
  const desktop = {
    saveMidi: function (m: { filename?: unknown; base64?: unknown }) {
      if (backend()) send('saveExport', m);
      else download(m);
    },
  };
  // Checked on every read: a read before the web view injects its bridge must not hide
  // these members for good.
  const bridgeOnly: Record<string, unknown> = { stretch: stretch, preview: preview, kit: kit };
  Object.keys(bridgeOnly).forEach(function (name) {
    Object.defineProperty(desktop, name, {
      enumerable: true,
      get: function () { return backend() ? bridgeOnly[name] : undefined; },
    });
  });
  w.larderDesktop = desktop;
}

/** The shim, or nothing where there is no global window (tests, workers). */
export function getDesktop(): LarderDesktop | undefined {
  return typeof window === 'undefined' ? undefined : window.larderDesktop;
}
