import { describe, expect, test } from 'vitest';
import { makeClickTrack } from '../../src/audition/clickTrack';

const RATE = 44100;

/** Start samples of the clicks: where silence turns to sound. */
function clickStarts(data: Float32Array): number[] {
  const starts: number[] = [];
  let quietRun = Infinity;
  for (let i = 0; i < data.length; i++) {
    if (data[i] !== 0) {
      if (quietRun > 100) starts.push(i);
      quietRun = 0;
    } else quietRun++;
  }
  return starts;
}

/** The click's loudest sample in its first 30 ms. */
const clickPeak = (data: Float32Array, at: number) => Math.max(...Array.from(data.subarray(at, at + 1323), Math.abs));

// A click's own formula at sample x of the click: amp * sin(2 pi f t) * e^(-160 t).
const clickSample = (amp: number, freq: number, x: number, rate = RATE) => amp * Math.sin((2 * Math.PI * freq * x) / rate) * Math.exp((-160 * x) / rate);

describe('makeClickTrack', () => {
  test('one bar at 120 BPM and 44.1 kHz is 88,200 samples with four clicks, only the first accented', () => {
    const data = makeClickTrack(RATE, 2, 0.5, 0).getChannelData(0);
    expect(data.length).toBe(88200);
    // The first sample of every click is sin(0) = 0: the click is seen from its second sample.
    expect(clickStarts(data)).toEqual([1, 22051, 44101, 66151]);
    for (const x of [1, 5, 100, 1322]) {
      expect(data[x]).toBeCloseTo(clickSample(0.5, 2400, x), 6);
      expect(data[22050 + x]).toBeCloseTo(clickSample(0.3, 1800, x), 6);
    }
  });

  test('a phase of 0.6 s with a 0.5 s beat puts a quiet click at 0.1 s and the first accent at 0.6 s', () => {
    const data = makeClickTrack(RATE, 1.5, 0.5, 0.6).getChannelData(0);
    expect(clickStarts(data)).toEqual([4411, 26461, 48511]);
    expect(data[4410 + 3]).toBeCloseTo(clickSample(0.3, 1800, 3), 6);
    expect(data[26460 + 3]).toBeCloseTo(clickSample(0.5, 2400, 3), 6);
    expect(data[48510 + 3]).toBeCloseTo(clickSample(0.3, 1800, 3), 6);
  });

  test('a beat shorter than 0.05 s is played as 0.05 s', () => {
    const data = makeClickTrack(RATE, 0.2, 0.01, 0).getChannelData(0);
    // Clicks every 2,205 samples; each 1,323 long, so the silences between them show.
    expect(clickStarts(data)).toEqual([1, 2206, 4411, 6616]);
    expect(clickPeak(data, 0)).toBeGreaterThan(clickPeak(data, 2205));
  });

  test('every click lasts 30 ms unless the buffer ends first', () => {
    const data = makeClickTrack(RATE, 0.52, 0.5, 0).getChannelData(0);
    expect(data.length).toBe(22932);
    expect(data[1322]).not.toBe(0);
    expect(data.subarray(1323, 22050).every((v) => v === 0)).toBe(true);
    expect(data[22931]).not.toBe(0); // the second click is cut by the end, not dropped
  });

  test('beats are counted from the phase, so a phase inside the first beat accents there', () => {
    const data = makeClickTrack(RATE, 0.1, 0.05, 0.04).getChannelData(0);
    expect(clickStarts(data)).toEqual([1765, 3970]);
    expect(data[1764 + 3]).toBeCloseTo(clickSample(0.5, 2400, 3), 6);
    expect(data[3969 + 3]).toBeCloseTo(clickSample(0.3, 1800, 3), 6);
  });

  test.each([
    ['beat', 0.5, NaN, 0],
    ['beat', 0.5, Infinity, 0],
    ['phase', 0.5, 0.5, NaN],
    ['phase', 0.5, 0.5, -Infinity],
    ['phase', 0.5, 0.5, 1e300],
    ['duration', NaN, 0.5, 0],
    ['duration', Infinity, 0.5, 0],
  ])('a %s that is no usable number gives silence at once', (_what, duration, beat, phase) => {
    const data = makeClickTrack(RATE, duration, beat, phase).getChannelData(0);
    expect(data.length).toBeGreaterThanOrEqual(1);
    expect(data.every((v) => v === 0)).toBe(true);
  });
});
