import { describe, expect, test, vi } from 'vitest';
import { openAudioFile, type OpenAudioFileDeps } from '../../src/extract/openAudioFile';
import type { SampleClient } from '../../src/samples/sampleClient';

function deps(native: boolean, answer: Awaited<ReturnType<SampleClient['openAudioFile']>>, pickedName = 'Break 92.WAV') {
  const client: SampleClient = {
    pickSamples: vi.fn(),
    readSample: vi.fn(),
    openAudioFile: vi.fn(async (reading?: (name: string) => void) => {
      if (answer !== null) reading?.(pickedName);
      return answer;
    }),
  };
  const readEnded = vi.fn();
  const d = {
    native: () => native,
    client: () => client,
    browserChooser: vi.fn(),
    load: vi.fn(),
    reading: vi.fn(() => readEnded),
    warn: vi.fn(),
  } satisfies OpenAudioFileDeps;
  return { d, client, readEnded };
}

describe('opening an audio file', () => {
  test('in a plain browser the page’s own chooser opens and the native one is never asked', async () => {
    const { d, client } = deps(false, null);
    await openAudioFile(d);
    expect(d.browserChooser).toHaveBeenCalledTimes(1);
    expect(client.openAudioFile).not.toHaveBeenCalled();
  });

  test('in the editor the picked file’s bytes load under its name, extension kept', async () => {
    const { d, readEnded } = deps(true, { name: 'Break 92.WAV', bytes: new Uint8Array([1, 2, 3]) });
    await openAudioFile(d);
    // The workspace heard of the read as it began; the load takes over from it.
    expect(d.reading).toHaveBeenCalledWith('Break 92.WAV');
    expect(readEnded).not.toHaveBeenCalled();
    expect(d.browserChooser).not.toHaveBeenCalled();
    expect(d.load).toHaveBeenCalledTimes(1);
    const file = d.load.mock.calls[0][0] as File;
    expect(file.name).toBe('Break 92.WAV');
    expect(Array.from(new Uint8Array(await file.arrayBuffer()))).toEqual([1, 2, 3]);
  });

  test.each([
    ['a cancelled pick', null, 0, 0],
    ['a read that failed', { error: 'too large' }, 1, 1],
  ] as const)('%s loads nothing and leaves the workspace not busy', async (_, answer, warnings, readsEnded) => {
    const { d, readEnded } = deps(true, answer);
    await openAudioFile(d);
    expect(d.load).not.toHaveBeenCalled();
    expect(d.warn).toHaveBeenCalledTimes(warnings);
    expect(readEnded).toHaveBeenCalledTimes(readsEnded);
  });
});
