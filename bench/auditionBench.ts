// Cost of the page's audition work: the onset-aware stretch of an 8-second drum loop at the
// tempo factors an audition uses, the plain SoundTouch stretch beside it, and rendering a
// 60-second groove through the built-in Session Kit.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { renderMidi } from '../web/src/audition/renderMidi';
import { stretchOnsetAware } from '../web/src/audition/stretchOnsetAware';
import { stretchTempo } from '../web/src/audition/stretchTempo';
import { makeAudioBuffer } from '../web/src/engine/audioBuffer';
import type { AudioBufferLike, Onset, VoiceId } from '../web/src/engine/types';
import { readWavBytes } from '../web/src/formats/wav';
import type { KitBuffers } from '../web/src/kit/resolveKit';
import { mix, rockBeat } from '../web/tests/engine/synth';

const RATE = 44100;
const BPM = 120;

function measure(name: string, runs: number, work: () => unknown, audioSeconds: number): void {
  work();
  const times: number[] = [];
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    work();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor((times.length - 1) / 2)];
  const speed = audioSeconds / (median / 1000);
  console.log(`${name.padEnd(40)} median ${median.toFixed(1).padStart(8)} ms  min ${times[0].toFixed(1).padStart(8)} ms  (${runs} runs)  ${speed.toFixed(0)}x real time`);
}

// Eight seconds: four bars of a rock beat with eighth-note hats, stereo.
function loop(seconds: number): AudioBufferLike {
  const eighth = Math.round((60 / BPM / 2) * RATE);
  const n = seconds * RATE;
  const mono = mix(n, rockBeat(Math.ceil(n / (8 * eighth)), eighth), RATE);
  return makeAudioBuffer([mono, mono.map((v) => 0.85 * v)], RATE);
}

// A groove of sixteenth hats, kick and snare with a crash every four bars and open hats on the offbeats.
function groove(seconds: number): { onsets: Pick<Onset, 'time' | 'velocity' | 'band' | 'voices' | 'vels'>[] } {
  const onsets: Pick<Onset, 'time' | 'velocity' | 'band' | 'voices' | 'vels'>[] = [];
  const step = 60 / BPM / 4;
  for (let i = 0; i * step < seconds; i++) {
    const voices: VoiceId[] = [i % 8 === 6 ? 'open' : 'high'];
    if (i % 8 === 0) voices.push('low');
    if (i % 8 === 4) voices.push('mid');
    if (i % 64 === 0) voices.push('crash');
    if (i % 16 === 15) voices.push('sidestick');
    onsets.push({ time: i * step + 0.003 * Math.sin(i), velocity: 70 + (i % 4) * 15, band: voices[0], voices, vels: {} });
  }
  return { onsets };
}

function sessionKit(): KitBuffers {
  const files: Partial<Record<VoiceId, string>> = {
    low: 'kick-7QJLqPNU.wav',
    mid: 'snare-XLNZRdyd.wav',
    high: 'hat-zrbPMS1Y.wav',
    open: 'openhat-BEeYQJmP.wav',
    crash: 'crash-kFKdaQpN.wav',
  };
  const kit: KitBuffers = {};
  for (const [voice, file] of Object.entries(files)) {
    const buffer = readWavBytes(new Uint8Array(readFileSync(resolve(import.meta.dirname, '../resources', file))));
    if (buffer) kit[voice as VoiceId] = buffer;
  }
  return kit;
}

const eight = loop(8);
for (const factor of [0.5, 0.8, 1.25, 2]) {
  measure(`stretchOnsetAware 8 s stereo x${factor}`, 7, () => stretchOnsetAware(eight, factor), 8);
}
measure('stretchTempo (SoundTouch) 8 s stereo x0.5', 5, () => stretchTempo(eight, 0.5), 8);

const sixty = makeAudioBuffer([new Float32Array(60 * RATE), new Float32Array(60 * RATE)], RATE);
const hits = groove(60);
const kit = sessionKit();
console.log(`groove: ${hits.onsets.length} hits over 60 s, Session Kit voices ${Object.keys(kit).join(', ')}`);
measure('renderMidi 60 s groove', 7, () => renderMidi(hits, sixty, kit, { mid: -3 }, 1), 60);
