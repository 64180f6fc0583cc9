import { describe, expect, test } from 'vitest';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { detectionInput, detectionInputOf } from '../../src/engine/detectOnsets';
import { detectionEnvelopes } from '../../src/engine/detectionEnvelopes';
import { biquadFilter, frameEnvelope, monoMix, onePoleLowPass } from '../../src/engine/frontEnd';
import { fitGridIn } from '../../src/engine/grid';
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

/** Noise with a kick in it after `silent` samples of silence, cut to n samples. */
function signal(n: number, silent = 0): Float32Array {
  const rnd = noise(5);
  const k = kick();
  const at = silent + 100;
  return Float32Array.from({ length: n }, (_, i) => (i < silent ? 0 : 0.2 * rnd() + (i >= at && i - at < k.length ? k[i - at] : 0)));
}

describe('the envelopes taken in one walk over the signal', () => {
  // Around the frame and hop edges, and long enough for filter states to matter.
  // Leading silence is skipped by the walk: it starts on a hop edge, inside a hop, or never.
  test.each([
    [0, 0],
    [1, 0],
    [255, 0],
    [256, 0],
    [300, 0],
    [511, 0],
    [512, 0],
    [513, 0],
    [767, 0],
    [768, 0],
    [1000, 0],
    [44100 + 37, 0],
    [44100, 1024],
    [44100, 1300],
    [2000, 2000],
    [2000, 1999],
    // The signal is read in stretches of 8192 samples: silence over several of them.
    [30000, 20000],
    [20000, 20000],
  ])(
    'equal bit for bit the frame RMS of each band filtered on its own (%s samples, %s of them silence first)',
    (n, silent) => {
      const x = signal(n, silent);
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

describe('a buffer mixed to mono as the analysis reads it', () => {
  // Channel counts take different mixing paths; the damaged samples are held or left out of the mix.
  test.each([1, 2, 3])('gives the analysis of its whole mono mix (%s channels)', (count) => {
    const channels = Array.from({ length: count }, (_, c) => signal(30000 + 37, 9000 + 300 * c).map((v) => v * (1 - 0.2 * c)));
    channels[0][12000] = NaN;
    channels[count - 1][15000] = 3e6;
    const buffer = makeAudioBuffer(channels, FS);
    const mixed = detectionInput(buffer);
    const whole = detectionInputOf(monoMix(buffer), FS);
    expect(mixed.envelopes).toEqual(whole.envelopes);
    for (const options of [{ kit: 'full' as const }, { kit: 'groove' as const, sensitivity: 0.9 }]) {
      expect(fitGridIn(mixed, 120, 4, options)).toEqual(fitGridIn(whole, 120, 4, options));
    }
  });
});
