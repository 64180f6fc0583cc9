import { afterAll, describe, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 } from '../../src/remap/crc32';
import { dosDateTime, writeStoredZip, type ZipEntry } from '../../src/remap/storedZip';

const dir = mkdtempSync(join(tmpdir(), 'tg-zip-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

let serial = 0;
function unzip(zip: Uint8Array, ...args: string[]): string {
  const path = join(dir, `t${++serial}.zip`);
  writeFileSync(path, zip);
  return execFileSync('unzip', [...args, path], { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' } });
}

/** [length, date, time, name] per entry, as unzip lists them. */
function listing(zip: Uint8Array): string[][] {
  const lines = unzip(zip, '-l').split('\n');
  const start = lines.findIndex((l) => l.startsWith('---------')) + 1;
  const end = lines.findIndex((l, i) => i >= start && l.startsWith('---------'));
  return lines.slice(start, end).map((l) => {
    const m = /^\s*(\d+)\s+(\S+)\s+(\S+)\s+(.*)$/.exec(l)!;
    return [m[1], m[2], m[3], m[4]];
  });
}

const bytes = (text: string) => new TextEncoder().encode(text);
const entry = (path: string, text = path): ZipEntry => ({ path, data: bytes(text) });
const AT = new Date(2024, 2, 5, 13, 47, 31);

// unzip and Python start as processes, slow on a loaded machine.
describe('the stored ZIP archive', { timeout: 30_000 }, () => {
  test('CRC-32 gives the standard check value', () => {
    expect(crc32(bytes('123456789'))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array())).toBe(0);
  });

  test('unzip lists every entry with its folders, UTF-8 name, size and time, and finds no error', () => {
    const midi = Uint8Array.from({ length: 3000 }, (_, i) => (i * 7) & 0xff);
    const zip = writeStoredZip([{ path: 'Pack/Fills/a [AD2].mid', data: midi }, entry('Pack/c [AD2].mid', 'x'), entry('b [AD2].mid', '')], AT);
    expect(listing(zip)).toEqual([
      ['3000', '2024-03-05', '13:47', 'Pack/Fills/a [AD2].mid'],
      ['1', '2024-03-05', '13:47', 'Pack/c [AD2].mid'],
      ['0', '2024-03-05', '13:47', 'b [AD2].mid'],
    ]);
    expect(unzip(zip, '-t')).toContain('No errors detected');
    const out = join(dir, 'unpacked');
    unzip(zip, '-q', '-d', out);
    expect(readFileSync(join(out, 'Pack/Fills/a [AD2].mid'))).toEqual(Buffer.from(midi));
  });

  // Info-ZIP's unzip ignores the UTF-8 flag of entries made on MS-DOS, so an unpacker
  // that honours it reads the names back.
  test('names are stored in UTF-8 and read back as written', () => {
    const path = join(dir, 'names.zip');
    writeFileSync(path, writeStoredZip([entry('Füllung/ドラム [AD2].mid'), entry('ü.mid')], AT));
    const names = execFileSync('/usr/bin/python3', ['-c', 'import sys, zipfile, json; print(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))', path], { encoding: 'utf8' });
    expect(JSON.parse(names)).toEqual(['Füllung/ドラム [AD2].mid', 'ü.mid']);
  });

  test('an empty list is an archive with no entries', () => {
    expect(Array.from(writeStoredZip([], AT))).toEqual([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]);
  });

  test('every entry carries the UTF-8 flag, no compression and the one time of the archive', () => {
    const zip = writeStoredZip([entry('a'), entry('b')], AT);
    const view = new DataView(zip.buffer);
    // 13:47:31 is 13 × 2048 + 47 × 32 + 15; 5 March 2024 is 44 × 512 + 3 × 32 + 5.
    for (const at of [0, 32]) expect([view.getUint16(at + 6, true), view.getUint16(at + 8, true), view.getUint16(at + 10, true), view.getUint16(at + 12, true)]).toEqual([0x0800, 0, 28143, 22629]);
  });

  test.each([
    ['the same name twice', ['a.mid', 'a.mid', 'a.mid'], ['a.mid', 'a (2).mid', 'a (3).mid']],
    ['names that differ only in case', ['Pack/A.MID', 'pack/a.mid'], ['Pack/A.MID', 'pack/a (2).mid']],
    ['a numbered name already taken', ['b.mid', 'b (2).mid', 'b.mid'], ['b.mid', 'b (2).mid', 'b (3).mid']],
    ['a name without extension', ['Pack/Fills', 'Pack/Fills'], ['Pack/Fills', 'Pack/Fills (2)']],
  ])('%s gets a number', (_name, paths, want) => {
    expect(listing(writeStoredZip(paths.map((p) => entry(p)), AT)).map((r) => r[3])).toEqual(want);
  });

  test('empty, "." and ".." path parts are dropped, so nothing unpacks outside the folder', () => {
    const zip = writeStoredZip([entry('..\\..\\x.mid'), entry('../../up.mid'), entry('./Pack//b.mid'), entry('/abs.mid'), entry('..')], AT);
    expect(listing(zip).map((r) => r[3])).toEqual(['x.mid', 'up.mid', 'Pack/b.mid', 'abs.mid', 'untitled']);
    const out = join(dir, 'contained');
    unzip(zip, '-q', '-d', out);
    expect(readdirSync(out).sort()).toEqual(['Pack', 'abs.mid', 'untitled', 'up.mid', 'x.mid']);
  });

  test('65,535 entries fit; one more is refused', () => {
    const many = Array.from({ length: 0xffff }, (_, i) => ({ path: `${i}.mid`, data: new Uint8Array() }));
    const zip = writeStoredZip(many, AT);
    expect(new DataView(zip.buffer).getUint16(zip.length - 12, true)).toBe(0xffff);
    expect(() => writeStoredZip([...many, entry('one more')], AT)).toThrow('too many files');
  });

  test.each([
    ['a clock before 1980 gives the first DOS day', new Date(1975, 5, 1, 12, 0, 0), { time: 0, date: 33 }],
    ['a clock past 2107 gives the last DOS second', new Date(2120, 0, 1), { time: 23 * 2048 + 59 * 32 + 29, date: 127 * 512 + 12 * 32 + 31 }],
    ['an invalid clock gives the first DOS day', new Date(NaN), { time: 0, date: 33 }],
    ['odd seconds round down', new Date(1980, 0, 1, 0, 0, 59), { time: 29, date: 33 }],
  ])('%s', (_name, when, want) => {
    expect(dosDateTime(when)).toEqual(want);
  });

  test('unzip reads the clamped date of an archive made before 1980', () => {
    expect(listing(writeStoredZip([entry('a')], new Date(1970, 0, 1)))[0].slice(1, 3)).toEqual(['1980-01-01', '00:00']);
  });
});
