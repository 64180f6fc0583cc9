// A recording stand-in for the web view's bridge object. Its source text is put into
// the served document ahead of the page's own scripts, so it must stay self-contained.
export function installFakeBridge(): void {
  const w = window as any;
  const listeners: Record<string, (p: unknown) => void> = {};
  w.__bridgeLog = [];
  w.__JUCE__ = {
    backend: {
      addEventListener(id: string, fn: (p: unknown) => void) {
        w.__bridgeLog.push({ listen: id });
        listeners[id] = fn;
      },
      emitEvent(id: string, payload: any) {
        w.__bridgeLog.push({ emit: id, payload: payload });
        // The native side answers `ready` with its state, then the project's restore or word
        // that there is none; a scenario sets `__fakeNativeState` and `__fakeRestore` to play
        // an editor that lives on while its page loads again, or a reopened project.
        if (id === 'tgToNative' && payload && payload.type === 'ready') {
          setTimeout(function () {
            if (w.__fakeNativeState && listeners.tgFromNative) listeners.tgFromNative(w.__fakeNativeState);
            if (w.__fakeRestore && listeners.tgRestore) listeners.tgRestore(w.__fakeRestore);
            else if (listeners.tgNoRestore) listeners.tgNoRestore({});
          }, 0);
        }
      },
    },
  };
  w.__fromNative = function (id: string, payload: unknown) {
    if (listeners[id]) listeners[id](payload);
  };
}

export const FAKE_BRIDGE_SCRIPT = '(' + installFakeBridge.toString() + ')();';

export const EXPECTED_BOOT_LOG = [
  { listen: 'tgFromNative' },
  { listen: 'tgMidiDevices' },
  { listen: 'tgMidiIn' },
  { listen: 'tgSaved' },
  { listen: 'tgStretchResult' },
  { listen: 'tgRestore' },
  { listen: 'tgNoRestore' },
  { listen: 'tgSourceRefused' },
  { listen: 'tgFileDrag' },
  { emit: 'tgToNative', payload: { type: 'ready' } },
];
