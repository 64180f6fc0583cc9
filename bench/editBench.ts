// Cost of one edit on a 60-second source: a velocity drag step through the edit session and
// the analysis chain (edits, mutes and feel; the detection stays cached), and the edit state
// the page hands to the host after it. The page does this on its one thread while the
// pointer moves, so it has to stay far under a 16 ms frame.
import { makeAudioBuffer } from '../web/src/engine/audioBuffer';
import { createAnalysisChain, type ChainInputs } from '../web/src/extract/chain';
import { createEditSession, editNotes, newSource, type EditSession } from '../web/src/extract/editSession';
import { editStateObject } from '../web/src/extract/editState';
import { cycleList, cycleVoice, setVelocity } from '../web/src/extract/noteOps';
import { defaultDetectSettings, detectorOptions } from '../web/src/extract/settings';
import { mix, rockBeat } from '../web/tests/engine/synth';

const RATE = 44100;
const BPM = 120;
const SECONDS = 60;
const STEPS = 2000;
const FRAME_MS = 16;

function sixtySeconds() {
  // Sixteenth-note hats over the rock beat's kicks and snares: a few hundred hits.
  const sixteenth = Math.round((60 / BPM / 4) * RATE);
  const n = SECONDS * RATE;
  const eighths = rockBeat(Math.ceil(n / (16 * sixteenth)), 2 * sixteenth, 512);
  const offs = eighths.filter((p) => p.drum === 'hat').map((p) => ({ drum: 'hat' as const, at: p.at + sixteenth }));
  const left = mix(n, [...eighths, ...offs].filter((p) => p.at < n), RATE);
  return makeAudioBuffer([left, left.map((v) => v * 0.9)], RATE);
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.floor(p * (sorted.length - 1))];
}

function main(): void {
  const settings = defaultDetectSettings();
  const buffer = sixtySeconds();
  const options = detectorOptions(settings);
  const chain = createAnalysisChain();
  let session: EditSession = newSource(createEditSession(settings), null);
  const inputs = (s: EditSession): ChainInputs => ({
    buffer,
    tempo: BPM,
    gridDiv: s.settings.gridDiv,
    options,
    edits: s.edits,
    feelTiming: 80,
    feelDynamics: 120,
  });
  const t0 = performance.now();
  const first = chain(inputs(session));
  const detectMs = performance.now() - t0;
  const analysis = first.analysis!;
  const cycle = cycleList(settings.kit, 'gm');

  // A session already carrying edits: every tenth hit pinned, two steps muted.
  let clock = 0;
  for (let i = 0; i < analysis.onsets.length; i += 10) {
    const o = chain(inputs(session)).muted!.onsets.find((h) => h.srcIdx === i)!;
    session = editNotes(session, (e, id) => cycleVoice(e, { analysis, cycle, nextAddedId: id }, o), (clock += 1000));
  }
  session = editNotes(session, (e) => ({ ...e, muteSteps: [3, 11] }), (clock += 1000));
  chain(inputs(session));

  const dragged = chain(inputs(session)).muted!.onsets[Math.floor(analysis.onsets.length / 2)];
  const stepTimes: number[] = [];
  const stateTimes: number[] = [];
  for (let k = 0; k < STEPS; k++) {
    const v = 1 + (k % 127);
    const a = performance.now();
    session = editNotes(session, (e, id) => setVelocity(e, { analysis, cycle, nextAddedId: id }, dragged, v), (clock += 16));
    const out = chain(inputs(session));
    const b = performance.now();
    JSON.stringify(editStateObject(
      { ...session.settings, mapId: 'gm', bpmOverride: BPM, feelTiming: 80, feelDynamics: 120 },
      session.edits,
      out.analysis,
    ));
    const c = performance.now();
    stepTimes.push(b - a);
    stateTimes.push(c - b);
  }
  stepTimes.sort((x, y) => x - y);
  stateTimes.sort((x, y) => x - y);
  const f = (ms: number) => ms.toFixed(3).padStart(7);
  console.log(`edit step on a ${SECONDS} s source: ${analysis.onsets.length} hits, detection once ${detectMs.toFixed(0)} ms`);
  const row = (label: string, t: number[]) =>
    console.log(`${label} ${f(t[0])}  ${f(percentile(t, 0.5))}  ${f(percentile(t, 0.99))}  ${f(t[STEPS - 1])}`);
  console.log(`                                min   median      p99      max  (ms, ${STEPS} steps, frame budget ${FRAME_MS} ms)`);
  row('velocity drag through chain', stepTimes);
  row('edit state JSON after it   ', stateTimes);
}

main();
