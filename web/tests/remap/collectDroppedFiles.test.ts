import { describe, expect, test } from 'vitest';
import { collectDroppedFiles } from '../../src/ui/remap/collectDroppedFiles';

type Entry = FileSystemEntry;
const later = (fn: () => void) => setTimeout(fn, 0);

function fileEntry(name: string, readable = true): Entry {
  return {
    isFile: true,
    isDirectory: false,
    name,
    file: (ok: (f: File) => void, fail: (e: Error) => void) => later(() => (readable ? ok(new File([name], name)) : fail(new Error('gone')))),
  } as unknown as Entry;
}

/** A folder handing out its children `batch` at a time; from read number `failAt` on, reads fail. */
function folder(name: string, children: Entry[], batch = 2, failAt = Infinity): Entry {
  return {
    isFile: false,
    isDirectory: true,
    name,
    createReader: () => {
      let read = 0;
      return {
        readEntries: (ok: (e: Entry[]) => void, fail: (e: Error) => void) =>
          later(() => {
            if (read >= failAt) return fail(new Error('unreadable'));
            ok(children.slice(read * batch, ++read * batch));
          }),
      };
    },
  } as unknown as Entry;
}

const drop = (...entries: (Entry | null)[]) => ({
  files: [] as unknown as FileList,
  items: entries.map((e) => ({ kind: e ? 'file' : 'string', webkitGetAsEntry: () => e })),
});
const paths = async (p: ReturnType<typeof collectDroppedFiles>) => (await p).files.map((f) => [f.path, f.file ? f.file.name : null]);

describe('collecting a drop', () => {
  test('folders are walked a batch at a time and every path starts with the dropped folder', async () => {
    const pack = folder('Pack', [fileEntry('a.mid'), folder('Fills', [fileEntry('f1.mid'), fileEntry('f2.mid'), fileEntry('f3.mid')]), fileEntry('loop.wav'), fileEntry('z.mid')]);
    expect(await paths(collectDroppedFiles(drop(pack, fileEntry('b.mid'), null)))).toEqual([
      ['Pack/a.mid', 'a.mid'],
      ['Pack/Fills/f1.mid', 'f1.mid'],
      ['Pack/Fills/f2.mid', 'f2.mid'],
      ['Pack/Fills/f3.mid', 'f3.mid'],
      ['Pack/loop.wav', 'loop.wav'],
      ['Pack/z.mid', 'z.mid'],
      ['b.mid', 'b.mid'],
    ]);
  });

  test('a folder whose read fails ends there; the walk goes on with the next item', async () => {
    const broken = folder('Broken', [fileEntry('1.mid'), fileEntry('2.mid'), fileEntry('3.mid')], 2, 1);
    expect(await paths(collectDroppedFiles(drop(broken, fileEntry('after.mid'))))).toEqual([
      ['Broken/1.mid', '1.mid'],
      ['Broken/2.mid', '2.mid'],
      ['after.mid', 'after.mid'],
    ]);
  });

  test('a file the browser cannot open keeps its path without a file', async () => {
    expect(await paths(collectDroppedFiles(drop(folder('P', [fileEntry('x.mid', false), fileEntry('y.mid')]))))).toEqual([
      ['P/x.mid', null],
      ['P/y.mid', 'y.mid'],
    ]);
  });

  test('a file dropped on its own is taken as the drop lends it, also where its entry cannot open it; one inside a folder still is not', async () => {
    const lent = (entry: Entry) => ({ kind: 'file', webkitGetAsEntry: () => entry, getAsFile: () => new File(['lent'], entry.name) });
    const got = await collectDroppedFiles({ files: [] as unknown as FileList, items: [lent(fileEntry('loose.mid', false)), lent(folder('P', [fileEntry('x.mid', false)]))] });
    expect(got.files.map((f) => [f.path, f.file ? f.file.name : null])).toEqual([
      ['loose.mid', 'loose.mid'],
      ['P/x.mid', null],
    ]);
    expect(await got.files[0].file!.text()).toBe('lent');
  });

  test('the walk stops at its limit and says so', async () => {
    const big = folder('Big', Array.from({ length: 10 }, (_, i) => fileEntry(`${i}.mid`)), 3);
    const got = await collectDroppedFiles(drop(big), 4);
    expect(got.files.map((f) => f.path)).toEqual(['Big/0.mid', 'Big/1.mid', 'Big/2.mid', 'Big/3.mid']);
    expect(got.cut).toBe(true);
  });

  test('without file-system entries the dropped files are taken by name', async () => {
    const files = [new File(['1'], 'a.mid'), new File(['2'], 'b.wav')] as unknown as FileList;
    expect(await paths(collectDroppedFiles({ files, items: [] }))).toEqual([
      ['a.mid', 'a.mid'],
      ['b.wav', 'b.wav'],
    ]);
  });
});
