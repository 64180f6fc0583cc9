// The note edits of the current buffer, applied through the note operations. The views'
// edits live here until the workspace keeps them with the settings and their undo history.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { AnalysisResult, VoiceId } from '../../engine/types';
import { clearDetectionEdits, EMPTY_EDITS, nextIdAfter, type EditMaps } from '../../extract/editMaps';
import { addNote, cycleVoice, moveNote, nudgeNote, removeNote, removeVoices, setVelocity, type EditContext } from '../../extract/noteOps';
import type { NoteEdits } from '../../views/noteEdits';

/**
 * The edits feed the analysis chain, and the operations read the chain's unedited analysis:
 * the caller hands that over through `context` once the chain has run.
 */
export function useLocalNoteEdits() {
  const [edits, setEdits] = useState<EditMaps>(EMPTY_EDITS);
  const ctx = useRef<{ analysis: AnalysisResult | null; cycle: readonly VoiceId[] }>({ analysis: null, cycle: [] });
  const apply = useCallback((op: (e: EditMaps, c: EditContext) => EditMaps) => {
    setEdits((e) => op(e, { ...ctx.current, nextAddedId: nextIdAfter(e.addedNotes) }));
  }, []);
  const ops: NoteEdits = useMemo(
    () => ({
      cycleVoice: (o) => apply((e, c) => cycleVoice(e, c, o)),
      setVelocity: (o, v) => apply((e, c) => setVelocity(e, c, o, v)),
      nudgeNote: (o, ms) => apply((e, c) => nudgeNote(e, c, o, ms)),
      removeNote: (o) => apply((e, c) => removeNote(e, c, o)),
      moveNote: (o, t, voice, fromVoice) => apply((e, c) => moveNote(e, c, o, t, voice, fromVoice)),
      removeVoices: (o, voices) => apply((e, c) => removeVoices(e, c, o, voices)),
      addNote: (t, voice, velocity) => apply((e, c) => addNote(e, c, t, voice, velocity)),
    }),
    [apply],
  );
  const reset = useCallback(() => setEdits(EMPTY_EDITS), []);
  const clearDetection = useCallback(() => setEdits((e) => clearDetectionEdits(e)), []);
  return { edits, ops, reset, clearDetection, context: ctx };
}
