// Listening to a song section: at most eight bars of the raw source as a one-shot (the plug-in's,
// or the page's straight to the speakers); a second press stops it, another section replaces it.
import { stopSource, type AuditionCore } from './auditionCore';
import type { BufferSourceLike } from './audioGraph';

export const SECTION_MOST_BARS = 8;
/** The section's key clears this long after its cut has played. */
export const SECTION_TAIL_MS = 80;

export interface SectionListening {
  /** The section heard, or null. */
  key(): string | null;
  toggle(key: string, startBar: number, bars: number): void;
  stop(): void;
  /** A page source plays (the context must stay). */
  sounding(): boolean;
}

export function createSectionListening(core: AuditionCore, changed: () => void): SectionListening {
  const { deps } = core;
  let listening: string | null = null;
  let source: BufferSourceLike | null = null;
  let timer: unknown = null;
  let native = false;

  function stop() {
    if (timer !== null) deps.clearTimeout(timer);
    timer = null;
    if (source) stopSource(source);
    source = null;
    if (listening !== null && native) deps.preview()?.stop();
    listening = null;
  }

  return {
    key: () => listening,
    sounding: () => source !== null,
    stop,
    toggle(key, startBar, bars) {
      const { raw, songMap } = core.inputs;
      if (!raw || !songMap) return;
      const was = listening;
      stop();
      if (was === key) {
        changed();
        return;
      }
      let cut;
      try {
        cut = deps.cutSection(raw, songMap, startBar, Math.min(Number.isFinite(bars) ? bars : 1, SECTION_MOST_BARS));
      } catch {
        changed();
        return;
      }
      const preview = deps.preview();
      native = !!preview;
      if (preview) {
        preview.shot({ base64: deps.encode(cut), fromSec: 0 });
      } else {
        const c = core.mix.context();
        const s = c.createBufferSource();
        s.buffer = deps.playable(c, cut);
        s.connect(c.destination);
        s.start();
        source = s;
      }
      listening = key;
      timer = deps.setTimeout(() => {
        timer = null;
        if (listening !== key) return;
        listening = null;
        source = null;
        changed();
      }, cut.duration * 1000 + SECTION_TAIL_MS);
      changed();
    },
  };
}
