import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { foldersFromChosenFiles, type ChosenFile } from '../../src/samples/browserPick';
import { createSampleClient, READ_TIMEOUT_MS } from '../../src/samples/sampleClient';
import type { PickMode, SampleBridge } from '../../src/samples/sampleBridge';

function fakeBridge(present = true) {
  const sent: unknown[] = [];
  let picked: (p: unknown) => void = () => {};
  let data: (p: unknown) => void = () => {};
  let listens = 0;
  const bridge: SampleBridge = {
    available: () => present,
    pickSamples: (mode) => sent.push({ type: 'pickSamples', mode }),
    readSample: (id, path) => sent.push({ type: 'readSample', path, id }),
    listen(onPicked, onData) {
      listens++;
      picked = onPicked;
      data = onData;
    },
  };
  return { bridge, sent, picked: (p: unknown) => picked(p), data: (p: unknown) => data(p), listens: () => listens };
}

function chosen(name: string, size = 4, rel = ''): ChosenFile {
  return { name, size, webkitRelativePath: rel, arrayBuffer: async () => new Uint8Array(Math.min(size, 4)).fill(7).buffer };
}

const kickFolder = { path: '/m/kits', name: 'kits', files: [{ path: '/m/kits/Kick.WAV', name: 'Kick', rel: 'Kick.WAV' }] };

describe('picks through the bridge', () => {
  test('a pick is answered with the folders that hold files; listeners are registered once', async () => {
    const b = fakeBridge();
    const client = createSampleClient({ bridge: b.bridge, chooseInBrowser: vi.fn() });
    const pick = client.pickSamples('folder');
    expect(b.sent).toEqual([{ type: 'pickSamples', mode: 'folder' }]);
    b.picked({ folders: [kickFolder, { path: '/m/empty', name: 'empty', files: [] }] });
    await expect(pick).resolves.toEqual([kickFolder]);
    void client.readSample('/m/kits/Kick.WAV');
    expect(b.listens()).toBe(1);
  });

  test('a new pick supersedes the one still waiting, which resolves empty', async () => {
    const b = fakeBridge();
    const client = createSampleClient({ bridge: b.bridge, chooseInBrowser: vi.fn() });
    const first = client.pickSamples('files');
    const second = client.pickSamples('audio');
    await expect(first).resolves.toEqual([]);
    b.picked({ folders: [kickFolder] });
    await expect(second).resolves.toEqual([kickFolder]);
  });

  test.each([
    ['a cancel', { folders: [] }],
    ['an answer without folders', {}],
    ['an answer that is not an object', 'folders'],
  ])('%s resolves the pick with no folders', async (_, payload) => {
    const b = fakeBridge();
    const client = createSampleClient({ bridge: b.bridge, chooseInBrowser: vi.fn() });
    const pick = client.pickSamples('files');
    b.picked(payload);
    await expect(pick).resolves.toEqual([]);
  });

  test('an unknown mode asks for several files', () => {
    const b = fakeBridge();
    const client = createSampleClient({ bridge: b.bridge, chooseInBrowser: vi.fn() });
    void client.pickSamples('everything' as PickMode);
    expect(b.sent).toEqual([{ type: 'pickSamples', mode: 'files' }]);
  });
});

describe('reads through the bridge', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test.each([
    ['data', { base64: 'AAEC' }, { ok: true, bytes: new Uint8Array([0, 1, 2]) }],
    ['"too large"', { error: 'too large' }, { ok: false, error: 'too large' }],
    ['"not found"', { error: 'not found' }, { ok: false, error: 'not found' }],
    ['"unreadable"', { error: 'unreadable' }, { ok: false, error: 'unreadable' }],
    ['empty data and no error', { base64: '' }, { ok: false, error: 'unreadable' }],
    ['neither data nor error', {}, { ok: false, error: 'unreadable' }],
    ['text that is not base64', { base64: 'A*==' }, { ok: false, error: 'undecodable' }],
  ])('an answer with %s', async (_, answer, expected) => {
    const b = fakeBridge();
    const client = createSampleClient({ bridge: b.bridge, chooseInBrowser: vi.fn() });
    const read = client.readSample('/m/kits/Kick.WAV');
    expect(b.sent).toEqual([{ type: 'readSample', path: '/m/kits/Kick.WAV', id: 's1' }]);
    b.data({ id: 's1', ...answer });
    await expect(read).resolves.toEqual(expected);
  });

  test('overlapping reads are matched by id, whatever the order of the answers', async () => {
    const b = fakeBridge();
    const client = createSampleClient({ bridge: b.bridge, chooseInBrowser: vi.fn() });
    const one = client.readSample('/a.wav');
    const two = client.readSample('/b.wav');
    b.data({ id: 's2', base64: 'Ag==' });
    b.data({ id: 's9', base64: 'Bw==' }); // never asked: ignored
    b.data({ id: 's1', base64: 'AQ==' });
    await expect(one).resolves.toEqual({ ok: true, bytes: new Uint8Array([1]) });
    await expect(two).resolves.toEqual({ ok: true, bytes: new Uint8Array([2]) });
  });

  test('a read without an answer for 60 s times out, and a late answer is ignored', async () => {
    const b = fakeBridge();
    const client = createSampleClient({ bridge: b.bridge, chooseInBrowser: vi.fn() });
    let outcome: unknown = null;
    void client.readSample('/slow.wav').then((r) => (outcome = r));
    await vi.advanceTimersByTimeAsync(READ_TIMEOUT_MS - 1);
    expect(outcome).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toEqual({ ok: false, error: 'timed out' });
    expect(() => b.data({ id: 's1', base64: 'AQ==' })).not.toThrow();
    expect(outcome).toEqual({ ok: false, error: 'timed out' });
  });

  test('without the bridge a path cannot be read', async () => {
    const client = createSampleClient({ bridge: fakeBridge(false).bridge, chooseInBrowser: vi.fn() });
    await expect(client.readSample('/m/kits/Kick.WAV')).resolves.toEqual({ ok: false, error: 'unavailable' });
  });
});

describe('the browser fallback', () => {
  test('chosen files are grouped by their first folder, loose files under "Added files"; other kinds skipped', () => {
    let n = 0;
    const remembered: string[] = [];
    const folders = foldersFromChosenFiles(
      [chosen('a.WAV', 1, 'Drums/Kicks/a.WAV'), chosen('notes.txt', 1, 'Drums/notes.txt'), chosen('b.flac', 1, 'Perc/b.flac'), chosen('c.aif'), chosen('.ogg')],
      () => ++n,
      (id) => remembered.push(id),
    );
    expect(folders).toEqual([
      { path: 'mem:Drums', name: 'Drums', files: [{ path: 'mem:1/Drums/Kicks/a.WAV', name: 'a', rel: 'Drums/Kicks/a.WAV' }] },
      { path: 'mem:Perc', name: 'Perc', files: [{ path: 'mem:2/Perc/b.flac', name: 'b', rel: 'Perc/b.flac' }] },
      {
        path: 'mem:Added files',
        name: 'Added files',
        files: [
          { path: 'mem:3/c.aif', name: 'c', rel: 'c.aif' },
          { path: 'mem:4/.ogg', name: '.ogg', rel: '.ogg' },
        ],
      },
    ]);
    expect(remembered).toEqual(['mem:1/Drums/Kicks/a.WAV', 'mem:2/Perc/b.flac', 'mem:3/c.aif', 'mem:4/.ogg']);
  });

  test.each([
    ['at the size limit', 100, { ok: true, bytes: new Uint8Array(4).fill(7) }],
    ['one byte over', 101, { ok: false, error: 'too large' }],
  ])('a chosen file %s', async (_, size, expected) => {
    const client = createSampleClient({ bridge: fakeBridge(false).bridge, chooseInBrowser: async () => [chosen('k.wav', size)], maxBytes: 100 });
    const [folder] = await client.pickSamples('files');
    await expect(client.readSample(folder.files[0].path)).resolves.toEqual(expected);
  });

  test('a memory id that was never handed out is no longer available; a file that went away is unreadable', async () => {
    const gone: ChosenFile = { ...chosen('g.wav'), arrayBuffer: () => Promise.reject(new Error('NotReadableError')) };
    const client = createSampleClient({ bridge: fakeBridge(false).bridge, chooseInBrowser: async () => [gone] });
    await expect(client.readSample('mem:7/x.wav')).resolves.toEqual({ ok: false, error: 'no longer available' });
    const [folder] = await client.pickSamples('audio');
    await expect(client.readSample(folder.files[0].path)).resolves.toEqual({ ok: false, error: 'unreadable' });
  });

  test('the page limit is the 250 MiB that the native reader keeps', async () => {
    const big = chosen('big.wav', 262_144_001);
    const client = createSampleClient({ bridge: fakeBridge(false).bridge, chooseInBrowser: async () => [big, chosen('ok.wav', 262_144_000)] });
    const [folder] = await client.pickSamples('files');
    await expect(client.readSample(folder.files[0].path)).resolves.toEqual({ ok: false, error: 'too large' });
    await expect(client.readSample(folder.files[1].path)).resolves.toMatchObject({ ok: true });
  });
});

describe('opening an audio file', () => {
  test('the picked file is read and keeps its extension; a cancel gives nothing', async () => {
    const b = fakeBridge();
    const client = createSampleClient({ bridge: b.bridge, chooseInBrowser: vi.fn() });
    const opened = client.openAudioFile();
    b.picked({ folders: [{ path: '/m', name: 'm', files: [{ path: '/m/Loop 90.WAV', name: 'Loop 90', rel: 'Loop 90.WAV' }] }] });
    await vi.waitFor(() => expect(b.sent).toHaveLength(2));
    expect(b.sent[1]).toEqual({ type: 'readSample', path: '/m/Loop 90.WAV', id: 's1' });
    b.data({ id: 's1', base64: 'AQID' });
    await expect(opened).resolves.toEqual({ name: 'Loop 90.WAV', bytes: new Uint8Array([1, 2, 3]) });

    const cancelled = client.openAudioFile();
    b.picked({ folders: [] });
    await expect(cancelled).resolves.toBeNull();
  });
});
