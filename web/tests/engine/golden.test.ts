import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { detectionInput } from '../../src/engine/detectOnsets';
import { fitGrid, fitGridIn } from '../../src/engine/grid';
import { analyzeSong } from '../../src/engine/songMap';
import { estimateTempo, estimateTempoIn } from '../../src/engine/tempo';
import type { DetectorOptions } from '../../src/engine/types';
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

describe('one detection input serves several runs', () => {
  // The dark-hat loop changes its hits' bands during a run; the embers loop has toms, open hats and many hits.
  test.each(['dark-hats', 'embers-82', 'song-upbeat-100'])(
    'the runs on %s, taken in turn on one input, equal fresh runs',
    (name) => {
      const buffer = GOLDEN_SOURCES.find((s) => s.name === name)!.buffer();
      const input = detectionInput(buffer);
      const bpm = estimateTempoIn(input) ?? 120;
      expect(bpm).toBe(estimateTempo(buffer) ?? 120);
      const runs: DetectorOptions[] = [
        { kit: 'full' },
        { kit: 'groove', sensitivity: 0.3 },
        { kit: 'full', voices: { hat: false } },
        {},
        // On the dark-hat loop this one finds enough hats above 6 kHz and keeps the air band.
        { kit: 'groove', sensitivity: 0.9 },
      ];
      for (const options of runs) expect(fitGridIn(input, bpm, 4, options)).toEqual(fitGrid(buffer, bpm, 4, options));
      expect(analyzeSong(buffer, bpm, input)).toEqual(analyzeSong(buffer, bpm));
    },
    SLOW,
  );
});
