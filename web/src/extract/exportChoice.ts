// The export choice (a drum map, the groove file or a WAV render) and the names it gives the
// exported file and the controls that offer it.
import { EXPORT_MAPS, findExportMap } from '../engine/exportMaps';
import { WAV_RENDER_OPTIONS, type WavRenderId } from '../shell/endpoints';

export const DEFAULT_EXPORT_CHOICE = 'gm';

/** Every id the export box offers: the export maps, then the WAV renders. */
export const EXPORT_CHOICE_IDS: readonly string[] = [...EXPORT_MAPS.map((m) => m.id), ...WAV_RENDER_OPTIONS.map((o) => o.id)];

/** A stored, restored or chosen id as the export choice; anything unknown is "gm", so no writer meets it. */
export function exportChoiceOf(id: unknown): string {
  return typeof id === 'string' && EXPORT_CHOICE_IDS.includes(id) ? id : DEFAULT_EXPORT_CHOICE;
}

export const isWavChoice = (choice: string): choice is WavRenderId => WAV_RENDER_OPTIONS.some((o) => o.id === choice);

export function exportExtension(choice: string): 'wav' | 'agr' | 'mid' {
  if (isWavChoice(choice)) return 'wav';
  return choice === 'agr' ? 'agr' : 'mid';
}

/** The map's label, else the WAV render's, else the id itself. */
export function exportLabel(choice: string): string {
  return findExportMap(choice)?.label ?? WAV_RENDER_OPTIONS.find((o) => o.id === choice)?.label ?? choice;
}

/** What the file is called when the source has no usable name of its own. */
export const FALLBACK_BASE = 'groove';
/** Characters of the name's base: with the longest suffix the name stays far inside a file system's 255 bytes. */
export const MAX_BASE_CHARS = 100;

const WAV_SUFFIX: Readonly<Record<WavRenderId, string>> = {
  'wav-loop': '-loop',
  'wav-midi': '-midi-kit',
  'wav-both': '-loop-plus-midi',
};

/** The source name as a file name's base: ASCII letters, digits, "_" and "-", lower case, never empty. */
export function exportBase(sourceName: string | null | undefined): string {
  let base = sourceName ? sourceName : FALLBACK_BASE;
  const dot = base.lastIndexOf('.');
  if (dot >= 0 && dot < base.length - 1) base = base.slice(0, dot);
  base = base
    .replace(/[^A-Za-z0-9_-]+/g, '-')
    .replace(/-+/g, '-')
    .replace(/^-|-$/g, '')
    .toLowerCase();
  base = base.slice(0, MAX_BASE_CHARS).replace(/-$/, '');
  // A name made only of symbols or of letters outside ASCII would otherwise leave "-groove.mid".
  return base === '' ? FALLBACK_BASE : base;
}

export function exportFileName(sourceName: string | null | undefined, choice: string): string {
  const suffix = isWavChoice(choice) ? WAV_SUFFIX[choice] : '-groove' + (choice === 'gm' || choice === 'agr' ? '' : '-' + choice);
  return exportBase(sourceName) + suffix + '.' + exportExtension(choice);
}
