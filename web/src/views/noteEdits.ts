// The edits a view can ask for: the note operations with the edits and their context
// already bound, so a view names the hit and the change and nothing else.
import type { EditMaps } from '../extract/editMaps';
import type { EditContext } from '../extract/noteOps';
import type * as ops from '../extract/noteOps';

type Bound<F> = F extends (e: EditMaps, ctx: EditContext, ...rest: infer R) => EditMaps ? (...rest: R) => void : never;

export interface NoteEdits {
  cycleVoice: Bound<typeof ops.cycleVoice>;
  setVelocity: Bound<typeof ops.setVelocity>;
  nudgeNote: Bound<typeof ops.nudgeNote>;
  removeNote: Bound<typeof ops.removeNote>;
  moveNote: Bound<typeof ops.moveNote>;
  removeVoices: Bound<typeof ops.removeVoices>;
  addNote: Bound<typeof ops.addNote>;
}
