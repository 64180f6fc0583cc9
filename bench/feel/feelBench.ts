// How truly the groove engine reads the feel of loops whose truth is known: hit times against
// the samples where the hits start, tightness and tempo of machine-tight loops, per-hit
// deviations of humanised loops, swing, and the note-ons of the exported MIDI file.
// Usage: tsx bench/feel/feelBench.ts [--engine DIR]... [--quick] [--detail] [--hits]   (or bench/feel/run.sh)
// Each --engine is a checkout of this project (default: the one this file is in); with two,
// the figures stand side by side, the first as "before". --detail prints a line per loop;
// --hits, for each machine-tight straight loop that reads looser than 0.5 ms, its hits that
// stand more than 0.5 ms off their true start.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { loadKits, type Kit } from './kits';
import { renderLoop, straightGrooves, type Feel, type Loop, type LoopPlan } from './loops';
import { readWavMono } from '../wavReader';
import { makeAudioBuffer } from '../../web/src/engine/audioBuffer';
import { FRAME_SIZE } from '../../web/src/engine/frontEnd';
import { writeWav } from '../../web/src/formats/wav';

interface Engine {
  dir: string;
  fitGrid: (b: unknown, bpm: number, div: number, o: unknown) => Analysis;
  estimateTempo: (b: unknown) => number | undefined;
  writeMidiFile: (a: Analysis, map: unknown, name: string) => Uint8Array;
  gm: unknown;
  makeAudioBuffer: (ch: Float32Array[], rate: number) => unknown;
}

interface Analysis {
  onsets: { time: number; frameTime?: number; devMs: number; gridIndex: number; voices: string[] }[];
  gridPhase: number;
  bpm: number;
  swingPct: number;
  tightnessMs: number;
}

async function loadEngine(dir: string): Promise<Engine> {
  const src = resolve(dir, 'web/src');
  const grid = await import(join(src, 'engine/grid.ts'));
  const tempo = await import(join(src, 'engine/tempo.ts'));
  const maps = await import(join(src, 'engine/exportMaps.ts'));
  const midi = await import(join(src, 'formats/midiFile.ts'));
  const buffers = await import(join(src, 'engine/audioBuffer.ts'));
  return {
    dir,
    fitGrid: grid.fitGrid,
    estimateTempo: tempo.estimateTempo,
    writeMidiFile: midi.writeMidiFile,
    gm: maps.findExportMap('gm'),
    makeAudioBuffer: buffers.makeAudioBuffer,
  };
}

const DETAIL = process.argv.includes('--detail');
const HITS = process.argv.includes('--hits');
const TEMPOS = [93, 97.3, 120, 137.5, 171];
const RATES = [44100, 48000];
/** Detected hits further than this from every true hit are extra hits, not placement errors. */
const MATCH_SEC = 0.025;

interface Case {
  plan: LoopPlan;
  loop: Loop;
  wet: boolean;
  samples: Float32Array;
}

function* loopPlans(kits: Kit[], rate: number, quick: boolean): Generator<Omit<LoopPlan, 'seed'> & { wet: boolean }> {
  const feels: [Feel, number][] = [
    ['straight 8ths', 50],
    ['straight 16ths', 50],
    ['swung 8ths', 60],
    ['swung 8ths', 66.7],
    ['swung 16ths', 60],
    ['swung 16ths', 66.7],
    ['shuffle, ghosts', 66.7],
    ['shuffle, some ghosts', 66.7],
    ...SWUNG_GROOVES.map(([feel, swing]): [Feel, number] => [feel, swing]),
    ...straightGrooves.map((feel): [Feel, number] => [feel, 50]),
  ];
  for (const kit of kits) {
    for (const [t, bpm] of TEMPOS.entries()) {
      if (quick && t % 2 === 1) continue;
      for (const [feel, swing] of feels) {
        for (const human of [false, true]) {
          // Reverb and noise on every other tempo's humanised loops.
          const wet = human && t % 2 === 0;
          yield { kit, rate, bpm, feel, swing, human, fill: false, wet };
        }
      }
      for (const [feel, swing] of [feels[1], feels[4]]) {
        for (const human of [false, true]) yield { kit, rate, bpm, feel, swing, human, fill: true, wet: false };
      }
    }
  }
}

/** A little room and hiss: sox's reverb on the loop, then white noise 54 dB below full scale. */
function wetten(x: Float32Array, rate: number, dir: string, seed: number): Float32Array {
  const dry = join(dir, 'dry.wav');
  const wet = join(dir, 'wet.wav');
  writeFileSync(dry, writeWav(makeAudioBuffer([x], rate)));
  const r = spawnSync('sox', [dry, '-b', '32', '-e', 'floating-point', wet, 'reverb', '25', '50', '30', 'channels', '1', 'trim', '0', `${x.length}s`]);
  if (r.status !== 0) throw new Error(`sox reverb failed: ${r.stderr}`);
  const y = readWavMono(wet).mono;
  let s = seed >>> 0 || 1;
  const amp = Math.pow(10, -54 / 20);
  const out = new Float32Array(x.length);
  for (let i = 0; i < out.length; i++) {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    out[i] = (i < y.length ? y[i] : 0) + amp * ((s / 4294967296) * 2 - 1);
  }
  return out;
}

/** Note-on ticks of a format 0 file as the writer makes it (status byte on every event). */
function noteOnTicks(bytes: Uint8Array): number[] {
  let at = 14 + 8;
  let tick = 0;
  const ticks: number[] = [];
  const vlq = () => {
    let v = 0;
    for (;;) {
      const b = bytes[at++];
      v = (v << 7) | (b & 0x7f);
      if (!(b & 0x80)) return v;
    }
  };
  while (at < bytes.length) {
    tick += vlq();
    const status = bytes[at++];
    if (status === 0xff) {
      at++;
      const len = vlq();
      at += len;
    } else {
      if ((status & 0xf0) === 0x90 && bytes[at + 1] > 0) ticks.push(tick);
      at += 2;
    }
  }
  return ticks;
}

interface Figures {
  timeErr: number[];
  signedErr: number[];
  extra: number;
  missed: number;
  /** Matched hits whose frame's window (512 samples from the frame's start) does not hold their true start. */
  outsideFrame: number;
  tightTightness: number[];
  /** The same loops where every detected hit matched a true hit. */
  tightClean: number[];
  /** Extra hits in the machine-tight straight loops. */
  tightExtra: number;
  tempoRight: number;
  tempoCount: number;
  devErr: number[];
  swing8: number[];
  swing16: number[];
  /** Swung 8ths at two thirds: a shuffle without ghost notes. */
  swingShuffle: number[];
  /** Shuffles with a ghost note on the triplet's middle of every beat, and of every other beat. */
  swingGhosts: number[];
  swingSomeGhosts: number[];
  /** The grooves swung at the sixteenth whose swing only some of their notes show. */
  swingGrooves: Map<Feel, number[]>;
  /** Every straight loop: straight eighths and sixteenths, their fills and the straight grooves. */
  swingStraight: number[];
  /** Swing errors by loop type, then by kit. */
  swingByType: Map<string, Map<string, number[]>>;
  midiErr: number[];
  wetSigned: number[];
  dryAbs: number[];
  byKit: Map<string, number[]>;
  tightByKit: Map<string, number[]>;
  tightCleanByKit: Map<string, number[]>;
}

const newFigures = (): Figures => ({
  timeErr: [],
  signedErr: [],
  extra: 0,
  missed: 0,
  outsideFrame: 0,
  tightTightness: [],
  tightClean: [],
  tightExtra: 0,
  tempoRight: 0,
  tempoCount: 0,
  devErr: [],
  swing8: [],
  swing16: [],
  swingShuffle: [],
  swingGhosts: [],
  swingSomeGhosts: [],
  swingGrooves: new Map(),
  swingStraight: [],
  swingByType: new Map(),
  midiErr: [],
  wetSigned: [],
  dryAbs: [],
  byKit: new Map(),
  tightByKit: new Map(),
  tightCleanByKit: new Map(),
});

function push(m: Map<string, number[]>, key: string, x: number): void {
  const xs = m.get(key) ?? [];
  xs.push(x);
  m.set(key, xs);
}

function nearest(sorted: number[], t: number): number {
  let best = sorted[0];
  for (const s of sorted) if (Math.abs(s - t) < Math.abs(best - t)) best = s;
  return best;
}

function measure(engine: Engine, c: Case, f: Figures): void {
  const { plan, loop } = c;
  const rate = plan.rate;
  const buffer = engine.makeAudioBuffer([c.samples], rate);
  const a = engine.fitGrid(buffer, plan.bpm, 4, { kit: 'full' });
  const truth = loop.hits.map((h) => h.at / rate);
  const matched = new Set<number>();
  const kitErr = f.byKit.get(plan.kit.name) ?? [];
  f.byKit.set(plan.kit.name, kitErr);
  const stepSec = 60 / plan.bpm / 4;
  const devPairs: [number, number][] = [];
  const extraBefore = f.extra;
  const offHits: string[] = [];
  for (const o of a.onsets) {
    const t = nearest(truth, o.time);
    if (Math.abs(t - o.time) > MATCH_SEC) {
      f.extra++;
      continue;
    }
    const k = truth.indexOf(t);
    matched.add(k);
    // Before hits stood at their attacks, a hit's time was its frame's start.
    const frameSample = Math.round((o.frameTime ?? o.time) * rate);
    if (loop.hits[k].at < frameSample || loop.hits[k].at >= frameSample + FRAME_SIZE) f.outsideFrame++;
    const err = (o.time - t) * 1000;
    if (HITS && Math.abs(err) > 0.5) {
      const pick = Math.round(o.time * rate) - frameSample;
      offHits.push(`  ${o.voices.join('+')} on step ${loop.hits[k].step}: starts at ${loop.hits[k].at - frameSample}, read at ${pick} of its frame's ${FRAME_SIZE} samples: ${fmt(err)} ms`);
    }
    f.timeErr.push(Math.abs(err));
    f.signedErr.push(err);
    kitErr.push(Math.abs(err));
    if (c.wet) f.wetSigned.push(err);
    else f.dryAbs.push(Math.abs(err));
    if (plan.human) {
      // The truth's deviation from the step of the written grid that the engine's step stands
      // for. A hit half way between two steps (a swung note pushed further) may be read off
      // either; the deviation is measured from the one the engine chose.
      const engineStep = a.gridPhase + o.gridIndex * stepSec;
      const written = loop.startSec + Math.round((engineStep - loop.startSec) / stepSec) * stepSec;
      devPairs.push([o.devMs, (t - written) * 1000]);
    }
  }
  f.missed += truth.length - matched.size;
  if (plan.human && devPairs.length > 0) {
    // The deviation from the grid the engine fitted and the one the loop was written on share
    // their grid only when the fit found the written grid's phase; report it as found.
    for (const [dev, offset] of devPairs) f.devErr.push(Math.abs(dev - offset));
  }
  if (!plan.human && !plan.fill && plan.feel.startsWith('straight')) {
    f.tightTightness.push(a.tightnessMs);
    push(f.tightByKit, plan.kit.name, a.tightnessMs);
    if (HITS && a.tightnessMs > 0.5) {
      console.log(`${engine.dir}: ${plan.kit.name} ${plan.rate} Hz ${plan.bpm} BPM ${plan.feel}: tightness ${fmt(a.tightnessMs)} ms, ${f.extra - extraBefore} extra hits`);
      for (const line of offHits) console.log(line);
    }
    f.tightExtra += f.extra - extraBefore;
    if (f.extra === extraBefore) {
      f.tightClean.push(a.tightnessMs);
      push(f.tightCleanByKit, plan.kit.name, a.tightnessMs);
    }
  }
  if (!plan.human && !plan.fill) {
    const est = engine.estimateTempo(buffer);
    f.tempoCount++;
    if (est !== undefined && Math.abs(est - plan.bpm) < 0.05) f.tempoRight++;
    if (DETAIL && !(est !== undefined && Math.abs(est - plan.bpm) < 0.05)) console.log(`tempo ${plan.kit.name} ${plan.rate} ${plan.bpm} ${plan.feel} ${plan.swing}: read ${est}`);
  }
  const swingErr = Math.abs(a.swingPct - plan.swing);
  if (!plan.fill && plan.feel === 'swung 8ths') f.swing8.push(swingErr);
  if (!plan.fill && plan.feel === 'swung 8ths' && plan.swing === 66.7) f.swingShuffle.push(swingErr);
  if (!plan.fill && plan.feel === 'swung 16ths') f.swing16.push(swingErr);
  if (plan.feel === 'shuffle, ghosts') f.swingGhosts.push(swingErr);
  if (plan.feel === 'shuffle, some ghosts') f.swingSomeGhosts.push(swingErr);
  if (SWUNG_GROOVES.some(([feel]) => feel === plan.feel)) push(f.swingGrooves, plan.feel, swingErr);
  if (plan.swing === 50) f.swingStraight.push(swingErr);
  const type = loopType(plan);
  if (!f.swingByType.has(type)) f.swingByType.set(type, new Map());
  push(f.swingByType.get(type)!, plan.kit.name, swingErr);
  if (DETAIL) {
    const devNow = f.devErr.slice(f.devErr.length - devPairs.length);
    const e = f.signedErr.slice(f.signedErr.length - (a.onsets.length - (f.extra - extraBefore)));
    console.log(
      [plan.kit.name.slice(0, 12), plan.rate, plan.bpm, plan.feel, plan.swing, plan.human ? 'human' : 'tight', plan.fill ? 'fill' : 'loop', c.wet ? 'wet' : 'dry',
        'tight', fmt(a.tightnessMs), 'swing', fmt(a.swingPct), 'extra', f.extra - extraBefore, 'signed', fmt(mean(e)), 'phase', fmt((a.gridPhase - loop.startSec) * 1000), 'dev', fmt(mean(devNow))].join(' '),
    );
  }
  const ticks = noteOnTicks(engine.writeMidiFile(a, engine.gm, 'bench'));
  const perSec = (a.bpm / 60) * 960;
  const attacks = a.onsets.map((o) => o.time).filter((t) => Math.abs(nearest(truth, t) - t) <= MATCH_SEC);
  const trueAttacks = attacks.map((t) => nearest(truth, t));
  for (const tick of new Set(ticks)) {
    const at = a.gridPhase + tick / perSec;
    const t = nearest(trueAttacks, at);
    if (t !== undefined && Math.abs(t - at) <= MATCH_SEC) f.midiErr.push(Math.abs(t - at) * 1000);
  }
}

const mean = (xs: number[]) => (xs.length ? xs.reduce((s, x) => s + x, 0) / xs.length : NaN);
const max = (xs: number[]) => (xs.length ? Math.max(...xs) : NaN);
const pct = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(p * (s.length - 1))] : NaN;
};
/** The grooves swung at the sixteenth beyond plain swung sixteenths, each reported on its own. */
const SWUNG_GROOVES: [Feel, number, string][] = [
  ['half-time shuffle', 66.7, 'half-time shuffle (sixteenths at 2/3, ghosts on the triplet middles)'],
  ['two-step', 58, 'two-step (hats on the "and" and the swung "a")'],
  ['garage', 58, 'garage two-step (few swung "a"s, a side stick on an "e")'],
  ['hip-hop', 62, 'hip-hop (hats on 8ths, swing in the kick and side-stick ghosts, snare laid back)'],
];

/** A loop's type as the swing table by kit names it: its feel, its swing where feels share one, and a fill. */
function loopType(plan: LoopPlan): string {
  const swing = plan.feel === 'swung 8ths' || plan.feel === 'swung 16ths' ? ` at ${plan.swing}` : '';
  return `${plan.feel}${swing}${plan.fill ? ', fill' : ''}`;
}

const fmt = (x: number, d = 2) => (Number.isFinite(x) ? x.toFixed(d) : '-');

function rows(f: Figures): [string, string, string][] {
  return [
    ['mean absolute hit-time error, ms', '≤ 1', fmt(mean(f.timeErr))],
    ['mean signed hit-time error, ms', '±0.5', fmt(mean(f.signedErr))],
    ['  95th percentile absolute error, ms', '', fmt(pct(f.timeErr, 0.95))],
    ['  mean signed error on reverb + noise loops, ms', '', fmt(mean(f.wetSigned))],
    [`machine-tight straight loops, all ${f.tightTightness.length}: mean / largest tightness, ms`, '≤ 0.5', `${fmt(mean(f.tightTightness))} / ${fmt(max(f.tightTightness))}`],
    ['  extra hits in them (not within 25 ms of a true hit)', '', String(f.tightExtra)],
    ['  loops whose every hit matched a true hit: mean / largest tightness, ms (loops)', '≤ 0.5', `${fmt(mean(f.tightClean))} / ${fmt(max(f.tightClean))} (${f.tightClean.length})`],
    ['machine-tight loops: tempo read right to 0.1 BPM', 'all', `${f.tempoRight} / ${f.tempoCount}`],
    ['humanised loops: mean per-hit devMs error, ms', '≤ 1.5', fmt(mean(f.devErr))],
    ['  95th percentile devMs error, ms', '', fmt(pct(f.devErr, 0.95))],
    ['straight loops (8ths, 16ths, their fills, rock, four on the floor): mean / largest swing error, points', '≤ 2', `${fmt(mean(f.swingStraight))} / ${fmt(max(f.swingStraight))}`],
    ['swung 8ths: mean swing error, points', '≤ 2', fmt(mean(f.swing8))],
    ['  largest, points', '', fmt(max(f.swing8))],
    ['swung 16ths: mean swing error, points', '≤ 2', fmt(mean(f.swing16))],
    ['  largest, points', '', fmt(max(f.swing16))],
    ['triplet feel, shuffle at 2/3 without ghost notes (swung 8ths at 66.7): mean / largest swing error, points', '≤ 2', `${fmt(mean(f.swingShuffle))} / ${fmt(max(f.swingShuffle))}`],
    ['  with a ghost note on every triplet middle: mean / largest, points', '≤ 2', `${fmt(mean(f.swingGhosts))} / ${fmt(max(f.swingGhosts))}`],
    ['  with one on every other beat: mean / largest, points', '≤ 2', `${fmt(mean(f.swingSomeGhosts))} / ${fmt(max(f.swingSomeGhosts))}`],
    ...SWUNG_GROOVES.map(([feel, swing, what]): [string, string, string] => {
      const errs = f.swingGrooves.get(feel) ?? [];
      return [`${what} at ${swing}: mean / largest swing error, points`, '≤ 2', `${fmt(mean(errs))} / ${fmt(max(errs))}`];
    }),
    ['MIDI note-ons: mean distance from the attacks, ms', '≤ 1', fmt(mean(f.midiErr))],
    ['  largest, ms', '', fmt(max(f.midiErr))],
    ['hits matched / extra / missed', '', `${f.timeErr.length} / ${f.extra} / ${f.missed}`],
    ["  matched hits whose frame's window does not hold their true start", '', String(f.outsideFrame)],
  ];
}

async function main(): Promise<void> {
  const args = process.argv.slice(2);
  const dirs: string[] = [];
  for (let i = 0; i < args.length; i++) if (args[i] === '--engine') dirs.push(args[++i]);
  if (dirs.length === 0) dirs.push(resolve(__dirname, '../..'));
  const quick = args.includes('--quick');
  const engines = await Promise.all(dirs.map(loadEngine));
  const figures = engines.map(newFigures);
  const work = mkdtempSync(join(tmpdir(), 'tg-feel-bench-'));
  const cache = join(tmpdir(), 'tg-feel-kits');
  let count = 0;
  try {
    for (const rate of RATES) {
      const kits = loadKits(rate, cache);
      // The grooves swung at the sixteenth, and the straight grooves, draw their seeds apart, so
      // that every other loop is played as it was before they joined.
      let seed = 1;
      let grooveSeed = 1_000_001;
      let straightSeed = 2_000_001;
      for (const s of loopPlans(kits, rate, quick)) {
        const joined = SWUNG_GROOVES.some(([feel]) => feel === s.feel);
        const straight = straightGrooves.includes(s.feel);
        const plan: LoopPlan = { ...s, seed: joined ? grooveSeed++ : straight ? straightSeed++ : seed++ };
        const loop = renderLoop(plan);
        const samples = s.wet ? wetten(loop.samples, rate, work, plan.seed) : loop.samples;
        const c: Case = { plan, loop, wet: s.wet, samples };
        engines.forEach((e, i) => measure(e, c, figures[i]));
        count++;
      }
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  console.log(`${count} loops: ${TEMPOS.join(', ')} BPM at ${RATES.join(' and ')} Hz, four kits`);
  const heads = engines.length > 1 ? ['before', 'after'] : ['now'];
  const table = figures.map(rows);
  console.log(`| figure | target | ${heads.join(' | ')} |`);
  console.log(`|---|---|${heads.map(() => '---:').join('|')}|`);
  table[0].forEach(([name, target], r) => console.log(`| ${name} | ${target} | ${table.map((t) => t[r][2]).join(' | ')} |`));
  console.log('\nby kit: mean absolute hit-time error, ms; tightness of the machine-tight straight loops, mean / largest, ms,');
  console.log('over all of them and over those whose every hit matched a true hit (how many)');
  console.log(`| kit | ${heads.map((h) => `${h}: error | ${h}: tightness, all | ${h}: tightness, all hits matched`).join(' | ')} |`);
  console.log(`|---|${heads.map(() => '---:|---:|---:').join('|')}|`);
  for (const name of figures[0].byKit.keys()) {
    const cells = figures.map((f) => {
      const all = f.tightByKit.get(name) ?? [];
      const clean = f.tightCleanByKit.get(name) ?? [];
      return `${fmt(mean(f.byKit.get(name) ?? []))} | ${fmt(mean(all))} / ${fmt(max(all))} | ${fmt(mean(clean))} / ${fmt(max(clean))} (${clean.length})`;
    });
    console.log(`| ${name} | ${cells.join(' | ')} |`);
  }
  console.log(`\nswing error by loop type and kit: mean / largest, points${engines.length > 1 ? ', before → after' : ''}`);
  const kitNames = [...figures[0].byKit.keys()];
  console.log(`| loop type | ${kitNames.join(' | ')} |`);
  console.log(`|---|${kitNames.map(() => '---:').join('|')}|`);
  for (const type of figures[0].swingByType.keys()) {
    const cells = kitNames.map((kit) =>
      figures
        .map((f) => {
          const errs = f.swingByType.get(type)?.get(kit) ?? [];
          return `${fmt(mean(errs))} / ${fmt(max(errs))}`;
        })
        .join(' → '),
    );
    console.log(`| ${type} | ${cells.join(' | ')} |`);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
