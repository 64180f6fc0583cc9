import type { DetectedVoice, VoiceId } from './types';
import { ALL_VOICES, DETECTED_VOICES, EXTRA_VOICE_LABELS, EXTRA_VOICE_NOTES, LANE_LABELS } from './voices';

export interface ExportMap {
  id: string;
  label: string;
  /** A voice without an entry has no note here: its hits are not written. */
  notes: Readonly<Partial<Record<VoiceId, number>>>;
  laneNames: Readonly<Partial<Record<VoiceId, string>>>;
  hint: string;
}

type DetectedNotes = readonly [number, number, number, number, number, number, number, number, number];

// Notes in the order low, mid, high, open, crash, ride, htom, mtom, ftom.
function detectedNotes(list: DetectedNotes): Partial<Record<VoiceId, number>> {
  const notes: Partial<Record<VoiceId, number>> = {};
  DETECTED_VOICES.forEach((v, i) => (notes[v] = list[i]));
  return notes;
}

function detectedNames(name?: string): Partial<Record<VoiceId, string>> {
  const names: Partial<Record<VoiceId, string>> = {};
  DETECTED_VOICES.forEach((v: DetectedVoice) => (names[v] = name ?? LANE_LABELS[v]));
  return names;
}

const GM_CORE: DetectedNotes = [36, 38, 42, 46, 49, 51, 50, 47, 43];

// The General-MIDI-aligned samplers also carry the extra voices on their GM notes.
function gmFamily(id: string, label: string, hint: string): ExportMap {
  return {
    id,
    label,
    notes: { ...detectedNotes(GM_CORE), ...EXTRA_VOICE_NOTES },
    laneNames: { ...detectedNames(), ...EXTRA_VOICE_LABELS },
    hint,
  };
}

function detectedOnly(id: string, label: string, notes: DetectedNotes, hint: string, laneName?: string): ExportMap {
  return { id, label, notes: detectedNotes(notes), laneNames: detectedNames(laneName), hint };
}

const everyVoiceOn = (note: number): DetectedNotes => [note, note, note, note, note, note, note, note, note];

export const EXPORT_MAPS: readonly ExportMap[] = [
  gmFamily(
    'gm',
    'General MIDI',
    'GM channel 10 · kick 36 / snare 38 / closed hat 42 · open hat 46 / crash 49 · ride 51 / toms 50·47·43 · unquantized',
  ),
  gmFamily(
    'toontrack',
    'Superior / EZdrummer (Toontrack)',
    'channel 10 · Toontrack map (GM-compatible core) · kick 36 / snare center 38 / closed hat tip 42 · open hat 46 / crash 49 · ride 51 / toms 50·47·43',
  ),
  detectedOnly(
    'bfd',
    'BFD 3',
    [24, 26, 30, 34, 72, 60, 38, 35, 31],
    'channel 10 · BFD3 keymap · kick hit 24 / snare hit 26 / hat closed tip 30 (not GM!) · hat open tip 34 / crash 1 hit 72 · ride 1 bow 60 / high·mid·floor tom hit 38·35·31',
  ),
  gmFamily(
    'ssd',
    'SSD5',
    'channel 10 · SSD5 default map (GM-aligned core) · kick 36 / snare 38 / closed hat 42 · open hat 46 / crash 49 · ride 51 / toms 50·47·43',
  ),
  detectedOnly(
    'ad2',
    'Addictive Drums 2 (XLN)',
    [36, 38, 49, 56, 77, 60, 71, 69, 65],
    "channel 10 · AD2 keymap · kick 36 / snare open hit 38 / closed hat tip 49 (42 would be AD2's sidestick) · hat open C 56 / cymbal 1 hit 77 · ride 1 tip 60 / tom 1·2·4 open hit 71·69·65",
  ),
  gmFamily(
    'grooveagent',
    'Groove Agent (Cubase)',
    'channel 10 · Groove Agent SE/5 acoustic kits (GM-aligned pads) · kick C1 36 / snare D1 38 / closed hat F#1 42 · open hat A#1 46 / crash C#2 49 · ride 51 / toms 50·47·43',
  ),
  detectedOnly(
    'template',
    'Groove template (single note)',
    everyVoiceOn(37),
    'channel 10 · all hits on side stick 37 · pure timing+velocity template',
    'STICK',
  ),
  detectedOnly(
    'agr',
    'Ableton groove file (.agr)',
    everyVoiceOn(36),
    ".agr for Live's Groove Pool · timing + velocity, unquantized · drop it on any clip",
    'GROOVE',
  ),
];

export const DEFAULT_EXPORT_MAP_ID = 'gm';

export function findExportMap(id: string): ExportMap | undefined {
  return EXPORT_MAPS.find((m) => m.id === id);
}

/** The map an export choice stands for: a WAV render id or an unknown id means `gm`. */
export function currentExportMap(choice: string | null | undefined): ExportMap {
  return (typeof choice === 'string' && findExportMap(choice)) || EXPORT_MAPS[0];
}

/** Timing templates put every voice on one note; places that need distinct notes use `gm`. */
export function isTimingTemplate(map: ExportMap): boolean {
  return map.notes.low !== undefined && map.notes.low === map.notes.mid && map.notes.mid === map.notes.high;
}

/** The notes for previews, native voicing and MIDI input: the map's own unless it is a timing template. */
export function distinctNotes(map: ExportMap): Readonly<Partial<Record<VoiceId, number>>> {
  return isTimingTemplate(map) ? EXPORT_MAPS[0].notes : map.notes;
}

/** The note of a voice in a map, or undefined where the map has none. */
export function noteFor(map: ExportMap, voice: string): number | undefined {
  if (!Object.prototype.hasOwnProperty.call(map.notes, voice)) return undefined;
  const note = map.notes[voice as VoiceId];
  return typeof note === 'number' ? note : undefined;
}

/** The voices a map offers in full kit mode, in the order of all voices. */
export function mapVoices(map: ExportMap): VoiceId[] {
  return ALL_VOICES.filter((v) => noteFor(map, v) !== undefined);
}
