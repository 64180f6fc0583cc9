// The bytes of an export: a MIDI file or groove file written from the final analysis, or a
// WAV render of the loop and the groove through the kit.
import type { AnalysisResult, AudioBufferLike } from '../engine/types';
import { currentExportMap } from '../engine/exportMaps';
import { writeGrooveFile } from '../formats/grooveFile';
import { writeMidiFile } from '../formats/midiFile';
import { writeWav } from '../formats/wav';
import { renderWav, type WavRenderInput } from '../audition/wavRender';
import type { WavRenderId } from '../shell/endpoints';
import { isWavChoice } from './exportChoice';

/**
 * The largest file the editor takes from the page, for the drag bar, a save or a download:
 * the same number as the native side's own limit.
 */
export const MAX_EXPORT_BYTES = 67_108_863;

export interface ExportFile {
  bytes: Uint8Array;
  type: 'audio/midi' | 'application/xml' | 'audio/wav';
}

/** The MIDI or groove file of the final analysis for a map id; none for a WAV render or without an analysis. */
export function grooveExportFile(final: AnalysisResult | null, choice: string, sourceName: string | null | undefined): ExportFile | null {
  if (isWavChoice(choice) || !final) return null;
  const title = sourceName ? sourceName : 'Groove';
  if (choice === 'agr') return { bytes: new TextEncoder().encode(writeGrooveFile(final, title)), type: 'application/xml' };
  return { bytes: writeMidiFile(final, currentExportMap(choice), title), type: 'audio/midi' };
}

const WAV_HEADER_BYTES = 44;

/** The size the render's 16-bit WAV file would have, known before any sample is computed. */
export function wavRenderBytes(id: WavRenderId, current: AudioBufferLike): number {
  // The MIDI layer is always stereo; the loop alone keeps its own channels.
  const channels = id === 'wav-loop' ? current.numberOfChannels : 2;
  return WAV_HEADER_BYTES + Math.max(0, current.length) * channels * 2;
}

export type WavRenderResult = { file: ExportFile } | { tooBig: true } | null;

/**
 * The WAV file of a render, `{ tooBig }` when it would pass the editor's limit (checked
 * before rendering, so an hour of audio costs nothing), or null when it cannot be made yet.
 */
export function wavExportFile(id: WavRenderId, input: WavRenderInput, maxBytes = MAX_EXPORT_BYTES): WavRenderResult {
  if (!input.current || input.current.length === 0) return null;
  if (wavRenderBytes(id, input.current) > maxBytes) return { tooBig: true };
  const audio = renderWav(id, input);
  return audio ? { file: { bytes: writeWav(audio), type: 'audio/wav' } } : null;
}
