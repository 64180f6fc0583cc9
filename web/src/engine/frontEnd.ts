// Signal-level building blocks shared by the detector, its kit-mode passes and the display peaks.
// Every result is a new single-precision array; filters are single forward passes.
import type { AudioBufferLike, Bands } from './types';
import { round } from './voices';

export const FRAME_HOP = 256;
export const FRAME_SIZE = 512;
export const BAND_FRAME = 2048;

/** Frames of a signal of n samples; even an empty signal has one. */
export function frameCount(n: number): number {
  return Math.max(1, Math.floor((n - FRAME_SIZE) / FRAME_HOP) + 1);
}

/** Samples per 5 ms block. */
export function blockLength(sampleRate: number): number {
  return Math.max(1, round(0.005 * sampleRate));
}

/**
 * Full scale is 1; a sample a million times louder is damaged data. Holding samples inside this bound
 * keeps every single-precision working array (filters, squares, spectra) finite.
 */
export const SAMPLE_LIMIT = 1e6;

function clean(v: number): number {
  // One range test on the common path; NaN fails it like any out-of-range value.
  if (v >= -SAMPLE_LIMIT && v <= SAMPLE_LIMIT) return v;
  if (v > SAMPLE_LIMIT && v !== Infinity) return SAMPLE_LIMIT;
  if (v < -SAMPLE_LIMIT && v !== -Infinity) return -SAMPLE_LIMIT;
  return 0;
}

/**
 * Sum of all channels over the channel count. Non-finite samples are left out of the sum (one NaN
 * would otherwise poison every filter state after it) and samples beyond the limit are held at it.
 */
export function monoMix(buffer: AudioBufferLike): Float32Array {
  const n = Math.max(0, buffer.length | 0);
  const out = new Float32Array(n);
  const channels = Math.max(0, buffer.numberOfChannels | 0);
  if (channels === 0 || n === 0) return out;
  const data = Array.from({ length: channels }, (_, c) => buffer.getChannelData(c));
  if (data.every((x) => x.length >= n)) {
    mixFrames(data, out, 0, n);
    return out;
  }
  // A channel shorter than the buffer counts as silence past its end.
  if (channels === 1) {
    const x = data[0];
    const m = Math.min(n, x.length);
    for (let i = 0; i < m; i++) out[i] = clean(x[i]);
    return out;
  }
  const scale = 1 / channels;
  for (let i = 0; i < n; i++) {
    let sum = 0;
    for (let c = 0; c < channels; c++) {
      const x = data[c];
      if (i < x.length) sum += clean(x[i]);
    }
    out[i] = sum * scale;
  }
  return out;
}

/**
 * The mono mix of frames 0 .. count − 1 of the channels (each at least that long) into
 * `out` from index `at`, as `monoMix` mixes them: a reader can mix a file stretch by stretch.
 */
export function mixFrames(data: readonly Float32Array[], out: Float32Array, at: number, count: number): void {
  mixRange(data, 0, out, at, count);
}

/** Frames from .. from + count − 1 of the channels mixed into `out` from index `at`. */
function mixRange(data: readonly Float32Array[], from: number, out: Float32Array, at: number, count: number): void {
  const channels = data.length;
  if (channels === 0) return;
  const shift = at - from;
  const end = from + count;
  // The range test of `clean` is written out on the common path: the loops then hold no call.
  if (channels === 1) {
    const x = data[0];
    for (let i = from; i < end; i++) {
      const v = x[i];
      out[shift + i] = v >= -SAMPLE_LIMIT && v <= SAMPLE_LIMIT ? v : clean(v);
    }
    return;
  }
  const scale = 1 / channels;
  if (channels === 2) {
    const [a, b] = data;
    for (let i = from; i < end; i++) {
      const u = a[i];
      const v = b[i];
      out[shift + i] =
        u >= -SAMPLE_LIMIT && u <= SAMPLE_LIMIT && v >= -SAMPLE_LIMIT && v <= SAMPLE_LIMIT
          ? (u + v) * scale
          : (clean(u) + clean(v)) * scale;
    }
    return;
  }
  for (let i = from; i < end; i++) {
    let sum = 0;
    for (let c = 0; c < channels; c++) sum += clean(data[c][i]);
    out[shift + i] = sum * scale;
  }
}

/**
 * A mono signal read a stretch at a time. The analysis walks a song's mix several times and
 * reads it around each hit; mixed from the channels as it is read, it is never held whole: a
 * song's worth of fresh memory costs more to map than the mix costs to redo.
 */
export interface MonoSignal {
  readonly length: number;
  /** Samples from .. to − 1 (within 0 .. length) into `out` from index 0. */
  read(from: number, to: number, out: Float32Array): void;
}

export function wholeSignal(mono: Float32Array): MonoSignal {
  return { length: mono.length, read: (from, to, out) => out.set(mono.subarray(from, to)) };
}

/** A mono array as it stands, or a signal as it is. */
export function signalOf(x: Float32Array | MonoSignal): MonoSignal {
  return x instanceof Float32Array ? wholeSignal(x) : x;
}

/**
 * The buffer's `monoMix`, mixed as it is read. It reads the buffer's channels as they are at
 * each read: the buffer must not change while the signal is in use.
 */
export function mixedSignal(buffer: AudioBufferLike): MonoSignal {
  const n = Math.max(0, buffer.length | 0);
  const channels = Math.max(0, buffer.numberOfChannels | 0);
  const data = Array.from({ length: channels }, (_, c) => buffer.getChannelData(c));
  // Channels shorter than the buffer are rare enough to be mixed once, whole.
  if (channels === 0 || n === 0 || !data.every((x) => x.length >= n)) return wholeSignal(monoMix(buffer));
  return {
    length: n,
    read: (from, to, out) => mixRange(data, from, out, 0, to - from),
  };
}

/** Samples per stretch when a walk reads a signal from start to end. */
export const READ_CHUNK = 8192;

/** The whole signal as one array (for the few readers that need it so). */
export function materialise(signal: MonoSignal): Float32Array {
  const out = new Float32Array(signal.length);
  signal.read(0, signal.length, out);
  return out;
}

export function onePoleLowPass(signal: Float32Array, sampleRate: number, cutoff: number): Float32Array {
  const a = onePoleCoefficient(sampleRate, cutoff);
  const out = new Float32Array(signal.length);
  let y = 0;
  for (let i = 0; i < signal.length; i++) {
    y += a * (signal[i] - y);
    out[i] = y;
  }
  return out;
}

export interface BiquadCoefficients {
  n0: number;
  n1: number;
  n2: number;
  m1: number;
  m2: number;
}

/** Coefficients of the second-order Butterworth, already divided by a0. */
export function biquadCoefficients(kind: string, cutoff: number, sampleRate: number): BiquadCoefficients {
  const w = (2 * Math.PI * cutoff) / sampleRate;
  const cw = Math.cos(w);
  const alpha = Math.sin(w) / Math.SQRT2;
  let b0: number;
  let b1: number;
  if (kind === 'lp') {
    b0 = (1 - cw) / 2;
    b1 = 1 - cw;
  } else {
    b0 = (1 + cw) / 2;
    b1 = -(1 + cw);
  }
  // Normalised by a0 once: a division in the recurrence would dominate the cost of the loop.
  const a0 = 1 + alpha;
  return { n0: b0 / a0, n1: b1 / a0, n2: b0 / a0, m1: (-2 * cw) / a0, m2: (1 - alpha) / a0 };
}

/** Coefficient of the one-pole low-pass. */
export function onePoleCoefficient(sampleRate: number, cutoff: number): number {
  return 1 - Math.exp((-2 * Math.PI * cutoff) / sampleRate);
}

/** Second-order Butterworth: kind "lp" is a low-pass, any other kind a high-pass. */
export function biquadFilter(signal: Float32Array, kind: string, cutoff: number, sampleRate: number): Float32Array {
  const { n0, n1, n2, m1, m2 } = biquadCoefficients(kind, cutoff, sampleRate);
  const out = new Float32Array(signal.length);
  let x1 = 0;
  let x2 = 0;
  let y1 = 0;
  let y2 = 0;
  for (let i = 0; i < signal.length; i++) {
    const x = signal[i];
    const y = n0 * x + n1 * x1 + n2 * x2 - m1 * y1 - m2 * y2;
    out[i] = y;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
  }
  return out;
}

/** Index of the first sample that is not 0; the length when there is none. */
export function firstSound(x: Float32Array): number {
  let i = 0;
  while (i < x.length && x[i] === 0) i++;
  return i;
}

/** RMS of frame f; a frame that starts past the end is 0. */
export function frameRms(signal: Float32Array, f: number): number {
  const start = f * FRAME_HOP;
  if (start >= signal.length) return 0;
  const end = Math.min(signal.length, start + FRAME_SIZE);
  let sum = 0;
  for (let i = start; i < end; i++) sum += signal[i] * signal[i];
  return Math.sqrt(sum / Math.max(1, end - start));
}

/** Frame RMS of every frame of the signal. */
export function frameEnvelope(signal: Float32Array): Float32Array {
  const frames = frameCount(signal.length);
  const out = new Float32Array(frames);
  for (let f = 0; f < frames; f++) out[f] = frameRms(signal, f);
  return out;
}

/** Centred five-point mean, averaged over the points that exist. */
export function smoothFive(env: Float32Array): Float32Array {
  const n = env.length;
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const a = Math.max(0, i - 2);
    const b = Math.min(n - 1, i + 2);
    let sum = 0;
    for (let k = a; k <= b; k++) sum += env[k];
    out[i] = sum / (b - a + 1);
  }
  return out;
}

/** One RMS per whole block; a trailing partial block is dropped. */
export function blockRms(signal: Float32Array, blockLen: number): Float32Array {
  const len = Math.max(1, Math.floor(blockLen));
  const blocks = Math.floor(signal.length / len);
  const out = new Float32Array(blocks);
  for (let b = 0; b < blocks; b++) {
    let sum = 0;
    const start = b * len;
    for (let i = start; i < start + len; i++) sum += signal[i] * signal[i];
    out[b] = Math.sqrt(sum / len);
  }
  return out;
}

interface SpectrumTables {
  /** Bit-reversed position of each index. */
  reverse: Uint32Array;
  /** Twiddle factors of every butterfly stage, stage of size s from index s/2 − 1 on. */
  twiddleRe: Float64Array;
  twiddleIm: Float64Array;
}

// The tables depend only on the transform length; every hit of every analysis uses 2048.
const spectrumTables = new Map<number, SpectrumTables>();

function tablesFor(n: number): SpectrumTables {
  const known = spectrumTables.get(n);
  if (known) return known;
  const bits = Math.log2(n);
  const reverse = new Uint32Array(n);
  for (let i = 0; i < n; i++) {
    let r = 0;
    for (let b = 0, v = i; b < bits; b++, v >>= 1) r = (r << 1) | (v & 1);
    reverse[i] = r;
  }
  const twiddleRe = new Float64Array(n);
  const twiddleIm = new Float64Array(n);
  for (let size = 2; size <= n; size *= 2) {
    const half = size / 2;
    const wr = Math.cos((-2 * Math.PI) / size);
    const wi = Math.sin((-2 * Math.PI) / size);
    // Advanced by complex multiplication, step by step, exactly as the stage walks them.
    let cr = 1;
    let ci = 0;
    for (let j = 0; j < half; j++) {
      twiddleRe[half - 1 + j] = cr;
      twiddleIm[half - 1 + j] = ci;
      const nr = cr * wr - ci * wi;
      ci = cr * wi + ci * wr;
      cr = nr;
    }
  }
  const tables = { reverse, twiddleRe, twiddleIm };
  spectrumTables.set(n, tables);
  return tables;
}

/**
 * Power of bins 0 .. N/2 − 1 of the forward transform of a frame whose length is a power of two
 * (a shorter frame of another length is zero-padded up to the next power of two).
 */
export function powerSpectrum(frame: Float32Array): Float32Array {
  let n = 1;
  while (n < frame.length) n *= 2;
  if (n < 2) return new Float32Array(0);
  const out = new Float32Array(n / 2);
  powerInto(frame, new Float64Array(n), new Float64Array(n), out);
  return out;
}

/** `powerSpectrum` into working arrays of the transform length (re and im are overwritten). */
function powerInto(frame: Float32Array, re: Float64Array, im: Float64Array, out: Float32Array): void {
  const n = re.length;
  const { reverse, twiddleRe, twiddleIm } = tablesFor(n);
  re.fill(0);
  im.fill(0);
  for (let i = 0; i < frame.length; i++) re[reverse[i]] = frame[i];
  for (let size = 2; size <= n; size *= 2) {
    const half = size / 2;
    for (let start = 0; start < n; start += size) {
      for (let j = 0; j < half; j++) {
        const cr = twiddleRe[half - 1 + j];
        const ci = twiddleIm[half - 1 + j];
        const a = start + j;
        const b = a + half;
        const rb = re[b];
        const ib = im[b];
        const ra = re[a];
        const ia = im[a];
        const tr = rb * cr - ib * ci;
        const ti = rb * ci + ib * cr;
        re[b] = ra - tr;
        im[b] = ia - ti;
        re[a] = ra + tr;
        im[a] = ia + ti;
      }
    }
  }
  for (let k = 0; k < n / 2; k++) out[k] = re[k] * re[k] + im[k] * im[k];
}

// The band analysis runs once per hit, thousands of times for a song: its frame, transform and
// spectrum arrays are made once.
const bandFrame = new Float32Array(BAND_FRAME);
const bandRe = new Float64Array(BAND_FRAME);
const bandIm = new Float64Array(BAND_FRAME);
const bandPower = new Float32Array(BAND_FRAME / 2);

let hann: Float32Array | null = null;
function hannWindow(): Float32Array {
  if (!hann) {
    hann = new Float32Array(BAND_FRAME);
    for (let i = 0; i < BAND_FRAME; i++) hann[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (BAND_FRAME - 1));
  }
  return hann;
}

/** 0..1 from the spectral centroid: 400 Hz gives 0.2, 12.4 kHz and above give 1. */
export function tiltOf(centroidHz: number): number {
  const t = Math.log2(1 + centroidHz / 400) / 5;
  return t > 0 ? Math.min(1, t) : 0;
}

/** Frequency range in Hz of each band of a hit. */
export const BAND_HZ: Readonly<Record<keyof Bands, readonly [number, number]>> = {
  sub: [30, 110],
  body: [120, 550],
  crack: [900, 5000],
  air: [6000, 16000],
  airLo: [3500, 16000],
};

/** First and last bin (both included) that each band sums in a 2048-point spectrum; an empty range has last < first. */
export function bandBins(sampleRate: number): Record<keyof Bands, [number, number]> {
  const width = sampleRate / BAND_FRAME;
  const last = BAND_FRAME / 2 - 1;
  const range = ([lo, hi]: readonly [number, number]): [number, number] => [
    Math.max(1, round(lo / width)),
    Math.min(last, round(hi / width)),
  ];
  return {
    sub: range(BAND_HZ.sub),
    body: range(BAND_HZ.body),
    crack: range(BAND_HZ.crack),
    air: range(BAND_HZ.air),
    airLo: range(BAND_HZ.airLo),
  };
}

// The band bins of the last sample rate asked for: every hit of an analysis asks.
let lastBins: { sampleRate: number; bins: Record<keyof Bands, [number, number]> } | null = null;

function binsAt(sampleRate: number): Record<keyof Bands, [number, number]> {
  if (lastBins?.sampleRate !== sampleRate) lastBins = { sampleRate, bins: bandBins(sampleRate) };
  return lastBins.bins;
}

/** Band amplitudes and tilt of the 2048-sample frame starting 2 ms after a hit. */
export function bandAnalysis(
  mono: Float32Array | MonoSignal,
  sampleRate: number,
  start: number,
): { bands: Bands; tilt: number } {
  const signal = signalOf(mono);
  const n = signal.length;
  let s = start + round(0.002 * sampleRate);
  if (s + BAND_FRAME > n) s = Math.max(0, n - BAND_FRAME);
  const w = hannWindow();
  const frame = bandFrame;
  const end = Math.min(BAND_FRAME, n - s);
  signal.read(s, s + end, frame);
  for (let i = 0; i < end; i++) frame[i] = frame[i] * w[i];
  frame.fill(0, Math.max(0, end));
  const power = bandPower;
  powerInto(frame, bandRe, bandIm, power);
  const width = sampleRate / BAND_FRAME;
  const last = BAND_FRAME / 2 - 1;
  const bins = binsAt(sampleRate);
  const band = (key: keyof Bands): number => {
    const [a, b] = bins[key];
    let sum = 0;
    for (let k = a; k <= b; k++) sum += power[k];
    return Math.sqrt(sum);
  };
  let total = 0;
  let weighted = 0;
  for (let k = 1; k <= last; k++) {
    total += power[k];
    weighted += k * width * power[k];
  }
  const centroid = total > 0 ? weighted / total : 0;
  return {
    bands: {
      sub: band('sub'),
      body: band('body'),
      crack: band('crack'),
      air: band('air'),
      airLo: band('airLo'),
    },
    tilt: tiltOf(Number.isFinite(centroid) ? centroid : 0),
  };
}

export interface OnsetStrength {
  /** Low-band envelope, smoothed. */
  low: Float32Array;
  /** Mid-band envelope, smoothed. */
  mid: Float32Array;
  /** High-band envelope, raw. */
  high: Float32Array;
  /** 0..1 per frame. */
  flux: Float32Array;
}

/** Three-band onset strength: the summed positive rises of the band envelopes, normalised. */
export function onsetStrength(mono: Float32Array, sampleRate: number): OnsetStrength {
  const lowSig = onePoleLowPass(mono, sampleRate, 150);
  const lp4k = onePoleLowPass(mono, sampleRate, 4000);
  const n = mono.length;
  const midSig = new Float32Array(n);
  const highSig = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    midSig[i] = lp4k[i] - lowSig[i];
    highSig[i] = mono[i] - lp4k[i];
  }
  return onsetStrengthOf(frameEnvelope(lowSig), frameEnvelope(midSig), frameEnvelope(highSig));
}

/** The onset strength from the raw frame envelopes of the three bands (low and mid are smoothed here). */
export function onsetStrengthOf(lowRaw: Float32Array, midRaw: Float32Array, high: Float32Array): OnsetStrength {
  const low = smoothFive(lowRaw);
  const mid = smoothFive(midRaw);
  const frames = low.length;
  const flux = new Float32Array(frames);
  flux[0] = low[0] + mid[0] + 1.5 * high[0];
  for (let f = 1; f < frames; f++) {
    flux[f] =
      Math.max(0, low[f] - low[f - 1]) + Math.max(0, mid[f] - mid[f - 1]) + 1.5 * Math.max(0, high[f] - high[f - 1]);
  }
  let max = 0;
  for (let f = 0; f < frames; f++) if (flux[f] > max) max = flux[f];
  if (max === Infinity) return { low, mid, high, flux: wideFlux(low, mid, high) };
  if (max > 0) for (let f = 0; f < frames; f++) flux[f] = flux[f] / max;
  return { low, mid, high, flux };
}

// Envelopes near the single-precision limit overflow the summed rise; redo it in double so the
// normalised strength stays finite.
function wideFlux(low: Float32Array, mid: Float32Array, high: Float32Array): Float32Array {
  const frames = low.length;
  const wide = new Float64Array(frames);
  wide[0] = low[0] + mid[0] + 1.5 * high[0];
  for (let f = 1; f < frames; f++) {
    wide[f] =
      Math.max(0, low[f] - low[f - 1]) + Math.max(0, mid[f] - mid[f - 1]) + 1.5 * Math.max(0, high[f] - high[f - 1]);
  }
  let max = 0;
  for (let f = 0; f < frames; f++) if (wide[f] > max) max = wide[f];
  const flux = new Float32Array(frames);
  if (max > 0) for (let f = 0; f < frames; f++) flux[f] = wide[f] / max;
  return flux;
}
