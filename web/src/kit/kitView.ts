// What the console and the Kit lens show of the kit: its name, the pads of the export map
// and the three kit tiles.
import type { VoiceId } from '../engine/types';
import type { ExportMap } from '../engine/exportMaps';
import { noteFor } from '../engine/exportMaps';
import { LANE_LABELS, LANE_ORDER, laneColor, toneColor } from '../engine/voices';
import type { CustomPads } from '../shell/settings';
import { ARTIST_KITS, CATALOGUE_PADS, CATALOGUE_VOICES, CUSTOM_KIT_ID, FALLBACK_VOICE, isArtistKit } from './builtInKits';
import { freeEntryOf, type CatalogueEntry } from './catalogue';

export function kitName(kitId: string): string {
  if (kitId === CUSTOM_KIT_ID) return 'Custom kit';
  return ARTIST_KITS.find((k) => k.slug === kitId)?.label ?? 'Kit';
}

/** The catalogue of single hits as the kit knows it: null while it has not loaded. */
export type KnownCatalogue = readonly CatalogueEntry[] | null;

/**
 * Whether an artist kit's kick, snare or hat plays its pack's own sample. Once the catalogue
 * has loaded without one, the Session Kit's plays instead; while it loads, the pack's is assumed.
 */
export function playsPackSample(kitId: string, voice: 'low' | 'mid' | 'high', catalogue: KnownCatalogue): boolean {
  return catalogue === null || freeEntryOf(catalogue, kitId, CATALOGUE_VOICES[voice]!) !== undefined;
}

/** An artist kit that the loaded catalogue gives none of its pack's samples: it plays the Session Kit. */
export function playsSessionKit(kitId: string, catalogue: KnownCatalogue): boolean {
  return isArtistKit(kitId) && CATALOGUE_PADS.every((voice) => !playsPackSample(kitId, voice, catalogue));
}

/** Every artist kit plays the Session Kit. */
export function artistKitsPlaySessionKit(catalogue: KnownCatalogue): boolean {
  return ARTIST_KITS.every((k) => playsSessionKit(k.slug, catalogue));
}

/**
 * Why the catalogue gives the artist kits nothing. A build made without the content API's
 * address has no catalogue at all; one made with it could not reach it.
 */
export function noCatalogueReason(contentApiBase: string): string {
  return contentApiBase ? 'the Larder can’t be reached' : 'this build has no Larder catalogue';
}

/** The kit picker's entry for an artist kit. */
export function artistKitOption(kit: { slug: string; label: string }, catalogue: KnownCatalogue): string {
  return playsSessionKit(kit.slug, catalogue) ? kit.label + ' — Session Kit' : kit.label;
}

/**
 * The kit picker's tooltip. Until the catalogue has answered it cannot say what the artist
 * kits play, so it says it is looking rather than promise packs a build may not have.
 */
export function kitPickerTitle(catalogue: KnownCatalogue, contentApiBase: string): string {
  const lead = 'Drum kit for the MIDI audition — ';
  if (catalogue === null) return lead + 'looking for the Fennel Works packs…';
  if (!artistKitsPlaySessionKit(catalogue)) return lead + 'sampled from Fennel Works packs';
  return lead + noCatalogueReason(contentApiBase) + ', so the artist kits play the built-in Session Kit';
}

const SESSION_SAMPLE = 'Session Kit ';

/** What an artist kit's pad plays, by name: its pack's sample or the Session Kit's. */
function artistSampleName(kitId: string, voice: 'low' | 'mid' | 'high', word: string, catalogue: KnownCatalogue): string {
  return (playsPackSample(kitId, voice, catalogue) ? kitName(kitId) + ' ' : SESSION_SAMPLE) + word;
}

export interface PadLane {
  band: VoiceId;
  name: string;
  note: number;
  color: string;
  /** The lane name of the voice this one sounds with, when it has no sample of its own. */
  via: string | null;
  sample: string | null;
}

const ARTIST_SAMPLE_WORD: Readonly<Partial<Record<VoiceId, string>>> = { low: 'kick', mid: 'snare', high: 'hat' };

const laneName = (map: ExportMap, voice: VoiceId) => map.laneNames[voice] ?? LANE_LABELS[voice];

/** Every voice in lane order that the map has a note for (pass the General MIDI map while a WAV render is chosen). */
export function padLanes(map: ExportMap, kitId: string, pads: CustomPads, catalogue: KnownCatalogue): PadLane[] {
  const custom = kitId === CUSTOM_KIT_ID;
  const lanes: PadLane[] = [];
  for (const voice of LANE_ORDER) {
    const note = noteFor(map, voice);
    if (note === undefined) continue;
    const shot = custom ? pads[voice]?.shot : undefined;
    const fallback = FALLBACK_VOICE[voice];
    const word = ARTIST_SAMPLE_WORD[voice];
    lanes.push({
      band: voice,
      name: laneName(map, voice).replace(/^closed /i, ''),
      note,
      color: laneColor(voice),
      // A pad with a sound of its own plays it; the fallback voices have no built-in sample.
      via: fallback !== undefined && !shot ? laneName(map, fallback).toLowerCase() : null,
      sample: custom ? (shot?.label ?? null) : word !== undefined ? artistSampleName(kitId, voice as 'low' | 'mid' | 'high', word, catalogue) : null,
    });
  }
  return lanes;
}

export interface KitTile {
  /** "Kick", "Snare" or "Hat". */
  display: string;
  /** The word in "Play the …" and "Change the …". */
  word: string;
  voice: 'low' | 'mid' | 'high';
  color: string;
  title: string;
  sub: string;
}

const TILES: readonly { display: string; voice: 'low' | 'mid' | 'high'; tone: number }[] = [
  { display: 'Kick', voice: 'low', tone: 0.05 },
  { display: 'Snare', voice: 'mid', tone: 0.42 },
  { display: 'Hat', voice: 'high', tone: 0.95 },
];

const LABEL_SEPARATOR = ' \u2014 ';

export function kitTiles(kitId: string, pads: CustomPads, catalogue: KnownCatalogue): KitTile[] {
  const custom = kitId === CUSTOM_KIT_ID;
  return TILES.map((t) => {
    const word = t.display.toLowerCase();
    const base = { display: t.display, word, voice: t.voice, color: toneColor(t.tone) };
    if (!custom) {
      const own = playsPackSample(kitId, t.voice, catalogue);
      return { ...base, title: artistSampleName(kitId, t.voice, word, catalogue), sub: own ? 'Artist kit' : 'No catalogue here' };
    }
    const shot = pads[t.voice]?.shot;
    if (!shot) return { ...base, title: 'Session default', sub: 'Session kit' };
    const cut = shot.label.indexOf(LABEL_SEPARATOR);
    // A label without a pack part (a user's file name) names its folder instead.
    if (cut < 0) return { ...base, title: shot.label, sub: shot.pack ?? '' };
    return { ...base, title: shot.label.slice(0, cut), sub: shot.label.slice(cut + LABEL_SEPARATOR.length) };
  });
}
