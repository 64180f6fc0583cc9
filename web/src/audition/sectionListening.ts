// Listening to a song section: at most eight bars of the raw source as a one-shot (the plug-in's,
// or the page's straight to the speakers). When it plays, stops or is replaced is the table of
// transitions' to say (a section is one of the audition's states); this plays and stops it.
import type { LiveLayer } from './audioGraph';
import type { AuditionCore } from './auditionCore';
import { fadeOutSources, LIVE_LEAD_SEC } from './transport';

export const SECTION_MOST_BARS = 8;
/** The section's key clears this long after its cut has played. */
export const SECTION_TAIL_MS = 80;

export interface SectionListening {
  /** The section heard, or null. */
  key(): string | null;
  /** Plays a section; false when its cut could not be made (nothing plays then). */
  play(key: string, startBar: number, bars: number): boolean;
  /** Stops the section heard: the page's source fades out, and the plug-in is told to stop. */
  stop(): void;
  /** The section's cut has played: its key goes, and nothing is left to stop. */
  forget(): void;
  /** A page source plays (the context must stay). */
  sounding(): boolean;
}

/** `ended` is called once the cut of the section heard has played (with its tail). */
export function createSectionListening(core: AuditionCore, ended: () => void): SectionListening {
  const { deps } = core;
  let listening: string | null = null;
  let layer: LiveLayer | null = null;
  let timer: unknown = null;
  let native = false;

  function forget() {
    if (timer !== null) deps.clearTimeout(timer);
    timer = null;
    layer = null;
    listening = null;
  }

  return {
    key: () => listening,
    sounding: () => layer !== null,
    forget,

    stop() {
      const was = listening;
      if (layer) {
        const c = core.mix.existing();
        fadeOutSources([layer], (c?.currentTime ?? 0) + LIVE_LEAD_SEC);
      }
      forget();
      if (was !== null && native) deps.preview()?.stop();
    },

    play(key, startBar, bars) {
      const { raw, songMap } = core.inputs;
      if (!raw || !songMap) return false;
      let cut;
      try {
        cut = deps.cutSection(raw, songMap, startBar, Math.min(Number.isFinite(bars) ? bars : 1, SECTION_MOST_BARS));
      } catch {
        return false;
      }
      const preview = deps.preview();
      native = !!preview;
      if (preview) {
        preview.shot({ base64: deps.encode(cut), fromSec: 0 });
      } else {
        const c = core.mix.context();
        const gain = c.createGain();
        gain.gain.value = 1;
        gain.connect(c.destination);
        const source = c.createBufferSource();
        source.buffer = deps.playable(c, cut);
        source.connect(gain);
        source.start();
        layer = { source, gain };
      }
      listening = key;
      timer = deps.setTimeout(() => {
        timer = null;
        if (listening === key) ended();
      }, cut.duration * 1000 + SECTION_TAIL_MS);
      return true;
    },
  };
}
