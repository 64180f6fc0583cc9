// A pad played from the keys, the kit tiles, an editor or a MIDI note: written into the groove
// while Rec is armed and an audition plays, sounded through the current kit (a one-shot of the
// plug-in's, or a source of the page's own), and shown on the pad meters. The kit it resolves
// also gives the meters each pad's sample peak.
import type { VoiceId } from '../engine/types';
import type { KitBuffers } from '../kit/resolveKit';
import { playingMode, playingPosition, type AuditionCore } from './auditionCore';
import { wrap } from './transport';
import type { AuditionState, NoteTime } from './auditionTypes';
import { cachedEncoder } from './nativePreview';
import { padAmp, padSound, samplePeaks, type PadLights } from './padVoicing';

export interface PadPlays {
  play(voice: VoiceId, velocity: number, record: boolean, played: boolean, when: NoteTime | undefined): Promise<void>;
  /** The current kit; every kit resolved for the current choice also measures the peaks. */
  resolveKit(): Promise<KitBuffers>;
  peaks(): AuditionState['samplePeaks'];
  recArmed(): boolean;
  setRecArmed(on: boolean): void;
}

export function createPadPlays(core: AuditionCore, pads: PadLights, changed: () => void): PadPlays {
  const { deps } = core;
  const encode = cachedEncoder(deps.encode);
  let recArmed = false;
  /** The kit the peaks were measured on, so that a kit resolved again is not measured again. */
  let peaksOf: KitBuffers | null = null;
  let peaks: AuditionState['samplePeaks'] = {};

  function resolveKit(): Promise<KitBuffers> {
    const key = core.inputs.kitKey;
    return deps.resolveKit().then((kit) => {
      if (key === core.inputs.kitKey && kit !== peaksOf) {
        peaksOf = kit;
        peaks = samplePeaks(kit);
        changed();
      }
      return kit;
    });
  }

  /**
   * Where a note is written: where the plug-in says its loop stood at it, while this page's
   * loop plays there; else the playing position as the note reached the page (the start
   * position while a count-in runs or the host's bar is awaited).
   */
  function recordPosition(when: NoteTime | undefined): number | null {
    const cur = core.inputs.current;
    if (playingMode(core) === null || !cur || !core.mix.existing()) return null;
    const run = core.run;
    if (when?.loopSec !== undefined && Number.isFinite(when.loopSec) && run?.native && run.onPage && run.made) {
      return wrap(when.loopSec * run.made.key.rate, cur.duration);
    }
    const now = deps.now();
    return playingPosition(core, when && Number.isFinite(when.at) ? Math.min(when.at, now) : now);
  }

  return {
    resolveKit,
    peaks: () => peaks,
    recArmed: () => recArmed,
    setRecArmed(on) {
      recArmed = on;
    },

    async play(voice, velocity, record, played, when) {
      if (record && recArmed) {
        const where = recordPosition(when);
        if (where !== null) deps.addNote(where, voice, velocity);
      }
      if (played) {
        pads.ping(voice, padAmp(velocity));
        pads.light(voice);
        return;
      }
      let kit: KitBuffers;
      try {
        kit = await resolveKit();
      } catch {
        return;
      }
      const pad = padSound(kit, deps.padLevels(), voice, velocity);
      if (!pad) return;
      pads.ping(voice, pad.amp);
      pads.light(voice);
      const preview = deps.preview();
      if (preview) {
        preview.shot({ base64: pad.sound === pad.sample ? encode(pad.sample) : deps.encode(pad.sound), fromSec: 0 });
        return;
      }
      const c = core.mix.context();
      const graph = core.mix.graphOf(c, true);
      const s = c.createBufferSource();
      s.buffer = deps.playable(c, pad.sound);
      s.connect(graph.midi);
      s.start();
    },
  };
}
