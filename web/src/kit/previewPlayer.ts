// Plays one candidate sound at a time for the KIT EDITOR: through the native preview output
// when the editor hosts the page, else on the page's own audio context. Keeps the mark of
// the address that is sounding so the row can show a stop button.
import type { AudioBufferLike } from '../engine/types';
import { wavToBase64 } from '../formats/wav';
import type { LarderPreview } from '../shell/desktopShim';
import { readLatency } from '../shell/settings';

/** A native shot plays to its end; the mark goes after its length plus this, and never lasts longer than the cap. */
const NATIVE_TAIL_MS = 60;
const NATIVE_MARK_MAX_MS = 4000;

export interface PreviewPlayer {
  /** Plays the address, or ends its preview when it is the one marked. */
  toggle(address: string): void;
  /** Plays the address unless it is already the one marked. */
  previewUnlessPlaying(address: string): void;
  dispose(): void;
}

interface PageSound {
  stop(): void;
}

type NativePreview = Pick<LarderPreview, 'shot'>;

export function createPreviewPlayer(
  load: (address: string) => Promise<AudioBufferLike | null>,
  onMark: (address: string | null) => void,
  // Read at every play: the bridge can appear after the page starts.
  nativePreview: () => NativePreview | undefined = () => window.larderDesktop?.preview,
): PreviewPlayer {
  let marked: string | null = null;
  let token = 0;
  let sounding: PageSound | null = null;
  let markTimer: ReturnType<typeof setTimeout> | null = null;
  let context: AudioContext | null = null;

  const mark = (address: string | null) => {
    marked = address;
    onMark(address);
  };
  const stopPrevious = () => {
    if (markTimer !== null) clearTimeout(markTimer);
    markTimer = null;
    try {
      sounding?.stop();
    } catch {
      // Already ended.
    }
    sounding = null;
  };

  const playOnPage = (address: string, sound: AudioBufferLike, mine: number) => {
    context ??= new AudioContext({ latencyHint: readLatency() });
    void context.resume().catch(() => {});
    const buffer = context.createBuffer(sound.numberOfChannels, sound.length, sound.sampleRate);
    for (let c = 0; c < sound.numberOfChannels; c++) buffer.copyToChannel(new Float32Array(sound.getChannelData(c)), c);
    const node = context.createBufferSource();
    node.buffer = buffer;
    node.connect(context.destination);
    node.onended = () => {
      if (mine === token && marked === address) mark(null);
    };
    node.start();
    sounding = { stop: () => node.stop() };
    mark(address);
  };

  const play = async (address: string) => {
    const mine = ++token;
    const sound = await load(address);
    // A newer preview, or none at all, was asked for meanwhile.
    if (mine !== token || !sound) return;
    const native = nativePreview();
    if (native) {
      native.shot({ base64: wavToBase64(sound), fromSec: 0 });
      mark(address);
      markTimer = setTimeout(
        () => {
          if (mine === token) mark(null);
        },
        Math.min(NATIVE_MARK_MAX_MS, sound.duration * 1000 + NATIVE_TAIL_MS),
      );
      return;
    }
    try {
      playOnPage(address, sound, mine);
    } catch {
      // No audio output: the preview gives up silently.
    }
  };

  return {
    toggle(address) {
      stopPrevious();
      if (address === marked) {
        token++;
        mark(null);
        return;
      }
      void play(address);
    },
    previewUnlessPlaying(address) {
      if (address === marked) return;
      stopPrevious();
      void play(address);
    },
    dispose() {
      token++;
      stopPrevious();
      void context?.close().catch(() => {});
      context = null;
    },
  };
}
