import { describe, expect, test } from 'vitest';
import { MAX_FILE_BYTES, MAX_LIST_BYTES, MAX_LIST_FILES, planAddition } from '../../src/remap/remapLimits';

const files = (...sizes: (number | null)[]) => sizes.map((size, i) => ({ path: `${i}.mid`, size }));

describe('how much one addition takes in', () => {
  test('files fit while the list has room, in order; the rest are counted as left out', () => {
    expect(planAddition(MAX_LIST_FILES - 2, 0, files(10, 10, 10, 10))).toEqual({
      rows: [{ index: 0, read: true }, { index: 1, read: true }],
      leftOut: 2,
    });
  });

  test('a file over the per-file size gets a row but is not read, and adds no bytes', () => {
    expect(planAddition(0, MAX_LIST_BYTES - 10, files(MAX_FILE_BYTES + 1, 10, 11))).toEqual({
      rows: [{ index: 0, read: false }, { index: 1, read: true }],
      leftOut: 1,
    });
  });

  test('a file exactly at the per-file size is read', () => {
    expect(planAddition(0, 0, files(MAX_FILE_BYTES)).rows).toEqual([{ index: 0, read: true }]);
  });

  test('a file that could not be opened still gets its row', () => {
    expect(planAddition(0, 0, files(null, 5))).toEqual({ rows: [{ index: 0, read: true }, { index: 1, read: true }], leftOut: 0 });
  });

  test('a list already full takes nothing more', () => {
    expect(planAddition(MAX_LIST_FILES, 0, files(1))).toEqual({ rows: [], leftOut: 1 });
    expect(planAddition(0, MAX_LIST_BYTES, files(1, 0))).toEqual({ rows: [{ index: 1, read: true }], leftOut: 1 });
  });
});
