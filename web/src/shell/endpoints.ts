// Page-wide constants and addresses that several screens share.

/** Origin of the content API (a build setting, VITE_TG_CONTENT_API_BASE); empty when none. */
export const CONTENT_API_BASE: string = (import.meta.env?.VITE_TG_CONTENT_API_BASE ?? '').replace(/\/+$/, '');

/**
 * Origin of the content platform's web host (a build setting, VITE_TG_WEB_HOST), or empty.
 * Its pages are opened in the user's browser, so only a secure address counts as a host.
 */
export const WEB_HOST: string = secureOrigin(import.meta.env?.VITE_TG_WEB_HOST ?? '');

/** `text` without trailing slashes when it is an https address with a host, else empty. */
export function secureOrigin(text: string): string {
  const trimmed = String(text).trim().replace(/\/+$/, '');
  return /^https:\/\/[^/?#\s@\\]+$/.test(trimmed) ? trimmed : '';
}

/**
 * A catalogue id as one path segment, or null when it cannot be one. Ids come from the
 * network: "/" and "?" are encoded, and "." or ".." (which an address would resolve as
 * steps between folders, encoded or not) are refused.
 */
export function pathSegment(id: unknown): string | null {
  if (typeof id !== 'string' && !(typeof id === 'number' && Number.isFinite(id))) return null;
  const text = String(id);
  if (text === '' || text === '.' || text === '..') return null;
  return encodeURIComponent(text);
}

/** Proxy path of a catalogue asset's audio, or null for an id that is no path segment. */
export function assetAudioPath(id: unknown): string | null {
  const seg = pathSegment(id);
  return seg === null ? null : 'larderapi/assets/' + seg + '/preview-audio';
}

/**
 * Direct address of a catalogue asset's audio preview, or null when the build names no
 * content API or the id is no path segment.
 */
export function previewAudioUrl(id: unknown, base: string = CONTENT_API_BASE): string | null {
  const seg = pathSegment(id);
  if (!base || seg === null) return null;
  return base + '/assets/' + seg + '/preview-audio';
}

/** An address on the web host, or null when the build names none. */
export function webHostUrl(pathAndQuery: string, host: string = WEB_HOST): string | null {
  return host ? host + pathAndQuery : null;
}

export const WAV_RENDER_OPTIONS = [
  { id: 'wav-loop', label: 'Current Loop (.wav)' },
  { id: 'wav-midi', label: 'MIDI Loop (.wav)' },
  { id: 'wav-both', label: 'MIDI + Current Loop (.wav)' },
] as const;

export type WavRenderId = (typeof WAV_RENDER_OPTIONS)[number]['id'];
