// Whole-process time of bench/analyze on the 72.7-second benchmark song, measured in the same run
// as Debian's aubio command-line tools (`aubioonset` then `aubio tempo`) on the same file, and
// reported as a ratio. Runs alternate between the two so that a busy machine slows both alike.
// bench/analyze starts from the page build's bundle (web/dist-node) when it is newer than the
// sources; this bench says which of the two it ran.
// Usage: web/node_modules/.bin/tsx bench/engine/analyzeVsAubio.ts [runs]
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeAudioBuffer } from '../../web/src/engine/audioBuffer';
import { writeWav } from '../../web/src/formats/wav';
import { renderTestSong } from '../songFile';

const RUNS = Math.max(3, Number(process.argv[2]) || 7);
const analyze = fileURLToPath(new URL('../analyze', import.meta.url));

function run(cmd: string, args: string[]): number {
  const t = performance.now();
  const r = spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20 });
  const ms = performance.now() - t;
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr || r.error}`);
  return ms;
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor((s.length - 1) / 2)];
}

// The same test bench/analyze makes before it starts: the bundle, unless a source is newer.
function startsFrom(): string {
  const bundle = fileURLToPath(new URL('../../web/dist-node/analyze.mjs', import.meta.url));
  if (!existsSync(bundle)) return 'the sources through tsx (no bundle: `make page` builds it)';
  const built = statSync(bundle).mtimeMs;
  const dirs = [fileURLToPath(new URL('..', import.meta.url)), fileURLToPath(new URL('../../web/src', import.meta.url))];
  const newer = dirs
    .flatMap((d) => readdirSync(d, { recursive: true, encoding: 'utf8' }).map((f) => join(d, f)))
    .find((f) => f.endsWith('.ts') && statSync(f).mtimeMs > built);
  return newer ? `the sources through tsx (${newer} is newer than the bundle)` : "the page build's bundle";
}

function main(): void {
  for (const tool of ['aubioonset', 'aubio']) {
    if (spawnSync('which', [tool]).status !== 0) throw new Error(`${tool} is missing: tools/install-deps.sh installs aubio-tools`);
  }
  const dir = mkdtempSync(join(tmpdir(), 'tg-analyze-bench-'));
  try {
    const file = join(dir, 'song.wav');
    const { left, right } = renderTestSong();
    writeFileSync(file, writeWav(makeAudioBuffer([left, right], 44100)));
    const seconds = left.length / 44100;
    const ours: number[] = [];
    const theirs: number[] = [];
    // One warm-up of each fills the file cache and the bundle's compile cache.
    run(analyze, [file]);
    run('aubioonset', ['-i', file]);
    for (let r = 0; r < RUNS; r++) {
      ours.push(run(analyze, [file]));
      theirs.push(run('aubioonset', ['-i', file]) + run('aubio', ['tempo', '-i', file]));
    }
    const a = median(ours);
    const b = median(theirs);
    console.log(`whole process on a ${seconds.toFixed(1)} s stereo 44.1 kHz song, ${RUNS} runs; load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
    console.log(`bench/analyze starts from ${startsFrom()}`);
    console.log('command                                   median ms  min ms');
    console.log(`bench/analyze (full kit, tempo, grid)     ${a.toFixed(0).padStart(9)}  ${Math.min(...ours).toFixed(0).padStart(6)}`);
    console.log(`aubioonset + aubio tempo                  ${b.toFixed(0).padStart(9)}  ${Math.min(...theirs).toFixed(0).padStart(6)}`);
    console.log(`ratio bench/analyze : aubio (medians)     ${(a / b).toFixed(2).padStart(9)}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

main();
