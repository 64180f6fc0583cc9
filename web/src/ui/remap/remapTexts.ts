// The Remap screen's sentences, built from its summary.
import { MAX_LIST_FILES, MAX_WALK_FILES } from '../../remap/remapLimits';
import type { RemapSummary } from '../../remap/remapBatch';
import type { RemapSettings } from '../../remap/remapMidi';
import { savedPlace } from '../../shell/savedPlace';

const plural = (n: number, one: string, many: string) => n + (n === 1 ? one : many);

const thousands = (n: number) => String(n).replace(/\B(?=(\d{3})+$)/g, ',');

// A note stays unmapped when the source map doesn't know it or when the target has no
// key for its piece; both tooltips say so, since both cases follow the choice.
export const KEEP_TIP = "a note that can't be mapped — unknown to the source map, or a piece the target doesn't have — stays exactly as it was";
export const DROP_TIP = "a note that can't be mapped — unknown to the source map, or a piece the target doesn't have — is left out of the result";

export function filesLine(s: RemapSummary): string {
  return plural(s.readable, ' file', ' files') + (s.unreadable > 0 ? ' · ' + s.unreadable + ' unreadable' : '');
}

export function notesLine(s: RemapSummary, unmapped: RemapSettings['unmapped']): string {
  const head = s.notesMapped + ' of ' + s.notesSeen + ' notes mapped';
  const n = s.unmappedNotes.length;
  if (n === 0) return head;
  return (
    head +
    ' · ' +
    plural(n, ' note number', ' note numbers') +
    " couldn't be mapped (" +
    s.unmappedNotes.join(', ') +
    ') — ' +
    (unmapped === 'keep' ? 'kept unchanged' : 'left out')
  );
}

export function downloadLabel(readable: number): string {
  return readable > 1 ? 'Download ' + readable + ' as zip' : 'Download .mid';
}

export interface SaveStatus {
  ok: boolean;
  filename: string;
  /** Where the native side wrote it: the Downloads folder, or the place the user chose when there is none. */
  path?: string;
  /** Why the page itself could not save, when it knows. */
  reason?: string;
}

export function saveStatusText(s: SaveStatus): string {
  if (s.ok) {
    const place = savedPlace(s.path);
    if (place === null) return '✓ Saved › ' + s.filename;
    return '✓ Saved to ' + (place === 'Downloads' ? 'your Downloads folder' : place) + ' › ' + s.filename;
  }
  return "Couldn't save " + s.filename + (s.reason ? ' (' + s.reason + ')' : '');
}

export function leftOutText(leftOut: number, walkCut: boolean): string | null {
  const parts: string[] = [];
  if (leftOut > 0) parts.push(plural(leftOut, ' file', ' files') + ' left out: the list holds up to ' + thousands(MAX_LIST_FILES) + ' files and 16 MB');
  if (walkCut) parts.push('stopped looking after ' + thousands(MAX_WALK_FILES) + ' files in the drop');
  return parts.length ? parts.join(' · ') : null;
}
