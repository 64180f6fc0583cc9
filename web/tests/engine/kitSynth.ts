// Cymbal and tom one-shots for the full-kit tests, and hit records placed by hand,
// so a pass can be tested on known hits without going through detection.
import type { Onset, VoiceId } from '../../src/engine/types';
import { FS, noise } from './synth';

/** Steeply high-passed noise (two first differences) with an exponential decay. */
function brightNoise(seconds: number, decaySec: number, gain: number, seed: number, fs = FS): Float32Array {
  const n = Math.round(seconds * fs);
  const out = new Float32Array(n);
  const rnd = noise(seed);
  let prev = 0;
  let prevHp = 0;
  for (let i = 0; i < n; i++) {
    const x = rnd();
    const hp1 = x - prev;
    prev = x;
    out[i] = gain * (hp1 - prevHp) * Math.exp(-i / fs / decaySec);
    prevHp = hp1;
  }
  return out;
}

/** A long, washy crash: bright noise that keeps ringing for seconds. */
export function crash(fs = FS, seed = 21, decaySec = 0.8): Float32Array {
  return brightNoise(2.5, decaySec, 0.25, seed, fs);
}

/** An open hat: bright noise ringing for a fifth of a second. */
export function openHat(fs = FS, seed = 31): Float32Array {
  return brightNoise(0.8, 0.2, 0.12, seed, fs);
}

/** A closed hat: bright noise choked after a few tens of milliseconds. */
export function closedHat(fs = FS, seed = 41): Float32Array {
  return brightNoise(0.15, 0.025, 0.12, seed, fs);
}

/** A ride stroke: a ping of bell partials over a long, quiet wash. */
export function ride(fs = FS, seed = 51): Float32Array {
  const out = brightNoise(2.5, 1.5, 0.06, seed, fs);
  const partials = [3150, 4870, 6320, 8410];
  for (let i = 0; i < out.length; i++) {
    const t = i / fs;
    let bell = 0;
    for (const hz of partials) bell += Math.sin(2 * Math.PI * hz * t);
    out[i] += 0.02 * bell * Math.exp(-t / 0.9) + 0.1 * bell * Math.exp(-t / 0.02);
  }
  return out;
}

/** A tom: a decaying sine at its pitch, with a short, dull stick click on top. */
export function tom(hz: number, fs = FS, decaySec = 0.3, seed = 61): Float32Array {
  const n = Math.round(0.9 * fs);
  const out = new Float32Array(n);
  const rnd = noise(seed);
  let click = 0;
  for (let i = 0; i < n; i++) {
    const t = i / fs;
    // low-passed noise: a stick on a drum head, not a cymbal
    click += 0.1 * (rnd() - click);
    out[i] = 0.7 * Math.sin(2 * Math.PI * hz * t) * Math.exp(-t / decaySec) + 0.3 * click * Math.exp(-t / 0.006);
  }
  return out;
}

export interface Shot {
  sound: Float32Array;
  at: number;
}

/** Mixes one-shots placed at times in seconds into a signal of the given length. */
export function place(seconds: number, shots: { sound: Float32Array; atSec: number }[], fs = FS): Float32Array {
  const out = new Float32Array(Math.round(seconds * fs));
  for (const s of shots) {
    const at = Math.round(s.atSec * fs);
    for (let i = 0; i < s.sound.length && at + i < out.length; i++) out[at + i] += s.sound[i];
  }
  return out;
}

/**
 * A hit as the detector would hand it to the kit passes. Times are rounded onto the
 * detector's 256-sample frames; every voice gets the velocity `vel` unless given.
 */
export function hitAt(timeSec: number, voices: VoiceId[], vels: Partial<Record<VoiceId, number>> = {}): Onset {
  const time = (Math.round((timeSec * FS) / 256) * 256) / FS;
  const all: Partial<Record<VoiceId, number>> = {};
  for (const v of voices) all[v] = vels[v] ?? 100;
  return {
    time,
    velocity: 100,
    amp: 0.5,
    tilt: 0.5,
    band: voices[0],
    voices: [...voices],
    vels: all,
    scores: { kick: 0, snare: 0, hat: 0 },
    origin: 'wide',
    bands: { sub: 0, body: 0, crack: 0, air: 0, airLo: 0 },
  };
}

export interface Struck {
  sound: Float32Array;
  atSec: number;
  voices: VoiceId[];
  vels?: Partial<Record<VoiceId, number>>;
}

/** The mono signal of the struck sounds and the hit records that stand for them. */
export function scene(seconds: number, struck: Struck[], fs = FS): { mono: Float32Array; hits: Onset[] } {
  const hits = struck.map((s) => hitAt(s.atSec, s.voices, s.vels));
  const mono = place(
    seconds,
    struck.map((s, k) => ({ sound: s.sound, atSec: hits[k].time })),
    fs,
  );
  return { mono, hits: [...hits].sort((a, b) => a.time - b.time) };
}
