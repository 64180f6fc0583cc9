import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { AudioBufferLike } from '../../src/engine/types';
import { createPreviewPlayer } from '../../src/kit/previewPlayer';

const sound = (seconds: number): AudioBufferLike => ({
  sampleRate: 8000,
  length: seconds * 8000,
  duration: seconds,
  numberOfChannels: 1,
  getChannelData: () => new Float32Array(seconds * 8000),
});

function setup(sounds: Record<string, AudioBufferLike | null>) {
  const marks: (string | null)[] = [];
  const shots: { base64: string; fromSec: number }[] = [];
  const waiting = new Map<string, () => void>();
  // Each load waits until the test lets it finish, so the order of answers is the test's.
  const load = (address: string) => new Promise<AudioBufferLike | null>((resolve) => waiting.set(address, () => resolve(sounds[address] ?? null)));
  const player = createPreviewPlayer(load, (m) => marks.push(m), () => ({ shot: (m) => shots.push(m) }));
  const answer = async (address: string) => {
    waiting.get(address)!();
    await Promise.resolve();
    await Promise.resolve();
  };
  return { player, marks, shots, answer };
}

describe('one preview at a time through the native output', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('a sound is sent once, marked, and unmarked after its length plus a little', async () => {
    const s = setup({ a: sound(0.5) });
    s.player.toggle('a');
    await s.answer('a');
    expect(s.shots).toHaveLength(1);
    expect(s.shots[0].fromSec).toBe(0);
    expect(s.marks).toEqual(['a']);
    vi.advanceTimersByTime(559);
    expect(s.marks).toEqual(['a']);
    vi.advanceTimersByTime(1);
    expect(s.marks).toEqual(['a', null]);
  });

  test('a long sound keeps its mark four seconds at most', async () => {
    const s = setup({ long: sound(10) });
    s.player.toggle('long');
    await s.answer('long');
    vi.advanceTimersByTime(4000);
    expect(s.marks).toEqual(['long', null]);
  });

  test('a second press on the marked sound ends its preview without sending it again', async () => {
    const s = setup({ a: sound(1) });
    s.player.toggle('a');
    await s.answer('a');
    s.player.toggle('a');
    expect(s.marks).toEqual(['a', null]);
    expect(s.shots).toHaveLength(1);
  });

  test('the newest preview wins when an older one loads later', async () => {
    const s = setup({ a: sound(1), b: sound(1) });
    s.player.toggle('a');
    s.player.toggle('b');
    await s.answer('b');
    await s.answer('a');
    expect(s.marks).toEqual(['b']);
    expect(s.shots).toHaveLength(1);
  });

  test('a sound that cannot be had gives up silently', async () => {
    const s = setup({ broken: null });
    s.player.toggle('broken');
    await s.answer('broken');
    expect(s.marks).toEqual([]);
    expect(s.shots).toEqual([]);
  });

  test('an assigned sound already sounding is not played again', async () => {
    const s = setup({ a: sound(1) });
    s.player.toggle('a');
    await s.answer('a');
    s.player.previewUnlessPlaying('a');
    expect(s.shots).toHaveLength(1);
    expect(s.marks).toEqual(['a']);
  });
});
