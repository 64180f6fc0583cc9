// How far the groove's off-beats lean late, in percent (50 is straight), read at the level where
// the groove swings: within the beat, or within each pair of sixteenths.
//
// Swung eighths put the "and" of each beat late: its place within the beat is the swing. Swung
// sixteenths leave the "and" where it is and put the "e" and the "a" late within each pair of
// sixteenths; read within the beat, those hits and the straight "and" average to a figure that
// says the groove rushes when it drags. So where off-beat sixteenths are played the swing is
// read within each pair of sixteenths, and otherwise within the beat.
//
// What tells the two apart are the notes that only sixteenths play: an "e" (in the first half of
// the beat, at a quarter straight, up to three eighths swung hard) and an "a" (past three
// quarters). A groove of eighths, swung or not, has its one off-beat in the second half, no later
// than three quarters. A stray ghost note on an "e" is not a sixteenth feel: those notes must be
// a fair share of the hits.
//
// A shuffle plays the triplet, its off-beat on the triplet's last note (two thirds of its span)
// and often a ghost note on its middle (a third), where a sixteenth swung as hard puts its "e".
// Where most off-beats sit at two thirds rather than where sixteenths put theirs (the straight
// "and", the swung "a"), the notes that only sixteenths would play are not off-beats of their own
// when they are fewer or softer than those off-beats: the swing is read without them. A shuffle
// can be played at either level: a half-time shuffle swings its sixteenths to two thirds and
// ghosts the middle of each pair's triplet, so the same reading is made within the pairs. Triplets
// played evenly keep reading as even (50). Fewer or softer notes in the middle of a span beside
// its off-beats are strays, whatever the level: a ghost, or a drum heard twice.
//
// The places are taken from where the groove plays the starts of its spans, not from the grid
// alone: a loud backbeat laid back behind kick and hats pulls the grid late, and every off-beat
// would read early by as much.
//
// What detection hears that no drummer played is no part of the reading. A kick or a tom heard
// twice (see heardTwice.ts) lands where a swung "a" or "e" would, after every stroke of that
// drum, as regularly as the groove: kept, a straight groove would read as swung at the
// sixteenth. A few off-beats away from where most of them sit (a tom's ring heard again in a
// fill) are strays, not a feel; and a note a thirty-second after each straight off-beat
// sixteenth is a thirty-second, not a sixteenth swung hard.

import { heardTwice, type Heard } from './heardTwice';

/**
 * Off-beats sit strictly inside this share of their span. Within the beat they end before a
 * straight "a" that comes a little early. Within a pair of sixteenths a swung "e" or "a" may lie
 * up to three quarters, so that off-beats swung to two thirds and played a little late are not
 * cut off; but there a thirty-second's "a" lies too, and where the pairs play at least as many
 * straight off-beats as notes past `OFF_HIGH`, those notes are thirty-seconds.
 */
const OFF_LOW = 0.3;
const OFF_HIGH = 0.7;
const PAIR_OFF_HIGH = 3 / 4;
/**
 * Shares of a span where its hits fall. Before the middle's start, or from the last twelfth on,
 * a hit is on the span's start. The middle is where the next level's "e" falls, straight or
 * swung, rushed a little or dragged hard, and the triplet's middle. From the middle's end up to
 * where two thirds lie nearer than a half, the straight off-beat (the "and" of a beat); up to
 * three quarters, the triplet's last note (the off-beat swung from 58 % to 75 %); up to the last
 * twelfth, the next level's swung "a".
 */
const MIDDLE_LOW = 0.15;
const MIDDLE_HIGH = 0.45;
const TRIPLET_LOW = 7 / 12;
const TRIPLET_HIGH = 3 / 4;
const LATE_HIGH = 11 / 12;
/** Hits this near a span's start, in shares of the span, say where the groove plays its starts. */
const START_NEAR = 1 / 12;
/**
 * Seconds between the earliest and the latest of starts played with a hand's unevenness: up to
 * 8 ms early or late. A start further from where most lie is laid back or pushed on purpose.
 */
const START_SPREAD_SEC = 0.016;
/** Fewest notes, and least share of all hits, that make a part of the groove rather than strays. */
const MIN_HITS = 2;
const MIN_SHARE = 0.1;
/**
 * Least share of the off-beats' count, velocity and loudness for their drum at which other notes
 * are as much part of the groove: triplets played evenly, not a shuffle with ghosts.
 */
const EVEN_SHARE = 0.75;
/**
 * Off-beats within this share of their span of where most of them sit are the groove's; when
 * they are at least `MOST_OFF_BEATS` of all, the others are strays. Humanised by 8 ms, an
 * off-beat stays within a twentieth of a pair of sixteenths at 171 BPM.
 */
const OFF_BEAT_REACH = 0.08;
const MOST_OFF_BEATS = 0.6;

const fraction = (x: number): number => x - Math.floor(x);

/**
 * What tells a ghost note: how loud a hit is, and how loud for its own drum (its primary voice);
 * and a drum heard twice: the drums a hit carries, how much of a kick its sound holds, and
 * whether the user added it.
 */
export type Stroke = Heard;

/** A hit's place within its span (0..1), and how loud it is overall and for its drum. */
interface Placed {
  at: number;
  velocity: number;
  forTheirDrum: number;
}

type Region = 'start' | 'middle' | 'straight' | 'triplet' | 'late';

function regionOf(at: number): Region {
  if (at <= MIDDLE_LOW || at >= LATE_HIGH) return 'start';
  if (at < MIDDLE_HIGH) return 'middle';
  if (at < TRIPLET_LOW) return 'straight';
  return at < TRIPLET_HIGH ? 'triplet' : 'late';
}

interface Tally {
  count: number;
  velocity: number;
  forTheirDrum: number;
}

const emptyTally = (): Tally => ({ count: 0, velocity: 0, forTheirDrum: 0 });

function tallies(hits: readonly Placed[]): Record<Region, Tally> {
  const t = { start: emptyTally(), middle: emptyTally(), straight: emptyTally(), triplet: emptyTally(), late: emptyTally() };
  for (const h of hits) {
    const r = t[regionOf(h.at)];
    r.count++;
    r.velocity += h.velocity;
    r.forTheirDrum += h.forTheirDrum;
  }
  return t;
}

const sum = (a: Tally, b: Tally): Tally => ({
  count: a.count + b.count,
  velocity: a.velocity + b.velocity,
  forTheirDrum: a.forTheirDrum + b.forTheirDrum,
});

/**
 * True when the notes of `some` are fewer, softer, or softer for their drum than those of `main`
 * (a snare ghost can be louder than the hi-hat, and a snare that only comps plays nothing louder
 * than its ghosts).
 */
function weaker(some: Tally, main: Tally): boolean {
  const even = (key: keyof Tally) => some[key] / some.count >= (EVEN_SHARE * main[key]) / main.count;
  return !(some.count >= EVEN_SHARE * main.count && even('velocity') && even('forTheirDrum'));
}

const fairShare = (count: number, of: number): boolean => count >= MIN_HITS && count >= MIN_SHARE * of;

/**
 * True when the span's off-beat is the triplet's last note and the notes that the next level
 * would play (in the middle, or late) are ghosts beside it.
 */
function ghostsBesideTheTriplet(t: Record<Region, Tally>): boolean {
  const next = sum(t.middle, t.late);
  if (next.count === 0 || t.triplet.count <= t.straight.count + t.late.count) return false;
  return weaker(next, t.triplet);
}

/** True when the groove plays the next level's off-beats: notes in the middle of the span, or late in it. */
function playsNextLevel(t: Record<Region, Tally>, hits: number): boolean {
  return fairShare(t.middle.count + t.late.count, hits);
}

const mean = (xs: readonly number[]): number => xs.reduce((total, x) => total + x, 0) / xs.length;

/**
 * Mean of the places that lie strictly between the off-beat bounds, in percent, without the
 * strays when most lie together; none without any. Off-beats split between two places (even
 * triplets) keep their mean.
 */
function meanOffBeat(hits: readonly Placed[], high: number): number | null {
  const offBeats = hits.map((h) => h.at).filter((at) => at > OFF_LOW && at < high);
  if (offBeats.length === 0) return null;
  const middle = [...offBeats].sort((a, b) => a - b)[Math.floor(0.5 * (offBeats.length - 1))];
  const together = offBeats.filter((at) => Math.abs(at - middle) <= OFF_BEAT_REACH);
  return 100 * mean(together.length >= MOST_OFF_BEATS * offBeats.length ? together : offBeats);
}

/** The hits placed within spans of `span` seconds from `gridPhase`. */
function within(times: readonly number[], gridPhase: number, span: number, velocity: readonly number[], forTheirDrum: readonly number[]): Placed[] {
  return times.map((t, i) => ({ at: fraction((t - gridPhase) / span), velocity: velocity[i], forTheirDrum: forTheirDrum[i] }));
}

/**
 * Where the groove plays the starts of its spans against the grid, in shares of a span of
 * `spanSec` seconds: the mean place of the most hits near a span's start that lie within one
 * hand's unevenness of each other (of those as many, the ones whose mean is nearest the median
 * of all), or 0 without enough of them. A backbeat laid back behind kick and hats pulls the grid
 * after it; the groove's own starts (its beats, and at the level of sixteenths its "and"s) are
 * mostly played with kick and hats, and a start played further from them than a hand's
 * unevenness is laid back or pushed on purpose.
 */
function playedStart(hits: readonly Placed[], spanSec: number): number {
  const near: number[] = [];
  for (const { at } of hits) {
    const off = at >= 0.5 ? at - 1 : at;
    if (Math.abs(off) <= START_NEAR) near.push(off);
  }
  if (near.length < MIN_HITS) return 0;
  near.sort((a, b) => a - b);
  const median = near[Math.floor(0.5 * (near.length - 1))];
  const spread = START_SPREAD_SEC / spanSec;
  let most = 0;
  let start = 0;
  let total = 0;
  for (let first = 0, end = 0; first < near.length; total -= near[first], first++) {
    for (; end < near.length && near[end] - near[first] <= spread; end++) total += near[end];
    const count = end - first;
    const at = total / count;
    if (count > most || (count === most && Math.abs(at - median) < Math.abs(start - median))) {
      most = count;
      start = at;
    }
  }
  return start;
}

/**
 * The swing within these spans of `spanSec` seconds, from their starts as played, up to
 * `furthest` of the span. Beside
 * a triplet's off-beat, notes in the first half of the span are ghosts, however late they are
 * played; beside any off-beat, notes in the middle of the span that are fewer or softer are
 * strays.
 */
function swingWithin(onGrid: readonly Placed[], spanSec: number, furthest: number): number | null {
  const start = playedStart(onGrid, spanSec);
  const hits = onGrid.map((h) => ({ ...h, at: fraction(h.at - start) }));
  const t = tallies(hits);
  const beyond = hits.filter((h) => h.at >= OFF_HIGH && h.at < furthest).length;
  const high = t.straight.count >= beyond ? Math.min(furthest, OFF_HIGH) : furthest;
  if (ghostsBesideTheTriplet(t)) return meanOffBeat(hits.filter((h) => h.at >= 0.5), high);
  const offBeats = sum(t.straight, t.triplet);
  if (t.middle.count > 0 && offBeats.count > 0 && weaker(t.middle, offBeats)) {
    return meanOffBeat(hits.filter((h) => regionOf(h.at) !== 'middle'), high);
  }
  return meanOffBeat(hits, high);
}

/**
 * Swing in percent of hits at `times` (seconds, ascending) over a grid whose step 0 is at
 * `gridPhase`, at `bpm`; `strokes`, one per hit, tell ghost notes from the groove's own, and a
 * drum heard twice from a stroke. Without them every hit is alike and each a stroke.
 */
export function swingPercent(allTimes: readonly number[], gridPhase: number, bpm: number, allStrokes?: readonly Stroke[]): number {
  const twice = allStrokes ? heardTwice(allTimes, allStrokes) : [];
  const times = allTimes.filter((_, i) => !twice[i]);
  const strokes = allStrokes?.filter((_, i) => !twice[i]);
  const beat = 60 / bpm;
  const velocity = strokes ? strokes.map((s) => s.velocity) : times.map(() => 1);
  const forTheirDrum = strokes ? strokes.map((s) => s.vels[s.band] ?? s.velocity) : velocity;
  const inBeat = within(times, gridPhase, beat, velocity, forTheirDrum);
  const t = tallies(inBeat);
  if (!ghostsBesideTheTriplet(t) && playsNextLevel(t, inBeat.length)) {
    const sixteenths = swingWithin(within(times, gridPhase, beat / 2, velocity, forTheirDrum), beat / 2, PAIR_OFF_HIGH);
    if (sixteenths !== null) return sixteenths;
  }
  return swingWithin(inBeat, beat, OFF_HIGH) ?? 50;
}
