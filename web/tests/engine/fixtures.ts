// Loops assembled from synthetic one-shots at known sample positions.
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { AudioBufferLike, MainVoice } from '../../src/engine/types';
import { FS, mix, rockBeat, type Drum, type Placed } from './synth';

/** One eighth note lasts 43 frames, so the beat is a whole 86 frames (about 120.19 BPM at 44.1 kHz). */
export const EIGHTH = 43 * 256;
export const LOOP_START = 4 * 256;
export const LOOP_BPM = (60 * FS) / (2 * EIGHTH);

export interface ExpectedHit {
  /** Sample position of the onset. */
  at: number;
  voices: MainVoice[];
}

const VOICE_OF: Record<Drum, MainVoice> = { kick: 'low', snare: 'mid', hat: 'high' };

/** Groups placed one-shots by start position into the voices a hit should carry, in low, mid, high order. */
export function expectedHits(placed: Placed[]): ExpectedHit[] {
  const byAt = new Map<number, Set<MainVoice>>();
  for (const p of placed) {
    const set = byAt.get(p.at) ?? new Set<MainVoice>();
    set.add(VOICE_OF[p.drum]);
    byAt.set(p.at, set);
  }
  const order: MainVoice[] = ['low', 'mid', 'high'];
  return [...byAt.entries()]
    .sort((a, b) => a[0] - b[0])
    .map(([at, set]) => ({ at, voices: order.filter((v) => set.has(v)) }));
}

export interface Loop {
  buffer: AudioBufferLike;
  placed: Placed[];
  expected: ExpectedHit[];
}

/** Two bars of a rock beat in stereo, with a short tail. */
export function rockLoop(swing = 0, bars = 2): Loop {
  const placed = rockBeat(bars, EIGHTH, LOOP_START, swing);
  const x = mix(bars * 8 * EIGHTH + LOOP_START + 20000, placed);
  return { buffer: makeAudioBuffer([x, x.slice()], FS), placed, expected: expectedHits(placed) };
}
