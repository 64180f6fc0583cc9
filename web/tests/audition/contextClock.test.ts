// The context's time between the steps of `currentTime`: read at any moment, it is within a
// millisecond or two of the true time once a few readings came soon after a step.
import { describe, expect, test } from 'vitest';
import { CONTEXT_LEAD_MOST_SEC, createContextClock } from '../../src/audition/contextClock';
import type { AudioContextLike } from '../../src/audition/audioGraph';

/** A context whose `currentTime` steps once per block of `blockMs`, starting `startSec` in at page time 0. */
function steppingContext(blockMs: number, startSec = 0) {
  const c = { currentTime: startSec } as { currentTime: number };
  let page = 0;
  const at = (ms: number) => {
    page = ms;
    c.currentTime = startSec + (Math.floor(ms / blockMs) * blockMs) / 1000;
  };
  return { c: c as unknown as AudioContextLike, at, page: () => page };
}

describe('the context\u2019s time between its steps', () => {
  test.each([
    { what: 'blocks of 10 ms (WebKitGTK)', blockMs: 10 },
    { what: 'blocks of 21.3 ms (Chromium without a sound card)', blockMs: 21.3 },
  ])('$what, read at irregular moments: within 2 ms of the true time', ({ blockMs }) => {
    const ctx = steppingContext(blockMs, 3);
    const read = createContextClock(ctx.page);
    let seed = 5;
    const worst: number[] = [];
    for (let ms = 0; ms < 1500; ms += 7 + (seed = (seed * 69069 + 1) % 1000) / 100) {
      ctx.at(ms);
      const error = read(ctx.c) - (3 + ms / 1000);
      if (ms > 300) worst.push(Math.abs(error));
    }
    expect(Math.max(...worst)).toBeLessThan(0.002);
  });

  test('a context that stands still (suspended) is read at most a block\u2019s worth ahead; one that moves on is read where it is', () => {
    let page = 0;
    const read = createContextClock(() => page);
    const c = { currentTime: 1 };
    expect(read(c as AudioContextLike)).toBe(1);
    page = 400;
    expect(read(c as AudioContextLike)).toBeCloseTo(1 + CONTEXT_LEAD_MOST_SEC, 12);
    c.currentTime = 1.4;
    expect(read(c as AudioContextLike)).toBeCloseTo(1.4, 12);
    // A step further than the page clock went (the clocks drifted apart) is never read behind.
    c.currentTime = 1.5;
    expect(read(c as AudioContextLike)).toBeCloseTo(1.5, 12);
  });

  test('a new context starts afresh', () => {
    let page = 1000;
    const read = createContextClock(() => page);
    read({ currentTime: 5 } as AudioContextLike);
    page = 1001;
    expect(read({ currentTime: 0.2 } as AudioContextLike)).toBe(0.2);
  });
});
