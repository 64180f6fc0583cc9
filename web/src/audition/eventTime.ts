// When an input happened, on the page clock: an event's own time stamp, which its handler may
// reach well after it.
import type { NoteTime } from './auditionTypes';

/** An event whose handler comes this late is taken for one with no usable time of its own. */
export const EVENT_AGE_MOST_MS = 10_000;

/**
 * When an event happened: its own time stamp (milliseconds of `performance.now()`) when that is
 * one, not ahead of `now` and not absurdly far behind it; else `now`.
 */
export function eventTime(stamp: number | undefined, now: number): NoteTime {
  const usable = stamp !== undefined && Number.isFinite(stamp) && stamp > 0 && now - stamp <= EVENT_AGE_MOST_MS;
  return { at: usable ? Math.min(stamp, now) : now };
}
