import { describe, expect, test } from 'vitest';
import { canToggleStep, stepSummary } from '../../src/extract/grooveDna';
import { smallAnalysis, SMALL_HITS } from './editFixture';

describe('the groove folded into one bar', () => {
  test('each step keeps its loudest hit and its count, over every bar', () => {
    const [kick, hat, snare, early] = SMALL_HITS();
    // A second bar: the kick again on step 16 (step 0) at 120, and a hat on step 17 (step 1).
    const hits = [kick, hat, snare, early, { ...kick, gridIndex: 16, velocity: 120 }, { ...hat, gridIndex: 17, velocity: 30 }];
    const s = stepSummary(smallAnalysis(hits), 4);
    expect(s.slots).toEqual([120, 60, 0, 0, 110, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
    expect(s.counts).toEqual([2, 2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
  });

  test('with eighth-note triplets the bar has 12 steps', () => {
    expect(stepSummary(smallAnalysis(), 3).slots).toHaveLength(12);
  });

  test.each([
    ['a step with hits mutes', 0, [], true],
    ['an empty step does nothing', 2, [], false],
    ['a muted step with hits comes back', 0, [0], true],
    ['a muted step whose hits are gone still comes back', 2, [2], true],
  ])('%s', (_what, step, muted, clickable) => {
    const [kick, hat] = SMALL_HITS();
    const s = stepSummary(smallAnalysis([kick, hat]), 4);
    expect(canToggleStep(s, muted, step)).toBe(clickable);
  });
});
