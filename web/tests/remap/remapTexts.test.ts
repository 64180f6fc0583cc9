import { describe, expect, test } from 'vitest';
import { downloadLabel, filesLine, notesLine, saveStatusText } from '../../src/ui/remap/remapTexts';
import type { RemapSummary } from '../../src/remap/remapBatch';

const summary = (over: Partial<RemapSummary>): RemapSummary => ({ readable: 1, unreadable: 0, notesSeen: 0, notesMapped: 0, unmappedNotes: [], pieces: [], ...over });

describe('the Remap screen texts', () => {
  test.each([
    [summary({ readable: 1 }), '1 file'],
    [summary({ readable: 3, unreadable: 2 }), '3 files · 2 unreadable'],
    [summary({ readable: 0, unreadable: 1 }), '0 files · 1 unreadable'],
  ])('files: %j', (s, want) => {
    expect(filesLine(s)).toBe(want);
  });

  test.each([
    [summary({ notesSeen: 16, notesMapped: 16 }), 'keep', '16 of 16 notes mapped'],
    [summary({ notesSeen: 16, notesMapped: 14, unmappedNotes: [39, 60] }), 'keep', "14 of 16 notes mapped · 2 note numbers couldn't be mapped (39, 60) — kept unchanged"],
    [summary({ notesSeen: 3, notesMapped: 2, unmappedNotes: [39] }), 'drop', "2 of 3 notes mapped · 1 note number couldn't be mapped (39) — left out"],
  ] as const)('notes: %j with %s', (s, unmapped, want) => {
    expect(notesLine(s, unmapped)).toBe(want);
  });

  test.each([
    [{ ok: true, filename: 'remap2.mid', path: '/home/ann/Downloads/remap2.mid' }, '✓ Saved to your Downloads folder › remap2.mid'],
    [{ ok: true, filename: 'a [AD2].mid', path: '/home/ann/Music/grooves/a [AD2].mid' }, '✓ Saved to grooves › a [AD2].mid'],
    [{ ok: true, filename: 'a [AD2].mid', path: 'C:\\Users\\ann\\Desktop\\a [AD2].mid' }, '✓ Saved to Desktop › a [AD2].mid'],
    [{ ok: true, filename: 'remap2.mid' }, '✓ Saved › remap2.mid'],
    [{ ok: false, filename: 'a [AD2].mid' }, "Couldn't save a [AD2].mid"],
    [{ ok: false, filename: 'Pack [AD2].zip', reason: 'over 64 MB' }, "Couldn't save Pack [AD2].zip (over 64 MB)"],
  ])('saved status %j', (s, want) => {
    expect(saveStatusText(s)).toBe(want);
  });

  test.each([
    [1, 'Download .mid'],
    [2, 'Download 2 as zip'],
  ])('%i readable files: %s', (n, want) => {
    expect(downloadLabel(n)).toBe(want);
  });
});
