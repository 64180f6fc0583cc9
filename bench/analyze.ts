// Analyses a drum loop WAV file with the page's groove engine and prints the groove as one JSON object.
import { writeFileSync } from 'node:fs';
import { basename, extname } from 'node:path';
import { detectionInputOf } from '../web/src/engine/detectOnsets';
import { DISPLAY_BUCKETS, fitGridIn } from '../web/src/engine/grid';
import { estimateTempoIn } from '../web/src/engine/tempo';
import type { AnalysisResult, DetectorOptions } from '../web/src/engine/types';
import { readWavFile } from './wavReader';
import { songMapOfFile, songSummary } from './songSummary';
import { EXPORT_MAPS, findExportMap } from '../web/src/engine/exportMaps';
import { writeMidiFile } from '../web/src/formats/midiFile';
import { writeGrooveFile } from '../web/src/formats/grooveFile';

const USAGE =
  'usage: analyze FILE.wav [--kit groove|full] [--sensitivity S] [--bpm B] [--grid 2|3|4|8] [--song] [--export MAP --out FILE]';
/** Tempo used when the file gives none and none is asked for, as the page does for captured audio. */
const FALLBACK_BPM = 120;

export interface AnalyzeArgs {
  file: string;
  kit: 'groove' | 'full';
  sensitivity?: number;
  bpm?: number;
  grid: number;
  /** Print the song map instead of the groove. */
  song?: boolean;
  /** Also write the groove as the export of this map (see exportMaps.ts) to `out`. */
  exportMap?: string;
  out?: string;
}

class UsageError extends Error {}

function numberArg(name: string, text: string, ok: (v: number) => boolean): number {
  const v = Number(text);
  if (text.trim() === '' || !Number.isFinite(v) || !ok(v)) throw new UsageError(`bad value for --${name}: ${text}`);
  return v;
}

/** Each option takes one value (as `--name value` or `--name=value`); add an entry here to add an option. */
const OPTIONS: Record<string, (args: AnalyzeArgs, value: string) => void> = {
  kit: (a, v) => {
    if (v !== 'groove' && v !== 'full') throw new UsageError(`bad value for --kit: ${v}`);
    a.kit = v;
  },
  sensitivity: (a, v) => {
    a.sensitivity = numberArg('sensitivity', v, (x) => x >= 0 && x <= 1);
  },
  bpm: (a, v) => {
    a.bpm = numberArg('bpm', v, (x) => x >= 20 && x <= 400);
  },
  grid: (a, v) => {
    a.grid = numberArg('grid', v, (x) => [2, 3, 4, 8].includes(x));
  },
  export: (a, v) => {
    if (!findExportMap(v)) throw new UsageError(`unknown map for --export: ${v} (${EXPORT_MAPS.map((m) => m.id).join(', ')})`);
    a.exportMap = v;
  },
  out: (a, v) => {
    if (v === '') throw new UsageError('--out needs a file name');
    a.out = v;
  },
};

export function parseArgs(argv: string[]): AnalyzeArgs {
  const args: AnalyzeArgs = { file: '', kit: 'full', grid: 4 };
  const files: string[] = [];
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (!a.startsWith('--')) {
      files.push(a);
      continue;
    }
    const eq = a.indexOf('=');
    const name = a.slice(2, eq < 0 ? undefined : eq);
    if (name === 'song' && eq < 0) {
      args.song = true;
      continue;
    }
    const apply = OPTIONS[name];
    if (!apply) throw new UsageError(`unknown option --${name}`);
    let value: string;
    if (eq >= 0) value = a.slice(eq + 1);
    else {
      if (i + 1 >= argv.length) throw new UsageError(`--${name} needs a value`);
      value = argv[++i];
    }
    apply(args, value);
  }
  if (files.length !== 1) throw new UsageError(files.length === 0 ? 'no input file' : 'more than one input file');
  args.file = files[0];
  if ((args.exportMap === undefined) !== (args.out === undefined)) throw new UsageError('--export and --out go together');
  if (args.song && args.exportMap !== undefined) throw new UsageError('--export writes a groove, not a song map');
  return args;
}

const r3 = (x: number) => Math.round(x * 1000) / 1000;
const r6 = (x: number) => Math.round(x * 1e6) / 1e6;

export function summary(result: AnalysisResult) {
  return {
    bpm: result.bpm,
    gridDiv: result.gridDiv,
    swingPct: r3(result.swingPct),
    meanDevMs: r3(result.meanDevMs),
    tightnessMs: r3(result.tightnessMs),
    steps: result.steps,
    hits: result.onsets.map((o) => ({
      time: r6(o.time),
      voices: o.voices,
      vels: o.vels,
      velocity: o.velocity,
      devMs: r3(o.devMs),
    })),
  };
}

export function analyze(args: AnalyzeArgs): AnalysisResult {
  const wav = readWavFile(args.file);
  const options: DetectorOptions = { kit: args.kit };
  if (args.sensitivity !== undefined) options.sensitivity = args.sensitivity;
  // The tempo guess and the grid share the filtering and the hits' spectra.
  const input = detectionInputOf(wav.mono, wav.sampleRate, { displayBuckets: DISPLAY_BUCKETS });
  const bpm = args.bpm ?? estimateTempoIn(input) ?? FALLBACK_BPM;
  return fitGridIn(input, bpm, args.grid, options);
}

/** Writes the groove as the page exports it: a groove file for `agr`, else a MIDI file on that map. */
function writeExport(result: AnalysisResult, mapId: string, out: string, source: string): void {
  const name = basename(source, extname(source)) || 'Groove';
  const bytes =
    mapId === 'agr' ? new TextEncoder().encode(writeGrooveFile(result, name)) : writeMidiFile(result, findExportMap(mapId)!, name);
  try {
    writeFileSync(out, bytes);
  } catch (e) {
    throw new Error(`cannot write ${out} (${(e as NodeJS.ErrnoException).code ?? 'error'})`);
  }
}

export function main(argv: string[]): number {
  let args: AnalyzeArgs;
  try {
    args = parseArgs(argv);
  } catch (e) {
    process.stderr.write(`analyze: ${(e as Error).message}\n${USAGE}\n`);
    return 2;
  }
  try {
    let out: object;
    if (args.song) out = songSummary(songMapOfFile(args.file, args.bpm));
    else {
      const result = analyze(args);
      if (args.exportMap !== undefined && args.out !== undefined) writeExport(result, args.exportMap, args.out, args.file);
      out = summary(result);
    }
    process.stdout.write(`${JSON.stringify(out)}\n`);
    return 0;
  } catch (e) {
    process.stderr.write(`analyze: ${args.file}: ${(e as Error).message.split('\n')[0]}\n`);
    return 1;
  }
}

process.exitCode = main(process.argv.slice(2));
