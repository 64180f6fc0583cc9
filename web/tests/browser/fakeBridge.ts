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
      emitEvent(id: string, payload: unknown) {
        w.__bridgeLog.push({ emit: id, payload: payload });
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
  { emit: 'tgToNative', payload: { type: 'ready' } },
];
