// The audition's stretched loops: native first, then the page's onset-aware stretch (which
// falls to the plain tempo stretch for audio without transients), cached per buffer and rate.
import type { AudioBufferLike } from '../engine/types';
import { LruCache } from '../kit/lruCache';
import { stretchOnsetAware } from './stretchOnsetAware';

export type NativeStretch = (buffer: AudioBufferLike, rate: number) => Promise<AudioBufferLike | null>;
export type LocalStretch = (buffer: AudioBufferLike, rate: number) => AudioBufferLike;

/** Rates this close to 1 play the loop as it is. */
export const UNSTRETCHED_WITHIN = 0.001;

export interface StretchCache {
  /** The buffer stretched by the rate (above 1 is shorter); the buffer itself near 1 or for a rate that is no number. */
  stretchAt(buffer: AudioBufferLike, rate: number): Promise<AudioBufferLike>;
  /** A new loop is being auditioned: stretches of every other buffer are dropped and never stored again. */
  retainOnly(buffer: AudioBufferLike): void;
  readonly size: number;
}

export interface StretchCacheOptions {
  /** In plugin mode, the native stretch; it answers null when it has nothing. */
  native?: NativeStretch;
  local?: LocalStretch;
  maxEntries?: number;
}

export function createStretchCache(options: StretchCacheOptions = {}): StretchCache {
  const local = options.local ?? stretchOnsetAware;
  const entries = new LruCache<string, AudioBufferLike>(options.maxEntries ?? 6);
  const pending = new Map<string, Promise<AudioBufferLike>>();
  const ids = new WeakMap<AudioBufferLike, number>();
  let nextId = 1;
  let live: number | null = null;
  const idOf = (b: AudioBufferLike) => {
    let id = ids.get(b);
    if (id === undefined) {
      id = nextId++;
      ids.set(b, id);
    }
    return id;
  };
  const bufferOfKey = (key: string) => Number(key.slice(0, key.indexOf(':')));

  const produce = async (buffer: AudioBufferLike, rate: number): Promise<AudioBufferLike> => {
    let result: AudioBufferLike | null = null;
    if (options.native) {
      try {
        result = await options.native(buffer, rate);
      } catch {
        result = null;
      }
    }
    return result ?? local(buffer, rate);
  };

  return {
    stretchAt(buffer, rate) {
      if (!Number.isFinite(rate) || !(rate > 0) || Math.abs(rate - 1) < UNSTRETCHED_WITHIN) return Promise.resolve(buffer);
      const id = idOf(buffer);
      const key = id + ':' + rate.toFixed(4);
      const cached = entries.get(key);
      if (cached) return Promise.resolve(cached);
      const waiting = pending.get(key);
      if (waiting) return waiting;
      const job = produce(buffer, rate).then(
        (result) => {
          pending.delete(key);
          // An answer for a loop that is no longer auditioned must not take a place.
          if (live === null || live === id) entries.set(key, result);
          return result;
        },
        (err) => {
          pending.delete(key);
          throw err;
        },
      );
      pending.set(key, job);
      return job;
    },
    retainOnly(buffer) {
      live = idOf(buffer);
      entries.retain((key) => bufferOfKey(key) === live);
    },
    get size() {
      return entries.size;
    },
  };
}
