// From a setting change to a fresh export state: the detection the new sensitivity gives, the
// chain's edits and feel, the export's bytes and their base64 text that the native drag bar
// is handed. For the 11.7-second demo loop and a 60-second source, as a General MIDI file and
// as the loop's own WAV render. The page does this on its one thread after a knob is let go.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeAudioBuffer } from '../web/src/engine/audioBuffer';
import type { AudioBufferLike } from '../web/src/engine/types';
import { createAnalysisChain } from '../web/src/extract/chain';
import { EMPTY_EDITS } from '../web/src/extract/editMaps';
import { grooveExportFile, wavExportFile } from '../web/src/extract/exportFile';
import { defaultDetectSettings, detectorOptions } from '../web/src/extract/settings';
import { bytesToBase64 } from '../web/src/formats/base64';
import { readWavBytes } from '../web/src/formats/wav';
import { MIX_DEFAULT } from '../web/src/shell/settings';
import { mix, rockBeat } from '../web/tests/engine/synth';

const RATE = 44100;
const RUNS = 9;
const SENSITIVITIES = [0.45, 0.55];

function sixtySeconds(bpm: number): AudioBufferLike {
  const sixteenth = Math.round((60 / bpm / 4) * RATE);
  const n = 60 * RATE;
  const eighths = rockBeat(Math.ceil(n / (16 * sixteenth)), 2 * sixteenth, 512);
  const left = mix(n, eighths.filter((p) => p.at < n), RATE);
  return makeAudioBuffer([left, left.map((v) => v * 0.9)], RATE);
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function measure(label: string, buffer: AudioBufferLike, tempo: number): void {
  const chain = createAnalysisChain();
  const times = { gm: [] as number[], wav: [] as number[] };
  for (let run = 0; run < RUNS; run++) {
    for (const choice of ['gm', 'wav-loop'] as const) {
      // Each run changes the sensitivity, so the detection is made anew as after a knob turn.
      const settings = { ...defaultDetectSettings(), sensitivity: SENSITIVITIES[(run * 2 + (choice === 'gm' ? 0 : 1)) % 2] };
      const t0 = performance.now();
      const out = chain({ buffer, tempo, gridDiv: settings.gridDiv, options: detectorOptions(settings), edits: EMPTY_EDITS, feelTiming: 100, feelDynamics: 100 });
      const file =
        choice === 'gm'
          ? grooveExportFile(out.final, 'gm', label)
          : (() => {
              const r = wavExportFile('wav-loop', { current: buffer, analysis: out.final, kit: {}, padLevels: {}, mix: { ...MIX_DEFAULT } });
              return r && 'file' in r ? r.file : null;
            })();
      const base64 = file ? bytesToBase64(file.bytes) : '';
      const ms = performance.now() - t0;
      if (!base64) throw new Error(`no ${choice} export for ${label}`);
      (choice === 'gm' ? times.gm : times.wav).push(ms);
    }
  }
  console.log(`${label.padEnd(28)} setting change -> exportState: MIDI (gm) median ${median(times.gm).toFixed(1)} ms, wav-loop median ${median(times.wav).toFixed(1)} ms (${RUNS} runs each)`);
}

const demo = readWavBytes(new Uint8Array(readFileSync(join(__dirname, '..', 'resources', 'embers-82-Em5vTc8N.wav'))));
if (!demo) throw new Error('the demo loop does not read');
measure('demo loop, 11.7 s', demo, 82);
measure('60-second source', sixtySeconds(120), 120);
