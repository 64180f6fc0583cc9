import { describe, expect, test } from 'vitest';
import { biquadFilter, blockLength, blockRms } from '../../src/engine/frontEnd';
import { ringEnvelopes } from '../../src/engine/ringEnvelopes';
import { tomBand } from '../../src/engine/tomPass';
import { crash, tom } from './kitSynth';
import { FS, noise } from './synth';

// The drums take longer to make than the walk under test, so each rate makes them once.
const drums = new Map<number, { t: Float32Array; c: Float32Array }>();

/** Noise with a tom and a crash in it after `silent` samples of silence, cut to n samples. */
function signal(n: number, fs: number, silent = 0): Float32Array {
  const rnd = noise(9);
  let made = drums.get(fs);
  if (!made) drums.set(fs, (made = { t: tom(110, fs), c: crash(fs) }));
  const { t, c } = made;
  return Float32Array.from({ length: n }, (_, j) => {
    const i = j - silent;
    return i < 0 ? 0 : 0.05 * rnd() + (i < t.length ? t[i] : 0) + (i >= 300 && i - 300 < c.length ? c[i - 300] : 0);
  });
}

describe('the ring envelopes taken in one walk over the signal', () => {
  // Around the block edges (221 samples at 44.1 kHz, 240 at 48 kHz), and long enough for filter states to matter.
  // Leading silence is skipped by the walk: it starts on a block edge, inside a block, or never.
  test.each([
    [0, FS, 0],
    [100, FS, 0],
    [220, FS, 0],
    [221, FS, 0],
    [222, FS, 0],
    [442, FS, 0],
    [FS + 5, FS, 0],
    [48000 + 239, 48000, 0],
    [FS, FS, 442],
    [FS, FS, 500],
    [1000, FS, 1000],
    [30000, FS, 20000],
  ])('equal bit for bit the block RMS of each band filtered on its own (%s samples at %s Hz, %s of them silence first)', (n, fs, silent) => {
    const x = signal(n, fs, silent);
    const len = blockLength(fs);
    const env = ringEnvelopes(x, fs, { open: true, tom: true });
    expect(env.ring).toEqual(blockRms(biquadFilter(x, 'hp', 3000, fs), len));
    expect(env.open).toEqual(blockRms(biquadFilter(biquadFilter(x, 'hp', 7000, fs), 'hp', 7000, fs), len));
    const whole = tomBand(x, fs);
    expect(env.tom!.env).toEqual(whole.env);
    expect(env.tom!.length).toBe(n);
    expect(env.tom!.samples(0, n)).toEqual(whole.samples(0, n));
    // Stretches of the band as the pitch measure reads them, starting before, on and after the
    // walk's kept states and inside the leading silence.
    for (let from = 0; from < n; from += 997) {
      expect(env.tom!.samples(from, from + 3528)).toEqual(whole.samples(from, from + 3528));
    }
    // Each case filters a second of audio five ways; a busy machine stretches that past the default.
  }, 30_000);

  test('bands that no pass will read are not taken', () => {
    const env = ringEnvelopes(signal(5000, FS), FS, { open: false, tom: false });
    expect(env.open).toBeNull();
    expect(env.tom).toBeNull();
    expect(env.ring).toHaveLength(Math.floor(5000 / blockLength(FS)));
  });
});
