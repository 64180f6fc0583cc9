// What the console and the Kit lens show of the kit: its name, the pads of the export map
// and the three kit tiles.
import type { VoiceId } from '../engine/types';
import type { ExportMap } from '../engine/exportMaps';
import { noteFor } from '../engine/exportMaps';
import { LANE_LABELS, LANE_ORDER, laneColor, toneColor } from '../engine/voices';
import type { CustomPads } from '../shell/settings';
import { ARTIST_KITS, CUSTOM_KIT_ID, FALLBACK_VOICE } from './builtInKits';

export function kitName(kitId: string): string {
  if (kitId === CUSTOM_KIT_ID) return 'Custom kit';
  return ARTIST_KITS.find((k) => k.slug === kitId)?.label ?? 'Kit';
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
export function padLanes(map: ExportMap, kitId: string, pads: CustomPads): PadLane[] {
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
      sample: custom ? (shot?.label ?? null) : word !== undefined ? kitName(kitId) + ' ' + word : null,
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

export function kitTiles(kitId: string, pads: CustomPads): KitTile[] {
  const custom = kitId === CUSTOM_KIT_ID;
  return TILES.map((t) => {
    const word = t.display.toLowerCase();
    const base = { display: t.display, word, voice: t.voice, color: toneColor(t.tone) };
    if (!custom) return { ...base, title: kitName(kitId) + ' ' + word, sub: 'Artist kit' };
    const shot = pads[t.voice]?.shot;
    if (!shot) return { ...base, title: 'Session default', sub: 'Session kit' };
    const cut = shot.label.indexOf(LABEL_SEPARATOR);
    // A label without a pack part (a user's file name) names its folder instead.
    if (cut < 0) return { ...base, title: shot.label, sub: shot.pack ?? '' };
    return { ...base, title: shot.label.slice(0, cut), sub: shot.label.slice(cut + LABEL_SEPARATOR.length) };
  });
}
