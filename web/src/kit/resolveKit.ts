// Turns a kit into one decoded, peak-normalised buffer per voice, with the fallbacks that keep
// a kit playing when a sample cannot be had, and a bounded cache of resolved kits.
import type { AudioBufferLike, VoiceId } from '../engine/types';
import { LANE_ORDER } from '../engine/voices';
import type { CustomPads } from '../shell/settings';
import { CATALOGUE_VOICES, CUSTOM_KIT_ID, isArtistKit, sessionUrl } from './builtInKits';
import { type CatalogueEntry, type CatalogueLoader, entryUrl, freeEntryOf } from './catalogue';
import { LruCache } from './lruCache';

export type KitBuffers = Partial<Record<VoiceId, AudioBufferLike>>;

type Bytes = ArrayBuffer | Uint8Array;

/** Where a kit's samples come from; injected so that the rules run without a browser. */
export interface KitSources {
  /** Rejects with the status number as its message when the answer is not OK. */
  fetchBytes(url: string): Promise<Bytes>;
  /** A user sample's bytes by its full path (the native sample reader). */
  readUserSample?(path: string): Promise<Bytes>;
  decode(bytes: Bytes): Promise<AudioBufferLike>;
  warn?(...args: unknown[]): void;
}

const USER_PREFIX = 'user:';

/** Peak every resolved kit buffer is brought to, unless already this close to it or this quiet. */
export const KIT_PEAK = 0.89;
export const PEAK_TOLERANCE = 0.02;
export const NEAR_SILENT = 0.0001;

/** Scales the buffer in place so its largest absolute sample is 0.89, unless it is near silent or already close. */
export function normalisePeak(buffer: AudioBufferLike): AudioBufferLike {
  let peak = 0;
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const d = buffer.getChannelData(c);
    for (let i = 0; i < d.length; i++) {
      const a = Math.abs(d[i]);
      if (a > peak) peak = a;
    }
  }
  if (!(peak >= NEAR_SILENT) || Math.abs(peak - KIT_PEAK) <= PEAK_TOLERANCE) return buffer;
  const g = KIT_PEAK / peak;
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const d = buffer.getChannelData(c);
    for (let i = 0; i < d.length; i++) d[i] *= g;
  }
  return buffer;
}

/** Each voice's sample address in lane order, or undefined for none. */
export function kitAddresses(
  kitId: string,
  pads: CustomPads,
  catalogue: readonly CatalogueEntry[],
): Partial<Record<VoiceId, string>> {
  const out: Partial<Record<VoiceId, string>> = {};
  for (const voice of LANE_ORDER) {
    let url: string | undefined;
    if (isArtistKit(kitId)) {
      const cv = CATALOGUE_VOICES[voice];
      const entry = cv === undefined ? undefined : freeEntryOf(catalogue, kitId, cv);
      url = entry ? entryUrl(entry) : sessionUrl(voice);
    } else {
      url = pads[voice]?.shot?.url ?? sessionUrl(voice);
    }
    if (url !== undefined) out[voice] = url;
  }
  return out;
}

/**
 * The cache key: the kit id of an artist kit; for the custom kit its sixteen addresses in lane
 * order as a JSON list, so that no address (a path may hold any character) can run into the next.
 */
export function kitCacheKey(kitId: string, addresses: Partial<Record<VoiceId, string>>): string {
  if (isArtistKit(kitId)) return kitId;
  return CUSTOM_KIT_ID + ':' + JSON.stringify(LANE_ORDER.map((v) => addresses[v] ?? ''));
}

export interface KitResolver {
  /** Voice -> buffer for the kit; the custom kit is described by its pads. */
  resolve(kitId: string, pads: CustomPads): Promise<KitBuffers>;
  /** A decoded sound for a preview, not normalised; null when it cannot be had. */
  previewSound(url: string): Promise<AudioBufferLike | null>;
  clear(): void;
}

export interface KitResolverOptions {
  /** Resolved kits kept; the least recently used goes first. */
  maxKits?: number;
  maxPreviews?: number;
}

export function createKitResolver(sources: KitSources, catalogue: CatalogueLoader, options: KitResolverOptions = {}): KitResolver {
  const kits = new LruCache<string, KitBuffers>(options.maxKits ?? 8);
  const previews = new LruCache<string, AudioBufferLike>(options.maxPreviews ?? 24);
  const pending = new Map<string, Promise<KitBuffers>>();
  let generation = 0;
  const warn = sources.warn ?? ((...args: unknown[]) => console.warn(...args));

  const readBytes = (url: string): Promise<Bytes> => {
    if (url.startsWith(USER_PREFIX)) {
      if (!sources.readUserSample) return Promise.reject(new Error('no sample reader'));
      return sources.readUserSample(url.slice(USER_PREFIX.length));
    }
    return sources.fetchBytes(url);
  };
  const load = async (url: string): Promise<AudioBufferLike> => normalisePeak(await sources.decode(await readBytes(url)));

  const tryLoad = async (voice: VoiceId, url: string): Promise<AudioBufferLike | undefined> => {
    try {
      return await load(url);
    } catch (err) {
      warn('kit: ' + voice + ' sample failed (' + url + '):', err);
      return undefined;
    }
  };

  const resolveVoice = async (kitId: string, pads: CustomPads, voice: VoiceId, url: string): Promise<AudioBufferLike | undefined> => {
    const own = await tryLoad(voice, url);
    if (own) return own;
    const shot = pads[voice]?.shot;
    const cv = CATALOGUE_VOICES[voice];
    if (kitId === CUSTOM_KIT_ID && shot && !shot.url.startsWith(USER_PREFIX) && cv !== undefined) {
      const name = shot.label.split(' — ')[0];
      const entry = (await catalogue.load()).find((e) => e.voice === cv && e.label === name);
      if (entry) {
        const found = await tryLoad(voice, entryUrl(entry));
        if (found) return found;
      }
    }
    const session = sessionUrl(voice);
    if (session !== undefined && session !== url) return tryLoad(voice, session);
    return undefined;
  };

  const resolveFresh = async (kitId: string, pads: CustomPads, addresses: Partial<Record<VoiceId, string>>): Promise<KitBuffers> => {
    const voices = LANE_ORDER.filter((v) => addresses[v] !== undefined);
    const buffers = await Promise.all(voices.map((v) => resolveVoice(kitId, pads, v, addresses[v]!)));
    const kit: KitBuffers = {};
    voices.forEach((v, i) => {
      if (buffers[i]) kit[v] = buffers[i];
    });
    return kit;
  };

  return {
    async resolve(kitId, pads) {
      const list = isArtistKit(kitId) ? await catalogue.load() : (catalogue.loaded() ?? []);
      const addresses = kitAddresses(kitId, pads, list);
      const key = kitCacheKey(kitId, addresses);
      const cached = kits.get(key);
      if (cached) return cached;
      let job = pending.get(key);
      if (!job) {
        const started = generation;
        job = resolveFresh(kitId, pads, addresses).then((kit) => {
          // A kit resolved for caches that were dropped meanwhile is handed out but not kept.
          if (started === generation) {
            kits.set(key, kit);
            pending.delete(key);
          }
          return kit;
        });
        pending.set(key, job);
      }
      return job;
    },
    async previewSound(url) {
      const cached = previews.get(url);
      if (cached) return cached;
      try {
        const sound = await sources.decode(await readBytes(url));
        previews.set(url, sound);
        return sound;
      } catch {
        return null;
      }
    },
    clear() {
      generation++;
      kits.clear();
      previews.clear();
      pending.clear();
    },
  };
}

/** Fetches an address's bytes; a status that is not OK fails with the status number. */
export async function fetchBytes(url: string): Promise<ArrayBuffer> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(String(res.status));
  return res.arrayBuffer();
}

/** True when an artist kit plays at least one sample of its own, false when it sounds as the Session Kit. */
export function artistKitHasOwnSamples(kitId: string, catalogue: readonly CatalogueEntry[] | null): boolean {
  if (!isArtistKit(kitId) || !catalogue) return false;
  return (['low', 'mid', 'high'] as const).some((v) => freeEntryOf(catalogue, kitId, CATALOGUE_VOICES[v]!) !== undefined);
}
