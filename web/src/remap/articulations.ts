// The pieces of a drum kit, each played one way, that every remap map reads notes as.

export const REMAP_ARTICULATIONS = [
  { id: 'kick', label: 'Kick' },
  { id: 'snare', label: 'Snare' },
  { id: 'sidestick', label: 'Side stick' },
  { id: 'rimshot', label: 'Rimshot' },
  { id: 'clap', label: 'Clap' },
  { id: 'hatClosed', label: 'Hat closed' },
  { id: 'hatPedal', label: 'Hat pedal' },
  { id: 'hatOpen', label: 'Hat open' },
  { id: 'hatHalf', label: 'Hat half-open' },
  { id: 'crash1', label: 'Crash 1' },
  { id: 'crash2', label: 'Crash 2' },
  { id: 'cowbell', label: 'Cowbell' },
  { id: 'shaker', label: 'Shaker' },
  { id: 'ride', label: 'Ride' },
  { id: 'rideBell', label: 'Ride bell' },
  { id: 'rideEdge', label: 'Ride edge' },
  { id: 'china', label: 'China' },
  { id: 'splash', label: 'Splash' },
  { id: 'tomHi', label: 'High tom' },
  { id: 'tomHiMid', label: 'High-mid tom' },
  { id: 'tomLoMid', label: 'Low-mid tom' },
  { id: 'tomLo', label: 'Low tom' },
  { id: 'tomFloorHi', label: 'Floor tom' },
  { id: 'tomFloorLo', label: 'Low floor tom' },
  { id: 'tambourine', label: 'Tambourine' },
  { id: 'perc', label: 'Percussion' },
] as const;

export type Articulation = (typeof REMAP_ARTICULATIONS)[number]['id'];

const LABELS = new Map<string, string>(REMAP_ARTICULATIONS.map((a) => [a.id, a.label]));

export function articulationLabel(id: Articulation): string {
  return LABELS.get(id) ?? id;
}
