// Records the engine's present analyses as the golden files. Run only on purpose, when a
// change of results is intended: `npx tsx tests/engine/writeGoldens.ts [source name ...]` in web/.
import { mkdirSync, writeFileSync } from 'node:fs';
import { analyseSource, formatGolden, GOLDEN_DIR, GOLDEN_SOURCES, goldenFile } from './goldenCases';

const wanted = process.argv.slice(2);
const unknown = wanted.filter((w) => !GOLDEN_SOURCES.some((s) => s.name === w));
if (unknown.length > 0) {
  process.stderr.write(`unknown source(s): ${unknown.join(', ')}\n`);
  process.exit(2);
}
mkdirSync(GOLDEN_DIR, { recursive: true });
for (const source of GOLDEN_SOURCES) {
  if (wanted.length > 0 && !wanted.includes(source.name)) continue;
  const t = performance.now();
  writeFileSync(goldenFile(source), formatGolden(analyseSource(source)));
  process.stdout.write(`${source.name}: ${(performance.now() - t).toFixed(0)} ms\n`);
}
