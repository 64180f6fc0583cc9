// Cost of the page's work on a full 60-second stereo capture at 44.1 kHz: encoding it
// as base64 WAV for the bridge, and searching it for a loop.
import { wavToBase64 } from '../web/src/formats/wav';
import { findLoop } from '../web/src/engine/loopFinder';
import { makePcmBuffer } from '../web/src/engine/pcmBuffer';
import type { AudioBufferLike } from '../web/src/engine/types';

const FS = 44100;
const SECONDS = 60;
const BPM = 120;

// A plain drum pattern (decaying noise and sine bursts) so the loop finder has real hits.
function capture(): AudioBufferLike {
  const n = FS * SECONDS;
  const left = new Float32Array(n);
  const right = new Float32Array(n);
  const eighth = Math.round((FS * 30) / BPM);
  let seed = 1;
  const rnd = () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2147483648 - 1;
  };
  for (let e = 0, at = 0; at < n; e++, at += eighth) {
    const kick = e % 4 === 0;
    const snare = e % 4 === 2;
    const len = Math.min(n - at, Math.round(0.2 * FS));
    for (let i = 0; i < len; i++) {
      const t = i / FS;
      let v = 0.3 * rnd() * Math.exp(-t / 0.02);
      if (kick) v += 0.8 * Math.sin(2 * Math.PI * 60 * t) * Math.exp(-t / 0.1);
      if (snare) v += 0.5 * rnd() * Math.exp(-t / 0.06);
      left[at + i] += v;
      right[at + i] += 0.9 * v;
    }
  }
  return makePcmBuffer([left, right], FS)!;
}

function measure(name: string, runs: number, work: () => unknown, unit?: (ms: number) => string): void {
  work();
  const times: number[] = [];
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    work();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor((times.length - 1) / 2)];
  const extra = unit ? `  ${unit(median)}` : '';
  console.log(`${name.padEnd(36)} median ${median.toFixed(1).padStart(8)} ms  min ${times[0].toFixed(1).padStart(8)} ms  (${runs} runs)${extra}`);
}

const buffer = capture();
const text = wavToBase64(buffer);
const wavMb = (44 + buffer.length * 4) / 1e6;
console.log(`60 s stereo at 44.1 kHz: ${wavMb.toFixed(1)} MB of WAV, ${(text.length / 1e6).toFixed(1)} MB of base64 text`);
measure('wavToBase64', 10, () => wavToBase64(buffer), (ms) => `${(wavMb / (ms / 1000)).toFixed(0)} MB/s`);
measure('findLoop (8, 4, 2 bars)', 5, () => findLoop(buffer, BPM));
