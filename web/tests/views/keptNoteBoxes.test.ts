// The MIDI Out editor builds boxes again only for hits an edit touched, and its boxes are
// always those of a full build.
import { describe, expect, test } from 'vitest';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import type { Onset } from '../../src/engine/types';
import { applyEdits } from '../../src/extract/applyEdits';
import { EMPTY_EDITS, type EditMaps } from '../../src/extract/editMaps';
import { addNote, moveNote, removeNote, removeVoices, setVelocity } from '../../src/extract/noteOps';
import { keptNoteBoxes } from '../../src/views/keptNoteBoxes';
import { laneGeometry, noteBoxes, shownLanes, timeAxis } from '../../src/views/midiOut';
import { context, smallAnalysis } from '../extract/editFixture';

const a = smallAnalysis();
const ctx = context(a, { nextAddedId: 7 });
const map = (id: string) => EXPORT_MAPS.find((m) => m.id === id)!;

interface Step {
  name: string;
  edit(e: EditMaps, shown: readonly Onset[]): EditMaps;
  map?: string;
  fold?: boolean;
  zoom?: number;
  fit?: number;
}

const same = (e: EditMaps) => e;
// Run in order over one editor: each step starts from the hits and edits the one before left.
const STEPS: Step[] = [
  { name: 'the first drawing', edit: same },
  { name: 'a velocity drag on the snare and hat', edit: (e, s) => setVelocity(e, ctx, s[2], 40) },
  { name: 'the same drag a step further', edit: (e, s) => setVelocity(e, ctx, s[2], 41) },
  { name: 'another hit re-weighted', edit: (e, s) => setVelocity(e, ctx, s[0], 127) },
  { name: 'a hat moved later, past the snare', edit: (e, s) => moveNote(e, ctx, s[1], 0.6) },
  { name: 'the hat moved before the grid, so the time axis starts earlier', edit: (e, s) => moveNote(e, ctx, s[0], -0.05) },
  { name: 'one voice of the layered hit removed', edit: (e, s) => removeVoices(e, ctx, s.find((o) => o.voices.length > 1)!, ['high']) },
  { name: 'a note added on the mid lane', edit: (e) => addNote(e, ctx, 1.0, 'mid') },
  { name: 'a hit removed', edit: (e, s) => removeNote(e, ctx, s[s.length - 1]) },
  { name: 'nothing changed, under the zoom', edit: same, zoom: 2 },
  { name: 'the lanes folded to the voices in use', edit: same, fold: true, zoom: 2 },
  { name: 'a lower well: the lanes get another pitch', edit: same, fold: true, zoom: 2, fit: 60 },
  { name: 'a timing template: one lane', edit: (e, s) => setVelocity(e, ctx, s[1], 90), map: 'template' },
  { name: 'the full map again, and an edit on it', edit: (e, s) => setVelocity(e, ctx, s[0], 12) },
];

describe('kept note boxes', () => {
  test('over a run of edits and view changes, every drawing equals a full build', () => {
    const kept = keptNoteBoxes();
    let edits: EditMaps = EMPTY_EDITS;
    let shown = applyEdits(a, edits).onsets;
    for (const s of STEPS) {
      edits = s.edit(edits, shown);
      const next = applyEdits(a, edits);
      const lanes = shownLanes(map(s.map ?? 'gm'), 'full', s.fold ?? false, next.onsets);
      const g = laneGeometry(lanes.length, lanes[0].key === 'all', s.fit);
      const ax = timeAxis(next);
      const got = kept(next.onsets, lanes, g, ax, next.stepSec, s.zoom);
      expect(got, s.name).toEqual(noteBoxes(next.onsets, lanes, g, ax, next.stepSec, s.zoom));
      shown = next.onsets;
    }
  });

  test('a velocity drag builds the dragged hit\'s boxes alone; the other hits keep theirs', () => {
    const kept = keptNoteBoxes();
    const draw = (e: EditMaps) => {
      const next = applyEdits(a, e);
      const lanes = shownLanes(map('gm'), 'full', false, next.onsets);
      return kept(next.onsets, lanes, laneGeometry(lanes.length, false), timeAxis(next), next.stepSec);
    };
    const first = draw(EMPTY_EDITS);
    const dragged = applyEdits(a, EMPTY_EDITS).onsets[2];
    const after = draw(setVelocity(EMPTY_EDITS, ctx, dragged, 30));
    expect(after).toHaveLength(first.length);
    after.forEach((b, i) => {
      if (b.hit.srcIdx === 2) expect(b).not.toBe(first[i]);
      else expect(b).toBe(first[i]);
    });
    expect(after.filter((b) => b.hit.srcIdx === 2).map((b) => b.velocity)).toEqual([30, 30]);
  });
});
