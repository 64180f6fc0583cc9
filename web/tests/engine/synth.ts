// Synthetic drum one-shots and loops built from known hits, so tests know the truth.

export const FS = 44100;

/** Small deterministic noise source (xorshift32), values in −1..1. */
export function noise(seed: number): () => number {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return (s / 4294967296) * 2 - 1;
  };
}

/** Sine sweep from 150 Hz down to 50 Hz with a fast decay. */
export function kick(fs = FS): Float32Array {
  const n = Math.round(0.35 * fs);
  const out = new Float32Array(n);
  let phase = 0;
  for (let i = 0; i < n; i++) {
    const t = i / fs;
    const hz = 50 + 100 * Math.exp(-t / 0.04);
    phase += (2 * Math.PI * hz) / fs;
    out[i] = 0.9 * Math.sin(phase) * Math.exp(-t / 0.12);
  }
  return out;
}

/** Band-limited noise burst over a 190 Hz tone. */
export function snare(fs = FS, seed = 7): Float32Array {
  const n = Math.round(0.25 * fs);
  const out = new Float32Array(n);
  const rnd = noise(seed);
  let lp = 0;
  for (let i = 0; i < n; i++) {
    const t = i / fs;
    const white = rnd();
    lp += 0.35 * (white - lp);
    const tone = Math.sin(2 * Math.PI * 190 * t) * Math.exp(-t / 0.05);
    out[i] = 0.45 * tone + 0.6 * lp * Math.exp(-t / 0.07);
  }
  return out;
}

/** High-passed noise with a short decay. */
export function hat(fs = FS, seed = 11, decaySec = 0.03): Float32Array {
  const n = Math.round(Math.max(0.08, 5 * decaySec) * fs);
  const out = new Float32Array(n);
  const rnd = noise(seed);
  let prev = 0;
  let hp1 = 0;
  let prevHp = 0;
  let hp2 = 0;
  for (let i = 0; i < n; i++) {
    const x = rnd();
    // Two first differences: a steep tilt towards the top octaves.
    hp1 = x - prev;
    prev = x;
    hp2 = hp1 - prevHp;
    prevHp = hp1;
    out[i] = 0.12 * hp2 * Math.exp(-(i / fs) / decaySec);
  }
  return out;
}

export type Drum = 'kick' | 'snare' | 'hat';

export interface Placed {
  drum: Drum;
  /** Start in samples. */
  at: number;
  gain?: number;
}

/** Mixes one-shots into a buffer of the given length. */
export function mix(length: number, placed: Placed[], fs = FS): Float32Array {
  const out = new Float32Array(length);
  const shots: Record<Drum, Float32Array> = { kick: kick(fs), snare: snare(fs), hat: hat(fs) };
  for (const p of placed) {
    const shot = shots[p.drum];
    const g = p.gain ?? 1;
    for (let i = 0; i < shot.length && p.at + i < length; i++) out[p.at + i] += g * shot[i];
  }
  return out;
}

/**
 * A rock beat: kick on beats 1 and 3, snare on 2 and 4, hats on every eighth.
 * One eighth lasts `eighth` samples; `swing` moves the off-beat eighths later by that share of an eighth.
 */
export function rockBeat(bars: number, eighth: number, start = 0, swing = 0): Placed[] {
  const placed: Placed[] = [];
  for (let e = 0; e < bars * 8; e++) {
    const off = e % 2 === 1 ? Math.round(swing * eighth) : 0;
    const at = start + e * eighth + off;
    placed.push({ drum: 'hat', at });
    const beat = Math.floor(e / 2) % 4;
    if (e % 2 === 0 && (beat === 0 || beat === 2)) placed.push({ drum: 'kick', at });
    if (e % 2 === 0 && (beat === 1 || beat === 3)) placed.push({ drum: 'snare', at });
  }
  return placed;
}

/**
 * `beats` beats at `bpm` from `start` seconds: hats at `hatPlaces` within each beat (the first
 * louder), kick and snare taking turns on the beats, and soft snare ghosts at `ghostPlaces`.
 */
export function hatGroove(bpm: number, hatPlaces: number[], ghostPlaces: number[] = [], beats = 8, start = 0.1037): Float32Array {
  const beat = 60 / bpm;
  const length = Math.round((start + beats * beat + 1) * FS);
  const x = new Float32Array(length);
  const shots = { kick: kick(), snare: snare(), hat: hat() };
  const add = (s: Float32Array, t: number, g: number) => {
    const at = Math.round(t * FS);
    for (let i = 0; i < s.length && at + i < length; i++) x[at + i] += g * s[i];
  };
  for (let b = 0; b < beats; b++) {
    hatPlaces.forEach((p, k) => add(shots.hat, start + (b + p) * beat, k === 0 ? 1 : 0.7));
    for (const p of ghostPlaces) add(shots.snare, start + (b + p) * beat, 0.2);
    add(b % 2 === 0 ? shots.kick : shots.snare, start + b * beat, 1);
  }
  return x;
}
