// Checks that the golden files as they now stand keep every detection field of the ones at a
// commit: which frames became hits, each hit's frame, velocity, amp, tilt, band, voices,
// per-voice velocities, scores, origin and bands, and the flux, display peaks and tone, bit
// for bit. Hit times, the grid figures, tempo, loops and song maps may differ. Run it after
// re-recording the goldens for a change that moves hits but must not change what is detected:
// `npx tsx tests/engine/goldenDetectionSame.ts [COMMIT]` in web/ (HEAD when none is given).
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { GOLDEN_DIR } from './goldenCases';

type Json = Record<string, unknown>;

/** Fields that follow from where a hit stands rather than from detection. */
const PLACED = new Set(['time', 'gridIndex', 'devMs', 'devTicks']);
const DIGESTS = ['flux', 'peaksHi', 'tone'];

const commit = process.argv[2] ?? 'HEAD';
const root = execFileSync('git', ['rev-parse', '--show-toplevel'], { encoding: 'utf8' }).trim();

function detected(onset: Json, frameTime: unknown): Json {
  const out: Json = { frameTime };
  for (const [key, value] of Object.entries(onset)) if (!PLACED.has(key) && key !== 'frameTime') out[key] = value;
  return out;
}

let runs = 0;
let hits = 0;
const faults: string[] = [];
for (const file of readdirSync(GOLDEN_DIR).filter((f) => f.endsWith('.json')).sort()) {
  const path = relative(root, resolve(join(GOLDEN_DIR, file)));
  const now = JSON.parse(readFileSync(join(GOLDEN_DIR, file), 'utf8')) as Record<string, Json>;
  const then = JSON.parse(execFileSync('git', ['show', `${commit}:${path}`], { cwd: root, encoding: 'utf8', maxBuffer: 1 << 28 })) as Record<string, Json>;
  if (!isDeepStrictEqual(Object.keys(now), Object.keys(then))) faults.push(`${file}: the runs differ`);
  for (const [run, record] of Object.entries(then)) {
    if (!record || !Array.isArray(record.onsets)) continue;
    const other = now[run];
    runs++;
    for (const key of DIGESTS) if (record[key] !== other?.[key]) faults.push(`${file} ${run}: ${key} differs`);
    const before = record.onsets as Json[];
    const after = (other?.onsets ?? []) as Json[];
    if (before.length !== after.length) {
      faults.push(`${file} ${run}: ${before.length} hits then, ${after.length} now`);
      continue;
    }
    before.forEach((onset, i) => {
      hits++;
      // Recorded before hits stood at their attacks, a hit's time was its frame's start.
      const a = detected(onset, onset.frameTime ?? onset.time);
      const b = detected(after[i], after[i].frameTime);
      if (!isDeepStrictEqual(a, b)) faults.push(`${file} ${run}: hit ${i} differs: ${JSON.stringify(a)} then, ${JSON.stringify(b)} now`);
    });
  }
}
for (const f of faults.slice(0, 20)) console.log(f);
console.log(`${runs} grid runs, ${hits} hits against ${commit}: ${faults.length === 0 ? 'every detection field is the same' : `${faults.length} differences`}`);
process.exit(faults.length === 0 ? 0 : 1);
