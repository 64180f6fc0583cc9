// Colours of the song overview: drum classes along the tone ramp, one colour per groove letter.
import { toneColor } from '../../engine/voices';
import type { VoiceClass } from '../../engine/barPattern';
import type { SongSegment } from '../../engine/songStructure';

export const CLASS_COLORS: Readonly<Record<VoiceClass, string>> = {
  kick: toneColor(0.05),
  tom: toneColor(0.22),
  snare: toneColor(0.42),
  hat: toneColor(0.95),
};

const GROOVE_PALETTE = ['#E0A43B', 'rgb(59,160,224)', 'rgb(111,178,59)', 'rgb(176,132,224)', 'rgb(224,120,168)', 'rgb(200,196,120)'] as const;
export const FILL_COLOR = 'rgb(224,83,59)';
export const OTHER_COLOR = 'rgba(150,142,130,0.45)';

/** A groove's colour from its letter; any other id (empty, lower case, a digit) still lands on the palette. */
export function grooveColor(id: string): string {
  const code = typeof id === 'string' && id.length > 0 ? id.charCodeAt(0) : 65;
  const n = GROOVE_PALETTE.length;
  return GROOVE_PALETTE[(((code - 65) % n) + n) % n];
}

export function segmentColor(seg: SongSegment): string {
  if (seg.kind === 'fill') return FILL_COLOR;
  if (seg.kind === 'groove') return grooveColor(seg.id);
  return OTHER_COLOR;
}
