// Time and peak memory of a full groove analysis (detection, tempo-free grid fit and display peaks)
// on stereo 44.1 kHz drum loops of growing length. Each length runs in its own process so that the
// peak resident size belongs to that length alone.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { makeAudioBuffer } from '../../web/src/engine/audioBuffer';
import { fitGrid } from '../../web/src/engine/grid';
import type { KitMode } from '../../web/src/engine/types';
import { mix, rockBeat } from '../../web/tests/engine/synth';

const RATE = 44100;
const BPM = 120;
const LENGTHS = [10, 15, 30, 60];
const KITS: KitMode[] = ['groove', 'full'];
const RUNS = 5;

interface Measure {
  seconds: number;
  kit: KitMode;
  minMs: number;
  medianMs: number;
  hits: number;
  peakRssMb: number;
  addedRssMb: number;
}

function loop(seconds: number) {
  const eighth = Math.round((60 / BPM / 2) * RATE);
  const n = seconds * RATE;
  const bars = Math.ceil(n / (8 * eighth));
  const placed = rockBeat(bars, eighth, 512).filter((p) => p.at < n);
  const left = mix(n, placed, RATE);
  const right = left.map((v, i) => v * (0.8 + 0.2 * Math.sin(i / 5000)));
  return makeAudioBuffer([left, right], RATE);
}

function child(seconds: number, kit: KitMode): Measure {
  const buffer = loop(seconds);
  const before = process.resourceUsage().maxRSS / 1024;
  const times: number[] = [];
  let hits = 0;
  for (let r = 0; r < RUNS; r++) {
    const t = performance.now();
    hits = fitGrid(buffer, BPM, 4, { kit }).onsets.length;
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  const peak = process.resourceUsage().maxRSS / 1024;
  return {
    seconds,
    kit,
    minMs: times[0],
    medianMs: times[Math.floor((RUNS - 1) / 2)],
    hits,
    peakRssMb: peak,
    addedRssMb: peak - before,
  };
}

function main(): void {
  const at = process.argv.indexOf('--child');
  if (at >= 0) {
    const seconds = Number(process.argv[at + 1]);
    const kit = process.argv[at + 2] as KitMode;
    process.stdout.write(JSON.stringify(child(seconds, kit)));
    return;
  }
  const tsx = resolve(__dirname, '../../web/node_modules/.bin/tsx');
  console.log(`groove analysis (fitGrid with detection), stereo ${RATE} Hz, ${RUNS} runs each`);
  console.log('length  kit     min ms  median ms  ms per audio s  hits  peak RSS MB  RSS added MB');
  for (const kit of KITS) {
    for (const seconds of LENGTHS) {
      const out = execFileSync(tsx, [__filename, '--child', String(seconds), kit], { encoding: 'utf8' });
      const m = JSON.parse(out) as Measure;
      console.log(
        `${String(m.seconds).padStart(4)} s  ${m.kit.padEnd(6)} ${m.minMs.toFixed(1).padStart(7)}  ${m.medianMs
          .toFixed(1)
          .padStart(9)}  ${(m.minMs / m.seconds).toFixed(2).padStart(14)}  ${String(m.hits).padStart(4)}  ${m.peakRssMb
          .toFixed(1)
          .padStart(11)}  ${m.addedRssMb.toFixed(1).padStart(12)}`,
      );
    }
  }
}

main();
