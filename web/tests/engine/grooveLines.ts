// Drum grooves written as lines of characters, one line per drum, with the swing they were
// written with, so that a test knows the truth: the strokes as onsets, or played on synthetic
// drums as audio.
//
// A line lists beats parted by '|' and repeats them over the groove. A beat written in twelve
// characters puts each on its twelfth of the beat: sixteenths are every third character,
// triplets every fourth. A beat written in four puts them on sixteenths, in two on eighths; the
// second of each pair (the "e" and the "a", or the "and") sits at the groove's swing of the
// pair, not half way. 'X' is a stroke at velocity 100, 'x' at 90, 'o' at 60 and 'g' (a ghost)
// at 40.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readWavBytes } from '../../src/formats/wav';
import type { Stroke } from '../../src/engine/swing';
import type { VoiceId } from '../../src/engine/types';
import { closedHat, ride } from './kitSynth';
import { FS, kick, noise, snare } from './synth';

export type GrooveDrum = 'kick' | 'snare' | 'stick' | 'hat' | 'ride';

export interface Groove {
  lines: Partial<Record<GrooveDrum, string>>;
  /** Where the second of a pair of sixteenths (or eighths) sits within the pair, 0.5 straight. */
  swing?: number;
}

export interface GrooveStroke {
  drum: GrooveDrum;
  /** Beats from the groove's start. */
  beat: number;
  velocity: number;
}

const VELOCITY: Record<string, number> = { X: 100, x: 90, o: 60, g: 40 };

/** The place within its beat of character `k` of a beat written in `n` characters. */
function placeInBeat(k: number, n: number, swing: number): number {
  if ((n === 2 || n === 4) && k % 2 === 1) return (k - 1 + 2 * swing) / n;
  return k / n;
}

/** Every stroke of `beats` beats of the groove, in time order. */
export function grooveStrokes(groove: Groove, beats = 16): GrooveStroke[] {
  const strokes: GrooveStroke[] = [];
  for (const [drum, line] of Object.entries(groove.lines) as [GrooveDrum, string][]) {
    const written = line.split('|');
    for (let b = 0; b < beats; b++) {
      const beat = written[b % written.length];
      [...beat].forEach((ch, k) => {
        const velocity = VELOCITY[ch];
        if (velocity !== undefined) strokes.push({ drum, beat: b + placeInBeat(k, beat.length, groove.swing ?? 0.5), velocity });
      });
    }
  }
  return strokes.sort((a, b) => a.beat - b.beat);
}

export interface Playing {
  bpm: number;
  beats?: number;
  /** Seconds before the first downbeat. */
  startSec?: number;
  /**
   * Each stroke played early or late by up to this many milliseconds. Each note of the groove (a
   * drum at a place in the beat) is played early and late in turn by the same amounts, so that
   * none of them rushes or drags on the whole: a pull either way would move the swing that was
   * played.
   */
  humanMs?: number;
  /** Every backbeat (a snare stroke written 'X') this many milliseconds behind the others. */
  lateBackbeatMs?: number;
  /** Every ghost note (a stroke written 'g') this many milliseconds behind the others. */
  lateGhostMs?: number;
  /**
   * Each kick heard again `afterMs` after its stroke, as detection hears a kick that still rings
   * on some kits: softer overall than the hit it follows, by `share` of its velocity, and as loud
   * for the kick as the stroke. Onsets only: the audio plays each stroke once.
   */
  kickHeardAgain?: { afterMs: number; share: number };
}

export interface PlayedStroke extends GrooveStroke {
  /** Seconds from the start of the audio. */
  time: number;
}

/** Golden-ratio steps: shares of 0..1 that fill the range evenly however many are taken. */
const GOLDEN = (Math.sqrt(5) - 1) / 2;

/** Where each stroke of the groove is played. */
export function playedStrokes(groove: Groove, playing: Playing): PlayedStroke[] {
  const { bpm, beats = 16, startSec = 0.1037, humanMs = 0, lateBackbeatMs = 0, lateGhostMs = 0 } = playing;
  const beat = 60 / bpm;
  const played = new Map<string, number>();
  return grooveStrokes(groove, beats).map((s) => {
    const note = `${s.drum} ${(s.beat % 1).toFixed(6)}`;
    const k = played.get(note) ?? 0;
    played.set(note, k + 1);
    const human = humanMs * (2 * ((Math.floor(k / 2) * GOLDEN) % 1) - 1) * (k % 2 === 0 ? 1 : -1);
    const late = s.velocity === VELOCITY.g ? lateGhostMs : s.drum === 'snare' && s.velocity === VELOCITY.X ? lateBackbeatMs : 0;
    return { ...s, time: startSec + s.beat * beat + (human + late) / 1000 };
  });
}

/** The drum that detection hears a stroke as: a side stick is a stroke on the snare drum. */
const VOICE: Record<GrooveDrum, VoiceId> = { kick: 'low', snare: 'mid', stick: 'mid', hat: 'high', ride: 'ride' };

interface Hit {
  time: number;
  band: VoiceId;
  velocity: number;
  /** The velocity of each drum struck at the hit's time. */
  drums: Map<VoiceId, number>;
  /** Each drum's own velocity, where it is not the drum's stroke scaled to its loudest. */
  vels?: Partial<Record<VoiceId, number>>;
}

/**
 * The played strokes as detection hands them on: strokes played at the same time are one hit,
 * with the louder one's drum and velocity and a velocity of its own for each drum struck, each
 * drum's scaled to its loudest stroke (127).
 */
export function grooveHits(groove: Groove, playing: Playing): { times: number[]; strokes: Stroke[] } {
  const hits = new Map<string, Hit>();
  for (const s of playedStrokes(groove, playing)) {
    const key = s.time.toFixed(9);
    const hit = hits.get(key) ?? { time: s.time, band: VOICE[s.drum], velocity: 0, drums: new Map() };
    if (s.velocity > hit.velocity) Object.assign(hit, { band: VOICE[s.drum], velocity: s.velocity });
    hit.drums.set(VOICE[s.drum], Math.max(hit.drums.get(VOICE[s.drum]) ?? 0, s.velocity));
    hits.set(key, hit);
  }
  const loudest = new Map<VoiceId, number>();
  for (const h of hits.values()) for (const [drum, velocity] of h.drums) loudest.set(drum, Math.max(loudest.get(drum) ?? 0, velocity));
  const scaled = (h: Hit): Partial<Record<VoiceId, number>> =>
    Object.fromEntries([...h.drums].map(([drum, velocity]) => [drum, Math.round((127 * velocity) / loudest.get(drum)!)]));
  const played = [...hits.values()];
  const again = playing.kickHeardAgain;
  if (again) {
    for (const h of [...played]) {
      if (!h.drums.has('low')) continue;
      const velocity = Math.round(again.share * h.velocity);
      played.push({ time: h.time + again.afterMs / 1000, band: 'low', velocity, drums: new Map([['low', velocity]]), vels: { low: scaled(h).low } });
    }
  }
  const sorted = played.sort((a, b) => a.time - b.time);
  return {
    times: sorted.map((h) => h.time),
    strokes: sorted.map((h) => ({ band: h.band, velocity: h.velocity, vels: h.vels ?? scaled(h) })),
  };
}

/** A side stick: the stick's click on the rim over a short, hollow ring of the shell. */
export function sideStick(fs = FS, seed = 71): Float32Array {
  const n = Math.round(0.12 * fs);
  const out = new Float32Array(n);
  const rnd = noise(seed);
  let prev = 0;
  for (let i = 0; i < n; i++) {
    const t = i / fs;
    const x = rnd();
    const click = (x - prev) * Math.exp(-t / 0.003);
    prev = x;
    const ring = Math.sin(2 * Math.PI * 520 * t) * 0.6 + Math.sin(2 * Math.PI * 1730 * t) * 0.4;
    out[i] = 0.25 * click + 0.45 * ring * Math.exp(-t / 0.025);
  }
  return out;
}

/**
 * How loud each drum sits in the mix: the synthetic kick is far louder than the rest, and the
 * hats sit a little below the backbeat, above the snare's ghost notes.
 */
const MIX: Record<GrooveDrum, number> = { kick: 0.5, snare: 1, stick: 1, hat: 1.5, ride: 1.5 };

/**
 * The kick of the built-in session kit (`resources/`, made by `tools/make-drums.py`): a sine
 * swept from 160 Hz down to 50 Hz, ringing for a third of a second, which detection hears again
 * some 40 to 150 ms after most strokes.
 */
export function sessionKick(): Float32Array {
  const file = resolve(dirname(fileURLToPath(import.meta.url)), '../../../resources/kick-7QJLqPNU.wav');
  const wav = readWavBytes(new Uint8Array(readFileSync(file)));
  if (!wav || wav.sampleRate !== FS) throw new Error(`cannot read ${file} at ${FS} Hz`);
  return wav.getChannelData(0);
}

/**
 * The groove played on synthetic drums, one channel, each stroke's level following its velocity;
 * `drums` puts other one-shots (at `FS`) in the synthetic ones' place.
 */
export function renderGroove(groove: Groove, playing: Playing, drums: Partial<Record<GrooveDrum, Float32Array>> = {}): Float32Array {
  const { bpm, beats = 16, startSec = 0.1037 } = playing;
  const length = Math.round((startSec + (beats * 60) / bpm + 1) * FS);
  const out = new Float32Array(length);
  const shots: Record<GrooveDrum, Float32Array> = { kick: kick(), snare: snare(), stick: sideStick(), hat: closedHat(), ride: ride(), ...drums };
  for (const s of playedStrokes(groove, playing)) {
    const at = Math.round(s.time * FS);
    const shot = shots[s.drum];
    const gain = (s.velocity / 100) * MIX[s.drum];
    for (let i = 0; i < shot.length && at + i < length; i++) out[at + i] += gain * shot[i];
  }
  return out;
}
