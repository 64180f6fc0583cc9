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

/** Off-beats sit strictly inside this share of their span (the beat, or a pair of sixteenths). */
const OFF_LOW = 0.3;
const OFF_HIGH = 0.7;
/** Where in the beat an "e" falls, straight or swung, rushed a little or dragged hard. */
const E_LOW = 0.15;
const E_HIGH = 0.45;
/** Fewest "e"s, and least share of all hits, that make a groove of sixteenths. */
const MIN_E_HITS = 2;
const MIN_E_SHARE = 0.1;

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

/** True when enough hits fall on the "e" of their beat for the groove to be one of sixteenths. */
export function playsOffBeatSixteenths(beatPositions: readonly number[]): boolean {
  let e = 0;
  for (const f of beatPositions) if (f > E_LOW && f < E_HIGH) e++;
  return e >= MIN_E_HITS && e >= MIN_E_SHARE * beatPositions.length;
}

/** Swing in percent of hits at `times` (seconds) over a grid whose step 0 is at `gridPhase`, at `bpm`. */
export function swingPercent(times: readonly number[], gridPhase: number, bpm: number): number {
  const beat = 60 / bpm;
  const inBeat = times.map((t) => fraction((t - gridPhase) / beat));
  if (playsOffBeatSixteenths(inBeat)) {
    const inPair = times.map((t) => fraction((t - gridPhase) / (beat / 2)));
    const sixteenths = meanOffBeat(inPair);
    if (sixteenths !== null) return sixteenths;
  }
  return meanOffBeat(inBeat) ?? 50;
}
