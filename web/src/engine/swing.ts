// How far the groove's off-beats lean late, in percent (50 is straight), read at the level where
// the off-beats are played.
//
// Swung eighths put the "and" of each beat late: its place within the beat is the swing. Swung
// sixteenths leave the "and" where it is and put the "e" and the "a" late within each pair of
// sixteenths; read within the beat, those hits and the straight "and" average to a figure that
// says the groove rushes when it drags. So where off-beat sixteenths are played the swing is
// read within each pair of sixteenths, and otherwise within the beat.
//
// What tells the two apart is the first half of the beat: an "e" (at a quarter of the beat
// straight, up to three eighths swung hard) has no place in a groove of eighths, swung or not,
// whose off-beat always falls in the second half. A stray ghost note there is not a sixteenth
// feel: the "e"s must be a fair share of the hits.
//
// A shuffle is the exception: it plays the triplet, its off-beat on the triplet's last note (two
// thirds of the beat) and often a ghost note on its middle (a third), where a sixteenth swung as
// hard puts its "e". The second half of the beat tells them apart: sixteenths keep playing the
// "and" at a half and put the "a" late (past three quarters), a shuffle plays at two thirds. In
// a shuffle the notes in the first half of the beat are not off-beats of their own when they are
// fewer or softer than its off-beats: the swing is read within the beat without them. Triplets
// played evenly keep reading as even (50).

import type { Onset } from './types';

/** Off-beats sit strictly inside this share of their span (the beat, or a pair of sixteenths). */
const OFF_LOW = 0.3;
const OFF_HIGH = 0.7;
/** Where in the beat an "e" falls, straight or swung, rushed a little or dragged hard. */
const E_LOW = 0.15;
const E_HIGH = 0.45;
/** Fewest "e"s, and least share of all hits, that make a groove of sixteenths. */
const MIN_E_HITS = 2;
const MIN_E_SHARE = 0.1;
/**
 * Shares of the beat in its second half: from the "e"s' end up to where two thirds lie nearer
 * than a half, the straight "and"; up to three quarters, the triplet's last note (swung eighths
 * from 58 % to 75 %); up to the beat's last twelfth, the swung sixteenth "a".
 */
const TRIPLET_LOW = 7 / 12;
const TRIPLET_HIGH = 3 / 4;
const A_HIGH = 11 / 12;
/**
 * Least share of the off-beats' count, velocity and loudness for their drum at which the notes
 * before them are as much part of the groove: triplets played evenly, not a shuffle with ghosts.
 */
const EVEN_SHARE = 0.75;

const fraction = (x: number): number => x - Math.floor(x);

/** Mean of the positions that lie strictly between the off-beat bounds, in percent; none without any. */
function meanOffBeat(positions: readonly number[]): number | null {
  let sum = 0;
  let count = 0;
  for (const f of positions) {
    if (f > OFF_LOW && f < OFF_HIGH) {
      sum += f;
      count++;
    }
  }
  return count > 0 ? (100 * sum) / count : null;
}

const isE = (f: number): boolean => f > E_LOW && f < E_HIGH;

/** True when enough hits fall on the "e" of their beat for the groove to be one of sixteenths. */
export function playsOffBeatSixteenths(beatPositions: readonly number[]): boolean {
  let e = 0;
  for (const f of beatPositions) if (isE(f)) e++;
  return e >= MIN_E_HITS && e >= MIN_E_SHARE * beatPositions.length;
}

/** What tells a ghost note: how loud a hit is, and how loud for its own drum (its primary voice). */
export type Stroke = Pick<Onset, 'velocity' | 'band' | 'vels'>;

interface Tally {
  count: number;
  velocity: number;
  forTheirDrum: number;
}

/**
 * True when the groove is a shuffle whose notes in the first half of the beat are ghosts: more
 * of its off-beats sit nearer two thirds of the beat than where sixteenths put theirs (the
 * straight "and", the swung "a"), and the notes on the "e" or the triplet's middle are fewer,
 * softer, or softer for their drum than those off-beats (a snare ghost can be louder than the
 * hi-hat, and a snare that only comps plays nothing louder than its ghosts).
 */
function ghostsInAShuffle(beatPositions: readonly number[], velocity: readonly number[], forTheirDrum: readonly number[]): boolean {
  const tally = (): Tally => ({ count: 0, velocity: 0, forTheirDrum: 0 });
  const first = tally();
  const triplet = tally();
  const sixteenth = tally();
  beatPositions.forEach((f, i) => {
    const t = isE(f) ? first : f >= TRIPLET_LOW && f < TRIPLET_HIGH ? triplet : f >= E_HIGH && f < A_HIGH ? sixteenth : null;
    if (!t) return;
    t.count++;
    t.velocity += velocity[i];
    t.forTheirDrum += forTheirDrum[i];
  });
  if (first.count === 0 || triplet.count <= sixteenth.count) return false;
  const even = (key: keyof Tally) => first[key] / first.count >= (EVEN_SHARE * triplet[key]) / triplet.count;
  return !(first.count >= EVEN_SHARE * triplet.count && even('velocity') && even('forTheirDrum'));
}

/**
 * Swing in percent of hits at `times` (seconds) over a grid whose step 0 is at `gridPhase`, at
 * `bpm`; `strokes`, one per hit, tell ghost notes from the groove's own (all alike without).
 */
export function swingPercent(times: readonly number[], gridPhase: number, bpm: number, strokes?: readonly Stroke[]): number {
  const beat = 60 / bpm;
  const inBeat = times.map((t) => fraction((t - gridPhase) / beat));
  const velocity = strokes ? strokes.map((s) => s.velocity) : inBeat.map(() => 1);
  const forTheirDrum = strokes ? strokes.map((s) => s.vels[s.band] ?? s.velocity) : velocity;
  if (ghostsInAShuffle(inBeat, velocity, forTheirDrum)) {
    return meanOffBeat(inBeat.filter((f) => !isE(f))) ?? 50;
  }
  if (playsOffBeatSixteenths(inBeat)) {
    const inPair = times.map((t) => fraction((t - gridPhase) / (beat / 2)));
    const sixteenths = meanOffBeat(inPair);
    if (sixteenths !== null) return sixteenths;
  }
  return meanOffBeat(inBeat) ?? 50;
}
