// A pad played from the keys, the kit tiles, an editor or a MIDI note: written into the groove
// while Rec is armed and an audition plays, sounded through the current kit (a one-shot of the
// plug-in's, or a source of the page's own), and shown on the pad meters. The kit it resolves
// also gives the meters each pad's sample peak.
//
// A pad sounds in the same turn as its press: nothing waits between the press and the shot.
// A pad the plug-in holds goes by its note alone; any other goes as the WAV text of its sample,
// made once per sample and gain, from the kit last resolved for the current choice.
import type { VoiceId } from '../engine/types';
import type { KitBuffers } from '../kit/resolveKit';
import { playingMode, playingPosition, type AuditionCore } from './auditionCore';
import { wrap } from './transport';
import type { AuditionState, NoteTime } from './auditionTypes';
import { cachedShotEncoder } from './nativePreview';
import { padAmp, padShot, padSound, samplePeaks, scaledCopy, shotGain, type PadLights } from './padVoicing';

export interface PadPlays {
  /** Sounds at once when the kit is known; settles once the pad has sounded (or could not). */
  play(voice: VoiceId, velocity: number, record: boolean, played: boolean, when: NoteTime | undefined): Promise<void>;
  /** The current kit; every kit resolved for the current choice also measures the peaks. */
  resolveKit(): Promise<KitBuffers>;
  peaks(): AuditionState['samplePeaks'];
  recArmed(): boolean;
  setRecArmed(on: boolean): void;
}

export function createPadPlays(core: AuditionCore, pads: PadLights, changed: () => void): PadPlays {
  const { deps } = core;
  const shotText = cachedShotEncoder(deps.encode, scaledCopy);
  let recArmed = false;
  /** The kit the peaks were measured on, so that a kit resolved again is not measured again. */
  let peaksOf: KitBuffers | null = null;
  let peaks: AuditionState['samplePeaks'] = {};
  /** The kit last resolved, with the choice it was resolved for. */
  let known: { key: unknown; kit: KitBuffers } | null = null;

  function resolveKit(): Promise<KitBuffers> {
    const key = core.inputs.kitKey;
    return deps.resolveKit().then((kit) => {
      if (key === core.inputs.kitKey) {
        known = { key, kit };
        if (kit !== peaksOf) {
          peaksOf = kit;
          peaks = samplePeaks(kit);
          changed();
        }
      }
      return kit;
    });
  }

  /**
   * Where a note is written: where the plug-in says its loop stood at it, while this page's
   * loop plays there; else the playing position at the moment the note came (the start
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

  /** Sounds the pad through this kit; a pad with no sample in it stays silent. */
  function sound(kit: KitBuffers, voice: VoiceId, velocity: number): void {
    const preview = deps.preview();
    if (preview) {
      const shot = padShot(kit, deps.padLevels(), voice, velocity);
      if (!shot) return;
      pads.ping(voice, shot.amp);
      pads.light(voice);
      preview.shot({ base64: shotText(shot.sample, shot.gain), fromSec: 0 });
      return;
    }
    const pad = padSound(kit, deps.padLevels(), voice, velocity);
    if (!pad) return;
    pads.ping(voice, pad.amp);
    pads.light(voice);
    const c = core.mix.context();
    const graph = core.mix.graphOf(c, true);
    const s = c.createBufferSource();
    s.buffer = deps.playable(c, pad.sound);
    s.connect(graph.midi);
    s.start();
  }

  return {
    resolveKit,
    peaks: () => peaks,
    recArmed: () => recArmed,
    setRecArmed(on) {
      recArmed = on;
    },

    play(voice, velocity, record, played, when) {
      if (record && recArmed) {
        const where = recordPosition(when);
        if (where !== null) deps.addNote(where, voice, velocity);
      }
      if (played) {
        pads.ping(voice, padAmp(velocity));
        pads.light(voice);
        return Promise.resolve();
      }
      const preview = deps.preview();
      const levels = deps.padLevels();
      const held = preview?.padShot ? (deps.heldPad?.(voice, core.inputs.kitKey, levels) ?? null) : null;
      if (preview?.padShot && held !== null && held.gain > 0) {
        pads.ping(voice, padAmp(velocity));
        pads.light(voice);
        // The held sample went up already multiplied by its pad's level.
        preview.padShot({ note: held.note, gain: shotGain(levels, voice, velocity) / held.gain, fromSec: 0 });
        return Promise.resolve();
      }
      if (known !== null && known.key === core.inputs.kitKey) {
        sound(known.kit, voice, velocity);
        return Promise.resolve();
      }
      return resolveKit().then(
        (kit) => sound(kit, voice, velocity),
        () => undefined,
      );
    },
  };
}
