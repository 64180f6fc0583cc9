// A kick or a tom that detection hears twice.
//
// The pitch of a kick or a tom falls as it rings, and carries the drum's energy down into the
// band that detection hears it in: that band's level goes on rising after the stroke, and where
// a stroke follows one that still rings, the two beat. Detection can then find a second hit of
// the drum up to a fifth of a second after the stroke, softer overall than the stroke's hit
// though often as loud in the drum's own band. A kick whose pitch starts well above that band
// may even be named at its stroke only by the drums struck with it (the hats), its kick heard in
// the stroke's sound but not named, and then named on the second hit alone. That hit lands
// wherever the ring puts it, as often as not where a swung "e" or "a" would, and it comes back
// after every stroke of that drum, so it recurs as the groove does.
//
// A drum played again that soon and softer on purpose is taken for the same: such a note says
// little of where the groove puts its off-beats, which its other notes show. A note the user
// added is played on purpose, whatever it follows.

import type { Onset, VoiceId } from './types';

/** Drums whose ring falls in pitch. */
const RINGING: readonly VoiceId[] = ['low', 'htom', 'mtom', 'ftom'];
/** Seconds after a stroke within which detection may hear its drum again. */
const RING_SEC = 0.2;
/** Least kick score (0..1) of a hit in whose sound the kick is heard, named or not. */
const KICK_HEARD = 0.5;

/**
 * What tells a second hearing: the drum, how loud overall, the drums a hit carries (with
 * `vels`), how much of a kick its sound holds, and whether the user added it.
 */
export type Heard = Pick<Onset, 'velocity' | 'band' | 'vels'> & Partial<Pick<Onset, 'scores' | 'origin'>>;

/** True when `hit` carries the drum `band`: it names it, or, for the kick, its sound holds one. */
function carries(hit: Heard, band: VoiceId): boolean {
  return hit.vels[band] !== undefined || (band === 'low' && (hit.scores?.kick ?? 0) >= KICK_HEARD);
}

/**
 * For each hit at `times` (seconds, ascending), whether it is a ringing drum heard twice: a hit
 * of a kick or a tom within a ring's length after a louder hit that carries the same drum.
 */
export function heardTwice(times: readonly number[], hits: readonly Heard[]): boolean[] {
  return times.map((t, i) => {
    const { band, velocity, origin } = hits[i];
    if (origin === 'added' || !RINGING.includes(band)) return false;
    for (let j = i - 1; j >= 0 && t - times[j] <= RING_SEC; j--) {
      if (hits[j].velocity > velocity && carries(hits[j], band)) return true;
    }
    return false;
  });
}
