// Notes from a MIDI controller or the host play the pads, and record into the groove while Rec
// is armed. Two routes bring them: the browser's own MIDI access, and the native side's
// `tg-midi-in` events. Once the native side reports its devices it hears every device the
// browser would, so the browser route then stands down rather than play each note twice.
import { useEffect, useRef, useState } from 'react';
import { AUDIO_SETTINGS_EVENT, audioSettings } from '../audition/audioSettings';
import type { NoteTime } from '../audition/auditionTypes';
import { eventTime } from '../audition/eventTime';
import type { ExportMap } from '../engine/exportMaps';
import type { VoiceId } from '../engine/types';
import { toBuffer } from '../audition/buffers';
import type { AudioBufferLike } from '../engine/types';
import { wavToBase64 } from '../formats/wav';
import type { PadLevels } from '../kit/padLevels';
import type { KitBuffers } from '../kit/resolveKit';
import type { HeldKit } from './heldKit';
import { kitUploadPlan, sendKitUpload } from './kitUpload';
import { checkIncoming, curveVelocity, inputNotes, noteOnOf, voiceOfNote } from './noteMap';

export const MIDI_IN_EVENT = 'tg-midi-in';
export const MIDI_DEVICES_EVENT = 'tg-midi-devices';

export interface MidiTargets {
  exportMap: ExportMap;
  /**
   * Sounds (unless already `played` natively), pings and lights the pad, and records it while
   * Rec is armed, where the loop stood `when` the note came.
   */
  playPad(voice: VoiceId, velocity: number, record: boolean, played: boolean, when?: NoteTime): void;
  /** The chosen kit: `key` changes with the kit choice or its pads. */
  kit: { key: string; padLevels: PadLevels; resolve(): Promise<KitBuffers> };
  /** Told what each upload hands the native side, so that a pad it holds can be played by its note. */
  held?: HeldKit;
}

/** A burst of kit edits (a fader drag) uploads once, after it settles. */
const UPLOAD_DELAY_MS = 250;

const settings = audioSettings();

/** The native side can hear MIDI: it runs behind the bridge and has said which devices it reads. */
function nativeReadyNow(): boolean {
  return !!window.larderDesktop?.kit && !!window.__TG_MIDI__;
}

export interface MidiModel {
  /** A note from a controller or the host: played, and recorded while Rec is armed and the loop plays. */
  strike(voice: VoiceId, velocity: number, played?: boolean, when?: NoteTime): void;
}

export function useMidiInput(t: MidiTargets, active: boolean): MidiModel {
  const [nativeReady, setNativeReady] = useState(nativeReadyNow);
  const [settingsTick, setSettingsTick] = useState(0);
  // Handlers outlive renders; they read the newest targets through this.
  const latest = useRef({ t });
  latest.current = { t };

  const strike = useRef((voice: VoiceId, velocity: number, played = false, when?: NoteTime) => {
    latest.current.t.playPad(voice, velocity, true, played, when);
  }).current;

  useEffect(() => {
    const devices = () => setNativeReady(nativeReadyNow());
    const changed = () => setSettingsTick((n) => n + 1);
    window.addEventListener(MIDI_DEVICES_EVENT, devices);
    window.addEventListener(AUDIO_SETTINGS_EVENT, changed);
    return () => {
      window.removeEventListener(MIDI_DEVICES_EVENT, devices);
      window.removeEventListener(AUDIO_SETTINGS_EVENT, changed);
    };
  }, []);

  // The native side voices notes itself with the page's curve and on/off choice.
  useEffect(() => {
    if (!nativeReady) return;
    window.larderDesktop?.kit?.midi({ on: settings.midiIn(), velCurve: settings.velCurve() });
  }, [nativeReady, settingsTick]);

  // The native side voices notes itself from an upload of the kit as the page hears it.
  const notesKey = JSON.stringify(inputNotes(t.exportMap));
  const { key: kitKey, padLevels } = t.kit;
  useEffect(() => {
    if (!nativeReady) return;
    let stale = false;
    const timer = setTimeout(() => {
      void uploadKit(latest.current.t, () => stale);
    }, UPLOAD_DELAY_MS);
    return () => {
      stale = true;
      clearTimeout(timer);
    };
  }, [nativeReady, kitKey, padLevels, notesKey]);

  useEffect(() => {
    // `when`: when the note came. Reading the settings can hold the page up (WebKitGTK asks
    // another process for them), and a note is written where the loop stood when it came.
    const hit = (note: number, velocity: number, played: boolean, when: NoteTime) => {
      const voice = voiceOfNote(inputNotes(latest.current.t.exportMap), note);
      if (voice) strike(voice, curveVelocity(velocity, settings.velCurve()), played, when);
    };
    const fromNative = (e: Event) => {
      const at = performance.now();
      if (!settings.midiIn()) return;
      const n = checkIncoming((e as CustomEvent).detail);
      if (n) hit(n.note, n.velocity, n.played, { at, loopSec: n.loopPosSec });
    };
    window.addEventListener(MIDI_IN_EVENT, fromNative);

    let torn = false;
    const inputs: MIDIInput[] = [];
    // Some engines (WebKitGTK among them) offer no MIDI access at all.
    const nav = navigator as Navigator & { requestMIDIAccess?: Navigator['requestMIDIAccess'] };
    if (active && !nativeReady && settings.midiIn() && typeof nav.requestMIDIAccess === 'function') {
      requestAccess(nav).then(
        (access) => {
          if (torn) return;
          access.inputs.forEach((input) => {
            input.onmidimessage = (e) => {
              const n = noteOnOf(e.data);
              // The message's own time: when it arrived, however late this handler runs.
              if (n) hit(n.note, n.velocity, false, eventTime(e.timeStamp, performance.now()));
            };
            inputs.push(input);
          });
        },
        () => {
          // No browser MIDI: the native route, where there is one, still plays.
        },
      );
    }
    return () => {
      torn = true;
      window.removeEventListener(MIDI_IN_EVENT, fromNative);
      for (const input of inputs) input.onmidimessage = null;
    };
  }, [active, nativeReady, settingsTick, strike]);

  return { strike };
}

async function uploadKit(t: MidiTargets, stale: () => boolean): Promise<void> {
  let kit: KitBuffers;
  try {
    kit = await t.kit.resolve();
  } catch {
    return;
  }
  const native = window.larderDesktop?.kit;
  // A newer change uploads in its turn; this one's kit is already out of date.
  if (stale() || !native) return;
  const plan = kitUploadPlan(kit, inputNotes(t.exportMap), t.kit.padLevels);
  sendKitUpload(native, plan, (e) => wavToBase64(e.gain === 1 ? e.sample : scaled(e.sample, e.gain)), t.held, t.kit);
}

function scaled(buffer: AudioBufferLike, g: number): AudioBufferLike {
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c).map((v) => v * g));
  return toBuffer(channels, buffer.sampleRate);
}

/** The browser's MIDI access; a request that throws at once is a refusal like any other. */
function requestAccess(nav: { requestMIDIAccess?: Navigator['requestMIDIAccess'] }): Promise<MIDIAccess> {
  try {
    return nav.requestMIDIAccess!();
  } catch (e) {
    return Promise.reject(e);
  }
}
