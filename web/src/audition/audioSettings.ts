// The three audio settings the page reads at the moment of use, never cached, so that a change
// made in the settings menu holds at once.
import { type Latency, readLatency, readMidiIn, readVelCurve, type StorageLike, VEL_CURVE_EXPONENT } from '../shell/settings';

export { AUDIO_SETTINGS_EVENT } from '../shell/settings';

export interface AudioSettings {
  /** The latency hint a new audio context is created with. */
  latency(): Latency;
  midiIn(): boolean;
  /** The exponent applied to incoming velocities: 0.7 soft, 1 linear, 1.45 hard. */
  velCurve(): number;
}

export function audioSettings(store?: StorageLike | null): AudioSettings {
  return {
    latency: () => readLatency(store),
    midiIn: () => readMidiIn(store),
    velCurve: () => VEL_CURVE_EXPONENT[readVelCurve(store)],
  };
}
