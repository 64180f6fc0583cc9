import { describe, expect, test } from 'vitest';
import { detectionEnvelopes } from '../../src/engine/detectionEnvelopes';
import { biquadFilter, frameEnvelope, onePoleLowPass } from '../../src/engine/frontEnd';
import { FS, kick, noise } from './synth';

function twice(x: Float32Array, kind: string, hz: number): Float32Array {
  return biquadFilter(biquadFilter(x, kind, hz, FS), kind, hz, FS);
}

function everyFourthRms(x: Float32Array): number {
  let sum = 0;
  let count = 0;
  for (let i = 0; i < x.length; i += 4) {
    sum += x[i] * x[i];
    count++;
  }
  return count > 0 ? Math.sqrt(sum / count) : 0;
}

/** Noise with a kick in it, cut to n samples. */
function signal(n: number): Float32Array {
  const rnd = noise(5);
  const k = kick();
  return Float32Array.from({ length: n }, (_, i) => 0.2 * rnd() + (i >= 100 && i - 100 < k.length ? k[i - 100] : 0));
}

describe('the envelopes taken in one walk over the signal', () => {
  // Around the frame and hop edges, and long enough for filter states to matter.
  test.each([0, 1, 255, 256, 300, 511, 512, 513, 767, 768, 1000, 44100 + 37])(
    'equal bit for bit the frame RMS of each band filtered on its own (%s samples)',
    (n) => {
      const x = signal(n);
      const low = onePoleLowPass(x, FS, 150);
      const lp4k = onePoleLowPass(x, FS, 4000);
      const mid = lp4k.map((v, i) => v - low[i]);
      const high = x.map((v, i) => v - lp4k[i]);
      const hat = twice(x, 'hp', 6000);
      const dark = twice(x, 'hp', 3500);
      const env = detectionEnvelopes(x, FS);
      expect(env.low).toEqual(frameEnvelope(low));
      expect(env.mid).toEqual(frameEnvelope(mid));
      expect(env.high).toEqual(frameEnvelope(high));
      expect(env.kick).toEqual(frameEnvelope(twice(x, 'lp', 120)));
      expect(env.hat).toEqual(frameEnvelope(hat));
      expect(env.darkHat).toEqual(frameEnvelope(dark));
      expect(env.hatLevel).toBe(everyFourthRms(hat));
      expect(env.darkHatLevel).toBe(everyFourthRms(dark));
    },
  );
});
