import { describe, expect, test } from 'vitest';
import { waveformBars } from '../../src/ui/waveformBars';

describe('waveform strip bars', () => {
  test('more peaks than bars: each bar is the largest peak of its span, each tone the mean of its span', () => {
    // 6 peaks into 4 bars: spans [0], [1,2], [3], [4,5].
    const bars = waveformBars([0.1, 0.2, 0.9, 0.3, 0.4, 0.5], [0, 0.25, 0.5, 0.5, 0.75, 1], 4);
    expect(bars.map((b) => b.peak)).toEqual([0.1, 0.9, 0.3, 0.5]);
    expect(bars.map((b) => b.tone)).toEqual([0, 0.375, 0.5, 0.875]);
  });

  test('no more peaks than bars: the peaks are used unchanged', () => {
    expect(waveformBars([0.2, 0.4], null, 72)).toEqual([{ peak: 0.2 }, { peak: 0.4 }]);
  });

  test('fewer tones than bars: every bar still takes at least one tone', () => {
    // 4 bars over 2 tones: spans [0], [0], [1], [1].
    expect(waveformBars([1, 1, 1, 1], [0.2, 0.8], 4).map((b) => b.tone)).toEqual([0.2, 0.2, 0.8, 0.8]);
  });

  test('values from the network that are not numbers draw as silence or the middle of the ramp', () => {
    expect(waveformBars(['0.5', null, 7, -1, NaN], ['x', 0.1, null, 0.2, 0.3], 72)).toEqual([
      { peak: 0, tone: 0.5 },
      { peak: 0, tone: 0.1 },
      { peak: 1, tone: 0.5 },
      { peak: 0, tone: 0.2 },
      { peak: 0, tone: 0.3 },
    ]);
  });
});
