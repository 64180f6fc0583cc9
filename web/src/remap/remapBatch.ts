// The Remap screen's list as data: entries, their conversions, the summary and the one
// payload a download saves.
import type { Articulation } from './articulations';
import { remapMidi, type RemapReport, type RemapSettings } from './remapMidi';
import { singleFileName, zipEntryName, zipFileName } from './remapNames';
import { writeStoredZip } from './storedZip';

export interface RemapEntry {
  id: number;
  /** Folders joined by "/". */
  path: string;
  /** The file's bytes, or the reason they could not be had. */
  bytes: Uint8Array | null;
  readError?: string;
}

export type RemapResult = { bytes: Uint8Array; report: RemapReport } | { error: string };

export const COULD_NOT_READ = "couldn't read";

export function convertEntry(entry: RemapEntry, settings: RemapSettings): RemapResult {
  if (!entry.bytes) return { error: entry.readError ?? COULD_NOT_READ };
  try {
    return remapMidi(entry.bytes, settings);
  } catch (e) {
    const message = e instanceof Error ? e.message : '';
    return { error: message || COULD_NOT_READ };
  }
}

export interface RemapSummary {
  readable: number;
  unreadable: number;
  notesSeen: number;
  notesMapped: number;
  /** Files in list order, each file's notes ascending, each note once. */
  unmappedNotes: number[];
  pieces: Articulation[];
}

export function summarise(results: readonly RemapResult[]): RemapSummary {
  const s: RemapSummary = { readable: 0, unreadable: 0, notesSeen: 0, notesMapped: 0, unmappedNotes: [], pieces: [] };
  const notes = new Set<number>();
  const pieces = new Set<Articulation>();
  for (const r of results) {
    if ('error' in r) {
      s.unreadable++;
      continue;
    }
    s.readable++;
    s.notesSeen += r.report.notesSeen;
    s.notesMapped += r.report.notesMapped;
    for (const n of r.report.unmappedNotes) notes.add(n);
    for (const p of r.report.pieces) pieces.add(p);
  }
  s.unmappedNotes = [...notes];
  s.pieces = [...pieces];
  return s;
}

/** What one press of Download saves, or null with nothing readable. */
export function downloadPayload(
  entries: readonly RemapEntry[],
  results: readonly RemapResult[],
  settings: RemapSettings,
  now?: Date,
): { filename: string; bytes: Uint8Array } | null {
  const readable: { path: string; bytes: Uint8Array }[] = [];
  entries.forEach((e, i) => {
    const r = results[i];
    if (r && !('error' in r)) readable.push({ path: e.path, bytes: r.bytes });
  });
  if (readable.length === 0) return null;
  if (readable.length === 1) return { filename: singleFileName(readable[0].path, settings.target), bytes: readable[0].bytes };
  return {
    filename: zipFileName(readable[0].path, settings.target),
    bytes: writeStoredZip(
      readable.map((f) => ({ path: zipEntryName(f.path, settings.target), data: f.bytes })),
      now,
    ),
  };
}
