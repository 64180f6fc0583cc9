import type { FullKitSettings, Onset } from './types';
import { materialise, signalOf, smoothFive, type MonoSignal } from './frontEnd';
import {
  findCrashCandidates,
  findOpenHats,
  findRideHits,
  isRiddenCrash,
  relabelFromHat,
} from './cymbalPasses';
import { ringEnvelopes, type RingEnvelopes } from './ringEnvelopes';
import { clampPassGain } from './ringMeasures';
import { tomPass } from './tomPass';

/** The ring envelopes of a signal, of the bands asked for. */
export type RingReader = (want: { open: boolean; tom: boolean }) => RingEnvelopes;

/**
 * The full-kit voices (crash, ride, open hat and the three toms) are found here by relabelling
 * hits in place. `rings` may hand over envelopes taken already (for an earlier run on the same signal).
 */
export function cymbalPasses(
  hits: Onset[],
  source: Float32Array | MonoSignal,
  sampleRate: number,
  settings: FullKitSettings,
  rings?: RingReader,
): void {
  const mono = signalOf(source);
  if (hits.length === 0 || mono.length === 0 || !(sampleRate > 0)) return;
  const cymbalGain = clampPassGain(settings.cymbalGain);
  const tomGain = clampPassGain(settings.tomGain);
  const rideGain = clampPassGain(settings.rideGain);
  const toms = settings.full && settings.tomsOn;
  const want = { open: settings.cymbalsOn, tom: toms };
  const envelopes = rings ? rings(want) : ringEnvelopes(mono, sampleRate, want);
  const h3 = envelopes.ring;
  const h3s = (envelopes.ringSmooth ??= smoothFive(h3));

  // Crashes first: the ride test must leave a crash's own tail out, and a
  // ridden crash can only be told from crashes by the whole set.
  const crashes = findCrashCandidates(hits, sampleRate, h3, h3s, cymbalGain);
  const ridden = isRiddenCrash(crashes.map((h) => h.time));
  if (!ridden && settings.cymbalsOn) for (const h of crashes) relabelFromHat(h, 'crash');

  if (settings.full && settings.rideOn) {
    const rides = findRideHits(hits, sampleRate, h3, h3s, crashes.map((h) => h.time), rideGain);
    if (rides.length > 0) {
      for (const h of rides) relabelFromHat(h, 'ride');
      if (ridden) for (const h of crashes) if (!h.voices.includes('ride')) relabelFromHat(h, 'ride');
    }
  }

  if (toms && envelopes.tom) tomPass(hits, envelopes.tom, sampleRate, tomGain);
  else if (toms) tomPass(hits, materialise(mono), sampleRate, tomGain);

  // Open hats last, so the rides no longer count among the hats they are measured against.
  const h7 = envelopes.open;
  if (!settings.cymbalsOn || !h7) return;
  for (const h of findOpenHats(hits, sampleRate, h7, cymbalGain)) relabelFromHat(h, 'open');
}
