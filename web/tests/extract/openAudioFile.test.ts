import { describe, expect, test, vi } from 'vitest';
import { openAudioFile, type OpenAudioFileDeps } from '../../src/extract/openAudioFile';
import type { SampleClient } from '../../src/samples/sampleClient';

function deps(native: boolean, answer: Awaited<ReturnType<SampleClient['openAudioFile']>>) {
  const client: SampleClient = {
    pickSamples: vi.fn(),
    readSample: vi.fn(),
    openAudioFile: vi.fn(async () => answer),
  };
  const d = {
    native: () => native,
    client: () => client,
    browserChooser: vi.fn(),
    load: vi.fn(),
    warn: vi.fn(),
  } satisfies OpenAudioFileDeps;
  return { d, client };
}

describe('opening an audio file', () => {
  test('in a plain browser the page’s own chooser opens and the native one is never asked', async () => {
    const { d, client } = deps(false, null);
    await openAudioFile(d);
    expect(d.browserChooser).toHaveBeenCalledTimes(1);
    expect(client.openAudioFile).not.toHaveBeenCalled();
  });

  test('in the editor the picked file’s bytes load under its name, extension kept', async () => {
    const { d } = deps(true, { name: 'Break 92.WAV', bytes: new Uint8Array([1, 2, 3]) });
    await openAudioFile(d);
    expect(d.browserChooser).not.toHaveBeenCalled();
    expect(d.load).toHaveBeenCalledTimes(1);
    const file = d.load.mock.calls[0][0] as File;
    expect(file.name).toBe('Break 92.WAV');
    expect(Array.from(new Uint8Array(await file.arrayBuffer()))).toEqual([1, 2, 3]);
  });

  test.each([
    ['a cancelled pick', null, 0],
    ['a read that failed', { error: 'too large' }, 1],
  ] as const)('%s loads nothing', async (_, answer, warnings) => {
    const { d } = deps(true, answer);
    await openAudioFile(d);
    expect(d.load).not.toHaveBeenCalled();
    expect(d.warn).toHaveBeenCalledTimes(warnings);
  });
});
