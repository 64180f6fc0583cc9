// Page-wide constants and addresses that several screens share.

/** Origin of the content API (a build setting, VITE_TG_CONTENT_API_BASE); empty when none. */
export const CONTENT_API_BASE: string = (import.meta.env?.VITE_TG_CONTENT_API_BASE ?? '').replace(/\/+$/, '');

/**
 * Direct address of a catalogue asset's audio preview, or null when the build names no
 * content API. The id comes from the network, so it is encoded as one path segment.
 */
export function previewAudioUrl(id: string | number, base: string = CONTENT_API_BASE): string | null {
  if (!base) return null;
  return base + '/assets/' + encodeURIComponent(String(id)) + '/preview-audio';
}

export const WAV_RENDER_OPTIONS = [
  { id: 'wav-loop', label: 'Current Loop (.wav)' },
  { id: 'wav-midi', label: 'MIDI Loop (.wav)' },
  { id: 'wav-both', label: 'MIDI + Current Loop (.wav)' },
] as const;

export type WavRenderId = (typeof WAV_RENDER_OPTIONS)[number]['id'];
