// Recorded analyses of the demo loops and of generated loops and songs. The engine may get
// faster, but every hit time, voice, velocity, band value, tempo, grid figure and song map
// must come out bit for bit as recorded. Large float arrays (flux, display peaks) are held
// as digests of their bytes.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { biquadFilter, monoMix } from '../../src/engine/frontEnd';
import { fitGrid } from '../../src/engine/grid';
import { findLoop } from '../../src/engine/loopFinder';
import { analyzeSong } from '../../src/engine/songMap';
import { ringPitch, type RingPitch } from '../../src/engine/ringPitch';
import { estimateTempo } from '../../src/engine/tempo';
import type { AnalysisResult, AudioBufferLike, DetectorOptions } from '../../src/engine/types';
import { readWavBytes } from '../../src/formats/wav';
import { EIGHTH, LOOP_START, rockLoop } from './fixtures';
import { crash, openHat, ride, tom } from './kitSynth';
import { FILL, GROOVE_A, GROOVE_B, SILENT_BAR, renderSong, repeat, type WrittenBar } from './songSynth';
import { FS, kick, mix, noise, rockBeat, snare } from './synth';
import { renderTestSong } from '../../../bench/songFile';

const HERE = dirname(fileURLToPath(import.meta.url));
export const GOLDEN_DIR = resolve(HERE, 'golden');
const RESOURCES = resolve(HERE, '../../../resources');

/** Hex digest of the bytes of a float array (a number[] is taken as doubles). */
export function digest(values: Float32Array | Float64Array | readonly number[]): string {
  const typed = Array.isArray(values) ? Float64Array.from(values) : (values as Float32Array | Float64Array);
  const bytes = new Uint8Array(typed.buffer, typed.byteOffset, typed.byteLength);
  return `${typed.length}:${createHash('sha256').update(bytes).digest('hex').slice(0, 24)}`;
}

function gridRecord(r: AnalysisResult) {
  const { onsets, flux, peaksHi, tone, ...figures } = r;
  return { ...figures, flux: digest(flux), peaksHi: digest(peaksHi), tone: digest(tone), onsets };
}

type Run =
  | { kind: 'tempo'; options?: DetectorOptions }
  | { kind: 'grid'; bpm: number; gridDiv?: number; options?: DetectorOptions }
  | { kind: 'loop'; bpm: number }
  | { kind: 'song'; bpm: number }
  | { kind: 'pitch'; everySec: number; untilSec: number };

function runOne(buffer: AudioBufferLike, run: Run): unknown {
  switch (run.kind) {
    case 'tempo':
      return { bpm: estimateTempo(buffer, run.options) ?? null };
    case 'grid':
      return gridRecord(fitGrid(buffer, run.bpm, run.gridDiv ?? 4, run.options));
    case 'loop':
      return findLoop(buffer, run.bpm) ?? null;
    case 'song':
      return analyzeSong(buffer, run.bpm);
    case 'pitch': {
      // The tom body's pitch read at regular starts, rings and silences alike.
      const fs = buffer.sampleRate;
      const band = biquadFilter(biquadFilter(monoMix(buffer), 'lp', 400, fs), 'hp', 60, fs);
      const out: RingPitch[] = [];
      for (let t = 0; t < run.untilSec; t += run.everySec) out.push(ringPitch(band, fs, Math.round(t * fs)));
      return out;
    }
  }
}

export interface GoldenSource {
  /** File name under golden/, without extension. */
  name: string;
  buffer: () => AudioBufferLike;
  runs: Record<string, Run>;
}

function demoLoop(file: string): () => AudioBufferLike {
  return () => {
    const b = readWavBytes(new Uint8Array(readFileSync(resolve(RESOURCES, file))));
    if (!b) throw new Error(`cannot read ${file}`);
    return b;
  };
}

/** The settings a user reaches most, and sensitivity at both ends of its useful range. */
function loopRuns(bpm: number): Record<string, Run> {
  return {
    tempo: { kind: 'tempo' },
    groove: { kind: 'grid', bpm, options: { kit: 'groove' } },
    full: { kind: 'grid', bpm, options: { kit: 'full' } },
    'full-sens-0.3': { kind: 'grid', bpm, options: { kit: 'full', sensitivity: 0.3 } },
    'full-sens-0.9': { kind: 'grid', bpm, options: { kit: 'full', sensitivity: 0.9 } },
    loop: { kind: 'loop', bpm },
  };
}

/** 30 bars (60 s) with crashes on every phrase, open hats and a tom run in every fill. */
export function fullKitMinute(): AudioBufferLike {
  const bpm = 120;
  const barSec = 240 / bpm;
  const phrase = (groove: WrittenBar, bars: number) => [...repeat(bars - 1, groove), FILL];
  const bars = [...phrase(GROOVE_A, 8), ...phrase(GROOVE_B, 8), ...phrase(GROOVE_A, 8), ...phrase(GROOVE_B, 6)];
  const song = renderSong(bars, bpm, 0.1, 2, 0);
  const x = song.getChannelData(0);
  const add = (sound: Float32Array, atSec: number) => {
    const at = Math.round(atSec * FS);
    for (let i = 0; i < sound.length && at + i < x.length; i++) x[at + i] += sound[i];
  };
  const toms = [tom(180), tom(126), tom(90)];
  const open = openHat();
  const cymbal = crash();
  for (let u = 0; u < bars.length; u++) {
    const t0 = 0.1 + u * barSec;
    if (u % 8 === 0) add(cymbal, t0);
    add(open, t0 + 1.75);
    if (bars[u] === FILL) toms.forEach((t, k) => add(t, t0 + 1 + k * 0.25));
  }
  return song;
}

/** 120 bars (4 minutes) of two grooves, fills, a break and an outro. */
export function fourMinuteSong(): AudioBufferLike {
  const phrase = (groove: WrittenBar, bars: number) => [...repeat(bars - 1, groove), FILL];
  const bars = [
    ...repeat(4, { ...SILENT_BAR, hat: GROOVE_A.hat }),
    ...phrase(GROOVE_A, 16),
    ...phrase(GROOVE_B, 16),
    ...phrase(GROOVE_A, 16),
    ...repeat(4, SILENT_BAR),
    ...phrase(GROOVE_B, 16),
    ...phrase(GROOVE_A, 16),
    ...phrase(GROOVE_B, 16),
    ...repeat(16, GROOVE_A),
  ];
  return renderSong(bars, 120, 0.1, 2, 0);
}

/** A song at 100 BPM whose first bar is cut into, so it starts on an upbeat, with a break. */
function upbeatSong(): AudioBufferLike {
  const bars = [
    ...repeat(7, GROOVE_B),
    FILL,
    ...repeat(8, GROOVE_A),
    ...repeat(2, SILENT_BAR),
    ...repeat(7, GROOVE_A),
    FILL,
    ...repeat(6, GROOVE_B),
  ];
  return renderSong(bars, 100, -0.9, 1, 0.5);
}

/** Ride strokes on every eighth over kick and snare: the ring between strokes never dies. */
function rideLoop(): AudioBufferLike {
  const seconds = 8;
  const beat = 0.5;
  const x = new Float32Array(seconds * FS);
  const add = (sound: Float32Array, atSec: number, gain = 1) => {
    const at = Math.round(atSec * FS);
    for (let i = 0; i < sound.length && at + i < x.length; i++) x[at + i] += gain * sound[i];
  };
  const r = ride();
  const k = kick();
  const s = snare();
  for (let e = 0; e < 30; e++) add(r, 0.05 + (e * beat) / 2, e % 2 === 0 ? 1 : 0.7);
  for (let b = 0; b < 15; b++) add(b % 2 === 0 ? k : s, 0.05 + b * beat);
  return makeAudioBuffer([x, x.map((v) => v * 0.85)], FS);
}

/** Kicks with a 4 kHz ring just after each and one bright click: the hats live below 6 kHz. */
function darkHatLoop(): AudioBufferLike {
  const len = 5 * FS;
  const kicks = Array.from({ length: 16 }, (_, k) => 0.5 + 0.25 * k);
  const x = mix(len, kicks.map((t) => ({ drum: 'kick' as const, at: Math.round(t * FS) })));
  const add = (s: Float32Array, at: number) => {
    for (let i = 0; i < s.length && at + i < len; i++) x[at + i] += s[i];
  };
  const rnd = noise(99);
  let click: Float32Array = Float32Array.from({ length: 2000 }, (_, i) => rnd() * Math.exp(-i / FS / 0.003));
  click = biquadFilter(biquadFilter(click, 'hp', 9000, FS), 'hp', 9000, FS);
  add(click, Math.round(0.1 * FS));
  const ring = Float32Array.from({ length: 8000 }, (_, i) => 0.1 * Math.sin((2 * Math.PI * 4000 * i) / FS) * Math.exp(-i / FS / 0.1));
  for (const t of kicks) add(ring, Math.round((t + 0.06) * FS));
  return makeAudioBuffer([x], FS);
}

/** The rock loop rescaled to 48 kHz, mono. */
function rock48k(): AudioBufferLike {
  const rate = 48000;
  const scale = rate / FS;
  const placed = rockBeat(4, Math.round(EIGHTH * scale), Math.round(LOOP_START * scale), 0.1);
  return makeAudioBuffer([mix(Math.round((32 * EIGHTH + LOOP_START + 20000) * scale), placed, rate)], rate);
}

/** Three channels, one of them carrying a NaN, infinities and a sample far beyond full scale. */
function damagedLoop(): AudioBufferLike {
  const { buffer } = rockLoop(0, 2);
  const a = buffer.getChannelData(0).slice();
  const b = buffer.getChannelData(1).map((v) => v * 0.5);
  const c = a.map((v) => -0.25 * v);
  c[5000] = NaN;
  c[9000] = Infinity;
  c[20000] = -Infinity;
  c[30000] = 30;
  return makeAudioBuffer([a, b, c], FS);
}

export const GOLDEN_SOURCES: GoldenSource[] = [
  { name: 'embers-82', buffer: demoLoop('embers-82-Em5vTc8N.wav'), runs: {
    ...loopRuns(82),
    'full-unlayered-gains-triplets': {
      kind: 'grid', bpm: 82, gridDiv: 3,
      options: { kit: 'full', layered: false, gains: { kick: 1.6, snare: 0.6, hat: 1.8 } },
    },
    song: { kind: 'song', bpm: 82 },
  } },
  { name: 'foundry-128', buffer: demoLoop('foundry-128-Fd3kR9wQ.wav'), runs: {
    ...loopRuns(128),
    'full-no-hat-no-toms': {
      kind: 'grid', bpm: 128, options: { kit: 'full', voices: { hat: false, toms: false }, cymbalGain: 2, rideGain: 0.5 },
    },
  } },
  { name: 'porchlight-94', buffer: demoLoop('porchlight-94-Pq7aLm2x.wav'), runs: {
    ...loopRuns(94),
    'full-no-cymbals-32nds': {
      kind: 'grid', bpm: 94, gridDiv: 8, options: { kit: 'full', voices: { cymbals: false, ride: false }, tomGain: 2 },
    },
  } },
  { name: 'tumbleweed-82', buffer: demoLoop('tumbleweed-82-Tw2hJy6B.wav'), runs: {
    ...loopRuns(82),
    'groove-sens-1-no-kick': { kind: 'grid', bpm: 82, options: { kit: 'groove', sensitivity: 1, voices: { kick: false } } },
    'full-gains-low': {
      kind: 'grid', bpm: 82, gridDiv: 2, options: { kit: 'full', sensitivity: 0, cymbalGain: 0.25, tomGain: 4, rideGain: 4 },
    },
  } },
  { name: 'rock-swing', buffer: () => rockLoop(0.2, 4).buffer, runs: {
    tempo: { kind: 'tempo' },
    groove: { kind: 'grid', bpm: 120.19, options: { kit: 'groove' } },
    full: { kind: 'grid', bpm: 120.19, gridDiv: 3, options: { kit: 'full', sensitivity: 0.5 } },
  } },
  { name: 'rock-48k-mono', buffer: rock48k, runs: {
    tempo: { kind: 'tempo' },
    full: { kind: 'grid', bpm: 120, options: { kit: 'full', sensitivity: 0.5 } },
  } },
  { name: 'ride-loop', buffer: rideLoop, runs: {
    groove: { kind: 'grid', bpm: 120, options: { kit: 'groove' } },
    full: { kind: 'grid', bpm: 120, options: { kit: 'full' } },
    'full-ride-gain-2': { kind: 'grid', bpm: 120, options: { kit: 'full', rideGain: 2, cymbalGain: 2 } },
  } },
  { name: 'dark-hats', buffer: darkHatLoop, runs: {
    groove: { kind: 'grid', bpm: 120, options: { kit: 'groove' } },
    full: { kind: 'grid', bpm: 120, options: { kit: 'full' } },
  } },
  { name: 'damaged', buffer: damagedLoop, runs: {
    tempo: { kind: 'tempo' },
    full: { kind: 'grid', bpm: 120, options: { kit: 'full' } },
  } },
  { name: 'silence', buffer: () => makeAudioBuffer([new Float32Array(8820), new Float32Array(8820)], FS), runs: {
    tempo: { kind: 'tempo' },
    full: { kind: 'grid', bpm: 120, options: { kit: 'full' } },
    song: { kind: 'song', bpm: 120 },
  } },
  { name: 'full-kit-minute', buffer: fullKitMinute, runs: {
    tempo: { kind: 'tempo' },
    groove: { kind: 'grid', bpm: 120, options: { kit: 'groove' } },
    full: { kind: 'grid', bpm: 120, options: { kit: 'full' } },
    'full-sens-0.9': { kind: 'grid', bpm: 120, options: { kit: 'full', sensitivity: 0.9 } },
    'full-toms-off': { kind: 'grid', bpm: 120, options: { kit: 'full', voices: { toms: false } } },
    'full-cymbals-ride-off': { kind: 'grid', bpm: 120, options: { kit: 'full', voices: { cymbals: false, ride: false } } },
    song: { kind: 'song', bpm: 120 },
    loop: { kind: 'loop', bpm: 120 },
    'tom-pitch': { kind: 'pitch', everySec: 0.125, untilSec: 16 },
  } },
  { name: 'kit-song', buffer: () => {
    const { left, right } = renderTestSong();
    return makeAudioBuffer([left, right], FS);
  }, runs: {
    tempo: { kind: 'tempo' },
    groove: { kind: 'grid', bpm: 120, options: { kit: 'groove' } },
    full: { kind: 'grid', bpm: 120, options: { kit: 'full' } },
    song: { kind: 'song', bpm: 120 },
  } },
  { name: 'song-upbeat-100', buffer: upbeatSong, runs: {
    tempo: { kind: 'tempo' },
    song: { kind: 'song', bpm: 100 },
  } },
  { name: 'song-four-minutes', buffer: fourMinuteSong, runs: {
    song: { kind: 'song', bpm: 120 },
    'song-at-half': { kind: 'song', bpm: 60 },
  } },
];

/** Every run of a source, as plain JSON values. */
export function analyseSource(source: GoldenSource): Record<string, unknown> {
  const buffer = source.buffer();
  const out: Record<string, unknown> = {};
  for (const [name, run] of Object.entries(source.runs)) out[name] = JSON.parse(JSON.stringify(runOne(buffer, run)));
  return out;
}

export function goldenFile(source: GoldenSource): string {
  return resolve(GOLDEN_DIR, `${source.name}.json`);
}

/** One line per run and per hit: compact, yet a change shows as a readable diff. */
export function formatGolden(record: Record<string, unknown>): string {
  const lines: string[] = ['{'];
  const names = Object.keys(record);
  names.forEach((name, k) => {
    const value = record[name] as Record<string, unknown> | null;
    const comma = k + 1 < names.length ? ',' : '';
    if (value && Array.isArray(value.onsets)) {
      const { onsets, ...rest } = value;
      const head = JSON.stringify(rest).slice(0, -1);
      lines.push(`${JSON.stringify(name)}: ${head},"onsets":[`);
      (onsets as unknown[]).forEach((o, i, all) => lines.push(`  ${JSON.stringify(o)}${i + 1 < all.length ? ',' : ''}`));
      lines.push(`]}${comma}`);
    } else {
      lines.push(`${JSON.stringify(name)}: ${JSON.stringify(value)}${comma}`);
    }
  });
  lines.push('}');
  return `${lines.join('\n')}\n`;
}
