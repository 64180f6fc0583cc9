// Writes a ZIP archive whose entries are stored uncompressed, with UTF-8 names.
import { crc32 } from './crc32';

export interface ZipEntry {
  path: string;
  data: Uint8Array;
}

/** The classic end record counts entries in 16 bits. */
export const MAX_ZIP_ENTRIES = 0xffff;
export const TOO_MANY_ENTRIES = 'too many files for one archive';

const UTF8_NAMES = 0x0800;
const VERSION = 20;

// Unpackers join an entry's path onto the folder they unpack into; an empty, "." or
// ".." part would leave that folder or point nowhere.
function safePath(path: string): string {
  const parts = path
    .replace(/\\/g, '/')
    .split('/')
    .filter((p) => p !== '' && p !== '.' && p !== '..');
  return parts.length > 0 ? parts.join('/') : 'untitled';
}

// Names are compared without case, since most desktops unpack "A.mid" over "a.mid".
function uniquePaths(paths: readonly string[]): string[] {
  const taken = new Set<string>();
  return paths.map((path) => {
    let name = path;
    if (taken.has(name.toLowerCase())) {
      const slash = name.lastIndexOf('/');
      const dot = name.lastIndexOf('.');
      const cut = dot > slash + 1 ? dot : name.length;
      for (let n = 2; taken.has(name.toLowerCase()); n++) name = path.slice(0, cut) + ' (' + n + ')' + path.slice(cut);
    }
    taken.add(name.toLowerCase());
    return name;
  });
}

/** The DOS time and date of a moment, kept inside the years the format can hold. */
export function dosDateTime(when: Date): { time: number; date: number } {
  let d = when;
  if (Number.isNaN(d.getTime()) || d.getFullYear() < 1980) d = new Date(1980, 0, 1, 0, 0, 0);
  else if (d.getFullYear() > 2107) d = new Date(2107, 11, 31, 23, 59, 58);
  return {
    time: (d.getHours() * 2048 + d.getMinutes() * 32 + Math.floor(d.getSeconds() / 2)) & 0xffff,
    date: ((d.getFullYear() - 1980) * 512 + (d.getMonth() + 1) * 32 + d.getDate()) & 0xffff,
  };
}

/** Throws TOO_MANY_ENTRIES past 65,535 entries. */
export function writeStoredZip(entries: readonly ZipEntry[], now: Date = new Date()): Uint8Array {
  if (entries.length > MAX_ZIP_ENTRIES) throw new Error(TOO_MANY_ENTRIES);
  const { time, date } = dosDateTime(now);
  const encoder = new TextEncoder();
  const names = uniquePaths(entries.map((e) => safePath(e.path))).map((n) => encoder.encode(n));
  const crcs = entries.map((e) => crc32(e.data));

  let localSize = 0;
  let centralSize = 0;
  entries.forEach((e, i) => {
    localSize += 30 + names[i].length + e.data.length;
    centralSize += 46 + names[i].length;
  });
  const out = new Uint8Array(localSize + centralSize + 22);
  const view = new DataView(out.buffer);
  let pos = 0;
  const u16 = (n: number) => {
    view.setUint16(pos, n, true);
    pos += 2;
  };
  const u32 = (n: number) => {
    view.setUint32(pos, n >>> 0, true);
    pos += 4;
  };
  const put = (b: Uint8Array) => {
    out.set(b, pos);
    pos += b.length;
  };

  const offsets: number[] = [];
  entries.forEach((e, i) => {
    offsets.push(pos);
    u32(0x04034b50);
    u16(VERSION);
    u16(UTF8_NAMES);
    u16(0);
    u16(time);
    u16(date);
    u32(crcs[i]);
    u32(e.data.length);
    u32(e.data.length);
    u16(names[i].length);
    u16(0);
    put(names[i]);
    put(e.data);
  });
  entries.forEach((e, i) => {
    u32(0x02014b50);
    u16(VERSION);
    u16(VERSION);
    u16(UTF8_NAMES);
    u16(0);
    u16(time);
    u16(date);
    u32(crcs[i]);
    u32(e.data.length);
    u32(e.data.length);
    u16(names[i].length);
    u16(0);
    u16(0);
    u16(0);
    u16(0);
    u32(0);
    u32(offsets[i]);
    put(names[i]);
  });
  u32(0x06054b50);
  u16(0);
  u16(0);
  u16(entries.length);
  u16(entries.length);
  u32(centralSize);
  u32(localSize);
  u16(0);
  return out;
}
