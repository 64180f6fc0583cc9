import { describe, expect, test } from 'vitest';
import { readAddition, type AddedFile } from '../../src/ui/remap/readAddition';
import { MAX_FILE_BYTES, MAX_LIST_FILES } from '../../src/remap/remapLimits';

function file(bytes: number[] | 'unreadable', size?: number): AddedFile['file'] {
  return {
    size: size ?? (bytes === 'unreadable' ? 4 : bytes.length),
    arrayBuffer: () => (bytes === 'unreadable' ? Promise.reject(new DOMException('gone', 'NotReadableError')) : Promise.resolve(Uint8Array.from(bytes).buffer)),
  };
}

const EMPTY = { files: 0, bytes: 0 };

describe('adding files to the list', () => {
  test('only MIDI files are added; with none nothing happens', async () => {
    expect(await readAddition([{ path: 'loop.wav', file: file([1]) }, { path: 'notes.txt', file: file([2]) }], EMPTY)).toBeNull();
  });

  test('an unreadable file keeps its own row and the rest of the batch is read', async () => {
    const got = await readAddition(
      [
        { path: 'Pack/a.mid', file: file([1, 2]) },
        { path: 'Pack/loop.wav', file: file([3]) },
        { path: 'Pack/gone.MID', file: file('unreadable') },
        { path: 'Pack/lost.mid', file: null },
        { path: 'Pack/c.midi', file: file([4]) },
      ],
      EMPTY,
    );
    expect(got!.entries.map((e) => [e.path, e.bytes && Array.from(e.bytes), e.readError])).toEqual([
      ['Pack/a.mid', [1, 2], undefined],
      ['Pack/gone.MID', null, undefined],
      ['Pack/lost.mid', null, undefined],
      ['Pack/c.midi', [4], undefined],
    ]);
    expect(got!.notice).toBeNull();
  });

  test('a file over the size cap gets a row saying so and is never read', async () => {
    const huge = { size: MAX_FILE_BYTES + 1, arrayBuffer: () => Promise.reject(new Error('read')) };
    const got = await readAddition([{ path: 'huge.mid', file: huge }], EMPTY);
    expect(got!.entries).toEqual([{ path: 'huge.mid', bytes: null, readError: 'over 4 MB' }]);
  });

  test('past the list cap files are left out and the screen is told how many', async () => {
    const got = await readAddition(
      [1, 2, 3].map((n) => ({ path: `${n}.mid`, file: file([n]) })),
      { files: MAX_LIST_FILES - 1, bytes: 0 },
      true,
    );
    expect(got!.entries.map((e) => e.path)).toEqual(['1.mid']);
    expect(got!.notice).toBe('2 files left out: the list holds up to 5,000 files and 16 MB · stopped looking after 20,000 files in the drop');
  });
});
