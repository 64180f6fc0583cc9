import { describe, expect, test } from 'vitest';
import { idleStoppingLoop } from '../../src/ui/controls/frameLoop';

/** A frame clock run by hand: frames are asked for and run only when the test says. */
function fakeFrames() {
  let next = 1;
  const pending = new Map<number, () => void>();
  return {
    raf: (cb: () => void) => {
      pending.set(next, cb);
      return next++;
    },
    caf: (id: number) => void pending.delete(id),
    asked: () => pending.size,
    run(n: number) {
      for (let i = 0; i < n; i++) {
        const [id, cb] = pending.entries().next().value ?? [];
        if (!cb) return;
        pending.delete(id!);
        cb();
      }
    },
  };
}

describe('a frame loop that stops when idle', () => {
  test('it runs while its frames report movement, then four idle frames, then asks for no frame', () => {
    const f = fakeFrames();
    let moving = 3;
    let frames = 0;
    const loop = idleStoppingLoop(() => (frames++, moving-- > 0), 4, f.raf, f.caf);
    expect(f.asked()).toBe(0);
    loop.wake();
    f.run(100);
    expect(frames).toBe(3 + 4);
    expect(f.asked()).toBe(0);
  });

  test('a wake starts it again; a wake while it runs neither restarts its idle count nor doubles its frames', () => {
    const f = fakeFrames();
    let frames = 0;
    const loop = idleStoppingLoop(() => (frames++, false), 4, f.raf, f.caf);
    loop.wake();
    f.run(2);
    loop.wake();
    expect(f.asked()).toBe(1);
    f.run(100);
    expect(frames).toBe(4);
    loop.wake();
    f.run(100);
    expect(frames).toBe(8);
  });

  test('stop cancels the frame it asked for', () => {
    const f = fakeFrames();
    let frames = 0;
    const loop = idleStoppingLoop(() => (frames++, true), 4, f.raf, f.caf);
    loop.wake();
    f.run(5);
    loop.stop();
    expect(f.asked()).toBe(0);
    f.run(10);
    expect(frames).toBe(5);
  });
});
