// The detection settings and the edits of the current buffer, with their undo history, as
// one record that every change goes through: a setting that discards edits does so in the
// same step as it changes, so one undo brings back the setting and the edits together.
import { clearDetectionEdits, EMPTY_EDITS, nextIdAfter, samePlain, type EditMaps } from './editMaps';
import { resetDetection, type DetectSettings } from './settings';
import { emptyHistory, historyAvailability, recordChange, redoStep, undoStep, type UndoHistory } from './undoHistory';

/** Kit mode is a stored preference, not an edit: undo leaves it alone. */
export type HistorySettings = Omit<DetectSettings, 'kit'>;

export interface Snapshot {
  settings: HistorySettings;
  edits: EditMaps;
}

export interface EditSession {
  settings: DetectSettings;
  edits: EditMaps;
  /** Only rises, so an undone note's id is never given to another note. */
  nextAddedId: number;
  history: UndoHistory<Snapshot>;
}

export function createEditSession(settings: DetectSettings): EditSession {
  return { settings, edits: EMPTY_EDITS, nextAddedId: 1, history: emptyHistory() };
}

function snapshotOf(s: Pick<EditSession, 'settings' | 'edits'>): Snapshot {
  const { kit: _kit, ...settings } = s.settings;
  return { settings, edits: s.edits };
}

const sameSnapshot = (a: Snapshot, b: Snapshot) => samePlain(a.settings, b.settings) && samePlain(a.edits, b.edits);

/** Takes settings and edits, recording the step when either changed. */
function commit(s: EditSession, settings: DetectSettings, edits: EditMaps, nowMs: number): EditSession {
  const before = snapshotOf(s);
  const after = snapshotOf({ settings, edits });
  if (sameSnapshot(before, after)) return settings === s.settings ? s : { ...s, settings };
  return {
    settings,
    edits,
    nextAddedId: nextIdAfter(edits.addedNotes, s.nextAddedId),
    history: recordChange(s.history, before, nowMs),
  };
}

/**
 * A new sensitivity gives a new set of hits, so the edits that name detected hits go (the
 * added notes stay); a new sensitivity or grid makes the muted steps meaningless.
 */
export function changeSettings(s: EditSession, next: DetectSettings, nowMs: number): EditSession {
  const newHits = next.sensitivity !== s.settings.sensitivity;
  const newSteps = newHits || next.gridDiv !== s.settings.gridDiv;
  let edits = newHits ? clearDetectionEdits(s.edits) : s.edits;
  if (newSteps && edits.muteSteps.length > 0) edits = { ...edits, muteSteps: [] };
  return commit(s, next, edits, nowMs);
}

/** Applies a note operation (see noteOps) given the edits and the id a new note would take. */
export function editNotes(s: EditSession, op: (edits: EditMaps, nextAddedId: number) => EditMaps, nowMs: number): EditSession {
  const edits = op(s.edits, s.nextAddedId);
  return edits === s.edits ? s : commit(s, s.settings, edits, nowMs);
}

/** The Reset button: detection back to its defaults (sensitivity, grid and kit mode stay) and every edit gone. */
export function resetEdits(s: EditSession, nowMs: number): EditSession {
  return commit(s, resetDetection(s.settings), EMPTY_EDITS, nowMs);
}

function restore(s: EditSession, step: { restore: Snapshot; history: UndoHistory<Snapshot> } | null): EditSession {
  if (!step) return s;
  return { ...s, settings: { ...step.restore.settings, kit: s.settings.kit }, edits: step.restore.edits, history: step.history };
}

export const undo = (s: EditSession): EditSession => restore(s, undoStep(s.history, snapshotOf(s)));
export const redo = (s: EditSession): EditSession => restore(s, redoStep(s.history, snapshotOf(s)));

/**
 * A new current buffer: its edits (restored ones, or none) and a fresh history. The next
 * added-note id follows the restored notes.
 */
export function newSource(s: EditSession, restored: EditMaps | null): EditSession {
  const edits = restored ?? EMPTY_EDITS;
  return { ...s, edits, nextAddedId: nextIdAfter(edits.addedNotes), history: emptyHistory() };
}

export const sessionAvailability = (s: EditSession) => historyAvailability(s.history);
