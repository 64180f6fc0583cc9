// Which hit a view means: hits are renumbered whenever an edit or a new detection arrives,
// so a drag or a hover holds on to a hit by what it is, never by where it sits in the list.
import type { Onset } from '../engine/types';

/** Added notes by their id, detected hits by their index in the unedited detection. */
export function hitIdentity(o: Onset): string {
  return typeof o.addedId === 'number' ? 'a' + o.addedId : 's' + (typeof o.srcIdx === 'number' ? o.srcIdx : -1);
}

/** Whether `o` is the hovered hit, or the same hit in a newer analysis. */
export function isSameHit(hovered: Onset | null, o: Onset): boolean {
  if (!hovered) return false;
  if (hovered === o) return true;
  if (typeof hovered.addedId === 'number') return o.addedId === hovered.addedId;
  return typeof hovered.srcIdx === 'number' && o.srcIdx === hovered.srcIdx && o.addedId === undefined;
}

/** The hit with that identity among `onsets`, or nothing when it has gone. */
export function findHit(onsets: readonly Onset[], identity: string): Onset | null {
  return onsets.find((o) => hitIdentity(o) === identity) ?? null;
}

export const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

/** "+1.5" or "-0.3": a signed figure to one decimal, zero counting as positive. */
export const signed1 = (x: number) => (x >= 0 ? '+' : '') + x.toFixed(1);
