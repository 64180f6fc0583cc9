// The lower panel's five lenses: names, colours and the line that says what each shows.
import type { Lens } from './useExtract';

export interface LensInfo {
  id: Lens;
  label: string;
  color: string;
  description(stepsPerBar: number): string;
}

export const LENSES: readonly LensInfo[] = [
  {
    id: 'pocket',
    label: 'Pocket',
    color: 'var(--acc)',
    description: () => 'Each hit against the grid — drag a dot up to push it, down to lay it back.',
  },
  { id: 'vel', label: 'Velocity', color: '#e0873b', description: () => 'Dynamics per hit, 1–127 — drag a cap to set it.' },
  {
    id: 'dna',
    label: 'Groove DNA',
    color: '#4ca6a9',
    description: (steps) => 'Velocity heat folded into one bar of ' + steps + ' steps — click a step to mute it.',
  },
  {
    id: 'keys',
    label: 'Keys',
    color: '#9b6be0',
    description: () => 'Click a key or play your MIDI controller. Arm Rec and play along to record into the groove.',
  },
  {
    id: 'kit',
    label: 'Kit',
    color: '#3fc9b5',
    description: () => "Choose the kit's sounds and set each pad's level — the faders print into WAV exports; .mid stays as played.",
  },
];

export const lensInfo = (id: Lens): LensInfo => LENSES.find((l) => l.id === id) ?? LENSES[LENSES.length - 1];
