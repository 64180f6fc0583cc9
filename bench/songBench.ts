// Cost of full-kit detection on 60 seconds of stereo and of mapping a 4-minute song,
// both on synthesised drums. Each case runs in its own process so that its peak
// memory is its own. The page runs both on its one thread: aim for well under a
// second per minute of audio.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { detectOnsets } from '../web/src/engine/detectOnsets';
import { fitGrid } from '../web/src/engine/grid';
import { analyzeSong } from '../web/src/engine/songMap';
import { fourMinuteSong, fullKitMinute } from '../web/tests/engine/goldenCases';

const BPM = 120; // the tempo both songs are written at

function timed<T>(label: string, audioSec: number, run: () => T): T {
  const t0 = performance.now();
  const out = run();
  const ms = performance.now() - t0;
  const perMinute = (ms / audioSec) * 60;
  console.log(`${label.padEnd(44)} ${ms.toFixed(0).padStart(6)} ms  (${perMinute.toFixed(0)} ms per minute of audio)`);
  return out;
}

function runCase(name: string): void {
  if (name === 'fullkit') {
    const buffer = fullKitMinute();
    const sec = buffer.duration;
    timed('detect, groove kit, 60 s stereo (first run)', sec, () => detectOnsets(buffer, { kit: 'groove' }));
    timed('detect, groove kit, 60 s stereo', sec, () => detectOnsets(buffer, { kit: 'groove' }));
    const det = timed('detect, full kit, 60 s stereo', sec, () => detectOnsets(buffer, { kit: 'full' }));
    timed('grid fit, full kit, 60 s stereo', sec, () => fitGrid(buffer, BPM, 4, { kit: 'full' }));
    const counts: Record<string, number> = {};
    for (const h of det.onsets) for (const v of h.voices) counts[v] = (counts[v] ?? 0) + 1;
    console.log(`  voices found: ${JSON.stringify(counts)}`);
  } else if (name === 'song') {
    const buffer = fourMinuteSong();
    const sec = buffer.duration;
    const map = timed('song map, 4-minute stereo song (first run)', sec, () => analyzeSong(buffer, BPM));
    timed('song map, 4-minute stereo song', sec, () => analyzeSong(buffer, BPM));
    console.log(
      `  ${map.bars} bars, grooves ${map.grooves.map((g) => g.id).join('') || '-'}, ` +
        `${map.fills.length} fills, others ${map.others.map((o) => o.label).join(',') || '-'}`,
    );
  } else {
    throw new Error(`unknown case ${name}`);
  }
  const rss = process.resourceUsage().maxRSS / 1024;
  console.log(`  peak resident memory: ${rss.toFixed(0)} MB`);
}

const which = process.argv[2];
if (which) {
  runCase(which);
} else {
  const self = fileURLToPath(import.meta.url);
  const tsx = fileURLToPath(new URL('../web/node_modules/.bin/tsx', import.meta.url));
  for (const name of ['fullkit', 'song']) {
    const r = spawnSync(tsx, [self, name], { stdio: 'inherit' });
    if (r.status !== 0) process.exitCode = 1;
  }
}
