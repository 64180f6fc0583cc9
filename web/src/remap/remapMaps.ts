// The six drum samplers' key maps: every note is read as an articulation through the
// source map's decode table and written back through the target map's encode table.
import type { Articulation } from './articulations';

export type RemapMapId = 'gm' | 'ad2' | 'toontrack' | 'grooveagent' | 'bfd' | 'ssd';

export interface RemapMap {
  id: RemapMapId;
  label: string;
  /** "chart": tables of its own; "gm-aligned": plays the kit pieces where General MIDI puts them. */
  verified: 'chart' | 'gm-aligned';
  decode: ReadonlyMap<number, Articulation>;
  encode: ReadonlyMap<Articulation, number>;
}

type NoteLists = Partial<Record<Articulation, readonly number[]>>;

function range(from: number, to: number): number[] {
  return Array.from({ length: to - from + 1 }, (_, i) => from + i);
}

function decodeTable(lists: NoteLists): ReadonlyMap<number, Articulation> {
  const table = new Map<number, Articulation>();
  for (const [articulation, notes] of Object.entries(lists) as [Articulation, readonly number[]][]) {
    for (const note of notes) {
      if (table.has(note)) throw new Error(`note ${note} decodes twice`);
      table.set(note, articulation);
    }
  }
  return table;
}

function encodeTable(notes: Partial<Record<Articulation, number>>): ReadonlyMap<Articulation, number> {
  return new Map(Object.entries(notes) as [Articulation, number][]);
}

const GM_DECODE = decodeTable({
  kick: [35, 36],
  snare: [38, 40],
  sidestick: [37],
  clap: [39],
  hatClosed: [42],
  hatPedal: [44],
  hatOpen: [46],
  crash1: [49],
  crash2: [57],
  ride: [51],
  rideBell: [53],
  rideEdge: [59],
  china: [52],
  splash: [55],
  tomHi: [50],
  tomHiMid: [48],
  tomLoMid: [47],
  tomLo: [45],
  tomFloorHi: [43],
  tomFloorLo: [41],
  cowbell: [56],
  tambourine: [54],
  shaker: [69, 70, 82],
  perc: [58, ...range(60, 68), ...range(71, 81)],
});

const GM_ENCODE = encodeTable({
  kick: 36,
  snare: 38,
  sidestick: 37,
  rimshot: 38,
  clap: 39,
  hatClosed: 42,
  hatPedal: 44,
  hatOpen: 46,
  hatHalf: 46,
  crash1: 49,
  crash2: 57,
  ride: 51,
  rideBell: 53,
  rideEdge: 59,
  china: 52,
  splash: 55,
  tomHi: 50,
  tomHiMid: 48,
  tomLoMid: 47,
  tomLo: 45,
  tomFloorHi: 43,
  tomFloorLo: 41,
  cowbell: 56,
  tambourine: 54,
  shaker: 70,
});

const AD2_DECODE = decodeTable({
  kick: [36],
  snare: [38, 40, 43, 75],
  sidestick: [42, 44],
  rimshot: [37, 39, 41],
  hatClosed: [49, 50, 51, 52, 53],
  hatPedal: [48, 59],
  hatOpen: [56, 57, 58],
  hatHalf: [54, 55],
  crash1: [46, 77],
  crash2: [79, 91, 93],
  ride: [45, 60, 84],
  rideBell: [61, 85],
  rideEdge: [62, 86],
  china: [81],
  splash: [89],
  tomHi: [71, 72],
  tomHiMid: [69, 70],
  tomLoMid: [67, 68],
  tomFloorHi: [65, 66],
});

// The chart has fewer toms than there are tom articulations: the three lower ones share
// its floor tom's note.
const AD2_ENCODE = encodeTable({
  kick: 36,
  snare: 38,
  sidestick: 42,
  rimshot: 37,
  hatClosed: 49,
  hatPedal: 48,
  hatOpen: 56,
  hatHalf: 54,
  crash1: 77,
  crash2: 79,
  ride: 60,
  rideBell: 61,
  rideEdge: 62,
  china: 81,
  splash: 89,
  tomHi: 71,
  tomHiMid: 69,
  tomLoMid: 67,
  tomLo: 65,
  tomFloorHi: 65,
  tomFloorLo: 65,
});

const BFD_DECODE = decodeTable({
  kick: [24, 84],
  snare: [26, 27, 28, 86],
  sidestick: [25, 88],
  rimshot: [29],
  hatClosed: [30, 37, 58],
  hatPedal: [32],
  hatOpen: [34, 39, 51, 54, 56],
  hatHalf: [42, 44, 46, 49],
  crash1: [41, 52, 62, 72],
  crash2: [43, 48, 53, 59, 64, 69, 74, 79],
  ride: [60, 81],
  rideBell: [71],
  rideEdge: [50],
  china: [45, 55, 65, 76],
  splash: [47, 57, 67, 77],
  tomHi: [38, 70, 93],
  tomHiMid: [40, 73, 94],
  tomLoMid: [35, 66, 91],
  tomLo: [36, 68, 92],
  tomFloorHi: [31, 61, 89],
  tomFloorLo: [33, 63, 90],
  perc: [83, 95],
});

const BFD_ENCODE = encodeTable({
  kick: 24,
  snare: 26,
  sidestick: 25,
  rimshot: 29,
  hatClosed: 30,
  hatPedal: 32,
  hatOpen: 34,
  hatHalf: 46,
  crash1: 72,
  crash2: 74,
  ride: 60,
  rideBell: 71,
  rideEdge: 50,
  china: 76,
  splash: 77,
  tomHi: 38,
  tomHiMid: 40,
  tomLoMid: 35,
  tomLo: 36,
  tomFloorHi: 31,
  tomFloorLo: 33,
  perc: 83,
});

/** In the order of the screen's map choices. */
export const REMAP_MAPS: readonly RemapMap[] = [
  { id: 'gm', label: 'General MIDI', verified: 'chart', decode: GM_DECODE, encode: GM_ENCODE },
  { id: 'ad2', label: 'Addictive Drums 2 (XLN)', verified: 'chart', decode: AD2_DECODE, encode: AD2_ENCODE },
  { id: 'toontrack', label: 'Superior Drummer / EZdrummer (Toontrack)', verified: 'gm-aligned', decode: GM_DECODE, encode: GM_ENCODE },
  { id: 'grooveagent', label: 'Groove Agent (Cubase)', verified: 'gm-aligned', decode: GM_DECODE, encode: GM_ENCODE },
  { id: 'bfd', label: 'BFD 3', verified: 'chart', decode: BFD_DECODE, encode: BFD_ENCODE },
  { id: 'ssd', label: 'SSD5', verified: 'gm-aligned', decode: GM_DECODE, encode: GM_ENCODE },
];

export function findRemapMap(id: string): RemapMap | undefined {
  return REMAP_MAPS.find((m) => m.id === id);
}

/** The label up to its maker in brackets: "Addictive Drums 2". */
export function shortMapName(map: RemapMap): string {
  const cut = map.label.indexOf(' (');
  return cut < 0 ? map.label : map.label.slice(0, cut);
}

/** The target's note for a source note, or undefined when either map has no entry. */
export function mapNote(note: number, source: RemapMap, target: RemapMap): { note: number; articulation: Articulation } | undefined {
  const articulation = source.decode.get(note);
  if (articulation === undefined) return undefined;
  const to = target.encode.get(articulation);
  return to === undefined ? undefined : { note: to, articulation };
}
