import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { analyseSource, GOLDEN_SOURCES, goldenFile } from './goldenCases';

// Whole songs are analysed here: leave room on a machine busy with other builds.
const SLOW = 120_000;

describe('the engine gives the recorded analyses bit for bit', () => {
  test.each(GOLDEN_SOURCES.map((s) => [s.name, s] as const))(
    '%s',
    (_, source) => {
      const recorded = JSON.parse(readFileSync(goldenFile(source), 'utf8'));
      const now = analyseSource(source);
      expect(Object.keys(now)).toEqual(Object.keys(recorded));
      for (const run of Object.keys(recorded)) expect({ run, result: now[run] }).toEqual({ run, result: recorded[run] });
    },
    SLOW,
  );
});
