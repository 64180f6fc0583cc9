import { describe, expect, test } from 'vitest';
import {
  isUserSample,
  mergePickedFolders,
  removeSampleFolder,
  sampleFoldersFrom,
  userSampleAddress,
  userSamplePath,
  userSamplesForVoice,
  type SampleFolder,
} from '../../src/samples/sampleFolders';
import { readSampleFolders, writeSampleFolders, type StorageLike } from '../../src/shell/settings';

const f = (path: string, name: string, rel = name + '.wav') => ({ path, name, rel });

const kits: SampleFolder = { path: '/m/kits', name: 'kits', files: [f('/m/kits/Kick.wav', 'Kick'), f('/m/kits/Snare.wav', 'Snare')] };
const more: SampleFolder = { path: '/m/more', name: 'more', files: [f('/m/more/BD 2.wav', 'BD 2'), f('/m/more/Tom A.wav', 'Tom A')] };

describe('sample folders from outside', () => {
  test('files and folders whose fields are not text are dropped; the rest keep their order', () => {
    const read = sampleFoldersFrom([
      { path: '/a', name: 'a', files: [f('/a/1.wav', '1'), { path: '/a/2.wav', name: 2, rel: '2.wav' }, 'x.wav', null, f('/a/3.wav', '3')] },
      { path: 5, name: 'b', files: [] },
      { path: '/c', name: 'c' },
      { path: '/d', name: 'd', files: [] },
      'folder',
    ]);
    expect(read).toEqual([
      { path: '/a', name: 'a', files: [f('/a/1.wav', '1'), f('/a/3.wav', '3')] },
      { path: '/d', name: 'd', files: [] },
    ]);
    expect(sampleFoldersFrom({ folders: [] })).toEqual([]);
  });

  test('stored folders come back as written, malformed entries and browser folders left out', () => {
    const data = new Map<string, string>();
    const store: StorageLike = { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
    expect(writeSampleFolders([kits, { path: 'mem:Added files', name: 'Added files', files: [f('mem:1/a.wav', 'a')] }], store)).toBe(true);
    expect(readSampleFolders(store)).toEqual([kits]);
    data.set('larder.thimblegroove.samplefolders', JSON.stringify([{ ...kits, files: [...kits.files, { path: null }] }, 'x']));
    expect(readSampleFolders(store)).toEqual([kits]);
  });

  test('a full storage is reported, not hidden', () => {
    const full: StorageLike = {
      getItem: () => null,
      setItem: () => {
        throw new DOMException('quota', 'QuotaExceededError');
      },
    };
    expect(writeSampleFolders([kits], full)).toBe(false);
  });
});

describe('merging picks and removing folders', () => {
  test('a new folder is appended; a known one gains only the files it lacks, after its own', () => {
    const picked: SampleFolder[] = [
      { path: '/m/kits', name: 'kits', files: [f('/m/kits/Snare.wav', 'Snare'), f('/m/kits/Clap.wav', 'Clap')] },
      more,
    ];
    const merged = mergePickedFolders([kits], picked);
    expect(merged.map((x) => x.path)).toEqual(['/m/kits', '/m/more']);
    expect(merged[0].files.map((x) => x.name)).toEqual(['Kick', 'Snare', 'Clap']);
    expect(kits.files).toHaveLength(2); // the list it was given is not changed
  });

  test('removing a folder keeps the others in order', () => {
    expect(removeSampleFolder([kits, more], '/m/kits')).toEqual([more]);
    expect(removeSampleFolder([kits, more], '/nowhere')).toEqual([kits, more]);
  });
});

describe('user samples for a voice', () => {
  test('shots come folder by folder, or from one folder when asked', () => {
    expect(userSamplesForVoice([kits, more], 'low')).toEqual([
      { url: 'user:/m/kits/Kick.wav', label: 'Kick', pack: 'kits' },
      { url: 'user:/m/more/BD 2.wav', label: 'BD 2', pack: 'more' },
    ]);
    expect(userSamplesForVoice([kits, more], 'low', '/m/more').map((s) => s.label)).toEqual(['BD 2']);
    // Grouping runs per folder: the only tom of "more" fills the first empty tom pad.
    expect(userSamplesForVoice([kits, more], 'htom').map((s) => s.label)).toEqual(['Tom A']);
    expect(userSamplesForVoice([kits, more], 'ride')).toEqual([]);
  });

  test('a user-sample address is "user:" and the path', () => {
    const address = userSampleAddress('/m/kits/Kick.wav');
    expect(address).toBe('user:/m/kits/Kick.wav');
    expect(isUserSample(address)).toBe(true);
    expect(userSamplePath(address)).toBe('/m/kits/Kick.wav');
    expect(isUserSample('kits/kick.wav')).toBe(false);
    expect(isUserSample(7)).toBe(false);
  });
});
