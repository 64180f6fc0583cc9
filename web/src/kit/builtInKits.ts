// The kits that travel with the page, the artist kits drawn from the catalogue, and the maps
// from voices to file stems, catalogue voices and fallback voices.
import type { VoiceId } from '../engine/types';
import { besideScript } from '../shell/besideScript';

export type BuiltInKitId = 'session' | 'dry' | 'jazz' | 'funk' | 'rock' | 'indie';
export type FileStem = 'kick' | 'snare' | 'hat' | 'openhat' | 'crash' | 'ride' | 'htom' | 'mtom' | 'ftom';
export type CatalogueVoice = 'kick' | 'snare' | 'hat';

/** The Session Kit is every kit's fallback; the other five serve the random kit without a catalogue. */
export const BUILT_IN_KITS: readonly { id: BuiltInKitId; label: string }[] = [
  { id: 'session', label: 'Session Kit' },
  { id: 'dry', label: 'Dry Kit' },
  { id: 'jazz', label: 'Jazz Kit' },
  { id: 'funk', label: 'Funk Kit' },
  { id: 'rock', label: 'Rock Kit' },
  { id: 'indie', label: 'Indie Rock Kit' },
];

/** Embedded one-shots (16-bit mono, 44.1 kHz); the names carry fixed content tags. */
const BUILT_IN_FILES: Readonly<Record<BuiltInKitId, Partial<Record<FileStem, string>>>> = {
  session: {
    crash: 'crash-kFKdaQpN.wav',
    ftom: 'ftom-CssopAw0.wav',
    hat: 'hat-zrbPMS1Y.wav',
    htom: 'htom-DKcSYbeQ.wav',
    kick: 'kick-7QJLqPNU.wav',
    mtom: 'mtom-CEC6uBLL.wav',
    openhat: 'openhat-BEeYQJmP.wav',
    ride: 'ride-DAGzUVCY.wav',
    snare: 'snare-XLNZRdyd.wav',
  },
  dry: { hat: 'hat-DTduP_ZQ.wav', kick: 'kick-7Qd1nqad.wav', snare: 'snare-n78LVvYp.wav' },
  funk: { hat: 'hat-DVKFttGd.wav', kick: 'kick-B5lHs_y1.wav', snare: 'snare-HAuwIW3Q.wav' },
  indie: { hat: 'hat-B6UVBJS7.wav', kick: 'kick-BEMhoZXI.wav', snare: 'snare-DdKIqC6W.wav' },
  jazz: { hat: 'hat-BHqRO6rC.wav', kick: 'kick-ean3Oq0g.wav', snare: 'snare-CDPKsuTJ.wav' },
  rock: { hat: 'hat-DjEKkJJx.wav', kick: 'kick-qQ4TE5CK.wav', snare: 'snare-C0SXY7le.wav' },
};

/** The embedded file name of a (kit, stem) pair, or undefined when the kit has none. */
export function builtInFile(kit: BuiltInKitId, stem: FileStem): string | undefined {
  return BUILT_IN_FILES[kit][stem];
}

/** The address of a built-in one-shot, served beside the page's script like the demo loops. */
export function builtInUrl(kit: BuiltInKitId, stem: FileStem): string | undefined {
  const file = builtInFile(kit, stem);
  return file === undefined ? undefined : besideScript(file);
}

export const VOICE_STEMS: Readonly<Partial<Record<VoiceId, FileStem>>> = {
  low: 'kick',
  mid: 'snare',
  high: 'hat',
  open: 'openhat',
  crash: 'crash',
  ride: 'ride',
  htom: 'htom',
  mtom: 'mtom',
  ftom: 'ftom',
};

/** The Session Kit's sample for a voice, or undefined for a voice without a stem. */
export function sessionUrl(voice: VoiceId): string | undefined {
  const stem = VOICE_STEMS[voice];
  return stem === undefined ? undefined : builtInUrl('session', stem);
}

export const CATALOGUE_VOICES: Readonly<Partial<Record<VoiceId, CatalogueVoice>>> = {
  low: 'kick',
  mid: 'snare',
  high: 'hat',
};

/** The catalogue serves these three only, in this order. */
export const CATALOGUE_PADS: readonly ('low' | 'mid' | 'high')[] = ['low', 'mid', 'high'];

/** Where a voice without a sample of its own sounds; one step only, never chained. */
export const FALLBACK_VOICE: Readonly<Partial<Record<VoiceId, VoiceId>>> = {
  china: 'crash',
  bell: 'ride',
  pedal: 'high',
  tamb: 'high',
  cowbell: 'ride',
  clap: 'mid',
  sidestick: 'mid',
};

/** A kit's buffer for a voice, else its fallback voice's buffer (one step), else undefined. */
export function kitSample<B>(kit: Readonly<Partial<Record<VoiceId, B>>>, voice: VoiceId): B | undefined {
  const own = kit[voice];
  if (own !== undefined) return own;
  const fallback = FALLBACK_VOICE[voice];
  return fallback === undefined ? undefined : kit[fallback];
}

/**
 * The artist kits: packs of the catalogue, each with free kick, snare and hat entries. The
 * first is the default kit. Without a catalogue every one of them sounds as the Session Kit.
 */
export const ARTIST_KITS: readonly { slug: string; label: string }[] = [
  { slug: 'mae-okafor', label: 'Mae Okafor' },
  { slug: 'tomas-reyes', label: 'Tomas Reyes' },
  { slug: 'ilse-varga', label: 'Ilse Varga' },
  { slug: 'kofi-brandt', label: 'Kofi Brandt' },
  { slug: 'june-halloran', label: 'June Halloran' },
];

export const ARTIST_SLUGS: readonly string[] = ARTIST_KITS.map((k) => k.slug);
export const DEFAULT_KIT_ID = ARTIST_KITS[0].slug;
export const CUSTOM_KIT_ID = 'custom';

export const isArtistKit = (id: string): boolean => ARTIST_SLUGS.includes(id);
