// The crash, ride and open-hat rules on envelopes written by hand. At a sample rate of
// 200 Hz one 5 ms block is one sample, so a hit at block i sits at time i / 200 and every
// window the rules read can be set to an exact level.
import { describe, expect, test } from 'vitest';
import { findCrashCandidates, findOpenHats, findRideHits, isRiddenCrash } from '../../src/engine/cymbalPasses';
import type { Onset, VoiceId } from '../../src/engine/types';

const RATE = 200;

function hit(block: number, voices: VoiceId[] = ['high']): Onset {
  const vels: Partial<Record<VoiceId, number>> = {};
  for (const v of voices) vels[v] = 100;
  return {
    time: block / RATE,
    velocity: 100,
    amp: 1,
    tilt: 0.5,
    band: voices[0],
    voices: [...voices],
    vels,
    scores: { kick: 0, snare: 0, hat: 0 },
    origin: 'wide',
    bands: { sub: 0, body: 0, crack: 0, air: 0, airLo: 0 },
  };
}

function envelope(length: number, spans: [from: number, to: number, level: number][]): Float32Array {
  const e = new Float32Array(length);
  for (const [from, to, level] of spans) e.fill(level, from, to);
  return e;
}

describe('crash candidates', () => {
  // One hit at block 100: attack 1 at the hit, then early (60-220 ms), middle
  // (250-600 ms) and late (600 ms-1 s) levels of the smoothed high band.
  function crashOf(early: number, middle: number, late: number | null, opts: { pre?: number; gain?: number; loudest?: number } = {}) {
    // without a late window the envelope ends two blocks into it
    const length = late === null ? 222 : 400;
    const raw = envelope(length, [[100, 106, 1]]);
    if (opts.loudest) raw.fill(opts.loudest, 300, 306);
    const smooth = envelope(length, [
      [91, 100, opts.pre ?? 0],
      [100, 150, early],
      [150, 220, middle],
      [220, length, late ?? middle],
    ]);
    const hits = [hit(100)];
    if (opts.loudest) hits.push(hit(300));
    return findCrashCandidates(hits, RATE, raw, smooth, opts.gain ?? 1).map((h) => Math.round(h.time * RATE));
  }

  test.each([
    ['a steady ring that fades slowly', 1, 0.5, 0.3, {}, [100]],
    ['a middle below 0.4 of the early ring', 1, 0.35, 0.3, {}, []],
    ['... passes at a cymbal gain of 2', 1, 0.35, 0.3, { gain: 2 }, [100]],
    ['a late tail below 0.2 of the early ring', 1, 0.5, 0.15, {}, []],
    ['a late tail rising above 1.2 times the middle', 1, 0.5, 0.65, {}, []],
    ['a middle rising above 1.2 times the early ring', 1, 1.25, 1, {}, []],
    ['a ring no louder than what came before', 1, 0.5, 0.3, { pre: 0.5 }, []],
    ['a ring 10 % above what came before', 1, 0.5, 0.3, { pre: 0.45 }, [100]],
    ['near the end, without a late window, the middle must hold 0.6', 1, 0.55, null, {}, []],
    ['near the end, a middle of 0.65 holds', 1, 0.65, null, {}, [100]],
    ['a ring too quiet against the loudest hit', 1, 0.5, 0.3, { loudest: 40 }, []],
    ['silence is no crash', 0, 0, 0, {}, []],
  ] as [string, number, number, number | null, { pre?: number; gain?: number; loudest?: number }, number[]][])(
    '%s',
    (_name, early, middle, late, opts, expected) => {
      expect(crashOf(early, middle, late, opts)).toEqual(expected);
    },
  );

  test.each([
    ['three candidates a second apart', [0, 1, 2], false],
    ['four candidates a second apart', [0, 1, 2, 3], true],
    ['four candidates 1.5 s apart on average', [0, 1.5, 3, 4.5], false],
    ['five candidates bunched then spread', [0, 0.5, 1, 1.5, 5.9], true],
  ])('%s: ridden is %s', (_name, times, ridden) => {
    expect(isRiddenCrash(times)).toBe(ridden);
  });
});

describe('ride hits', () => {
  // Hats every `gap` blocks from block 40, peak 1, the smoothed band held at
  // `floor` between them.
  function ridesOf(count: number, gap: number, floor: number, opts: { gain?: number; crashes?: number[] } = {}) {
    const blocks = Array.from({ length: count }, (_, k) => 40 + k * gap);
    const length = blocks[blocks.length - 1] + 60;
    const raw = envelope(length, blocks.map((b) => [b, b + 6, 1] as [number, number, number]));
    const smooth = envelope(length, [[0, length, floor]]);
    const rides = findRideHits(blocks.map((b) => hit(b)), RATE, raw, smooth, opts.crashes ?? [], opts.gain ?? 1);
    return rides.map((h) => Math.round(h.time * RATE));
  }
  const firstOf = (count: number, gap: number) => Array.from({ length: count }, (_, k) => 40 + k * gap);

  test.each([
    // the last hat has no gap after it to measure
    ['hats ringing at a tenth of their peak', 8, 50, 0.1, {}, firstOf(7, 50)],
    ['hats ringing at 0.04 of their peak', 8, 50, 0.04, {}, []],
    ['... are a ride at a ride gain of 2', 8, 50, 0.04, { gain: 2 }, firstOf(7, 50)],
    ['four hats give only three measures', 4, 50, 0.1, {}, []],
    ['five hats give four', 5, 50, 0.1, {}, firstOf(4, 50)],
    ['hats 1.25 s apart are too slow for a ride', 6, 250, 0.1, {}, []],
    ['... unless the ride gain allows it', 6, 250, 0.1, { gain: 2 }, firstOf(5, 250)],
    ['hats 70 ms apart leave no gap to measure', 12, 14, 0.1, {}, []],
    ['hats 75 ms apart leave just enough', 12, 15, 0.1, {}, firstOf(11, 15)],
    // a crash at 0.15 s hides the hats of the next 1.5 s: only three measures remain
    ['hats in a crash tail are not measured', 10, 50, 0.1, { crashes: [0.15] }, []],
  ] as [string, number, number, number, { gain?: number; crashes?: number[] }, number[]][])('%s', (_name, count, gap, floor, opts, expected) => {
    expect(ridesOf(count, gap, floor, opts)).toEqual(expected);
  });
});

describe('open hats', () => {
  // Hats every 50 blocks from block 40, attack `attacks[k]` (1 unless given), then
  // held at `sustains[k]` times the attack from 60 to 220 ms.
  function openOf(sustains: number[], opts: { gain?: number; attacks?: number[]; snareAt?: number[] } = {}) {
    const blocks = sustains.map((_, k) => 40 + k * 50);
    const h7 = new Float32Array(blocks[blocks.length - 1] + 60);
    blocks.forEach((b, k) => {
      const a = opts.attacks?.[k] ?? 1;
      h7.fill(a, b, b + 6);
      h7.fill(a * sustains[k], b + 12, b + 44);
    });
    const hits = blocks.map((b, k) => hit(b, opts.snareAt?.includes(k) ? ['mid', 'high'] : ['high']));
    return findOpenHats(hits, RATE, h7, opts.gain ?? 1).map((h) => hits.indexOf(h));
  }

  test.each([
    ['one hat ringing among closed ones', [0, 0, 0, 0, 0.5, 0, 0, 0], {}, [4]],
    ['a ring must reach 0.24 of the attack', [0, 0, 0, 0.23, 0, 0], {}, []],
    ['... or 2.2 times the loop median', [0.2, 0.2, 0.2, 0.2, 0.43, 0.2], {}, []],
    ['... 0.45 is enough', [0.2, 0.2, 0.2, 0.2, 0.45, 0.2], {}, [4]],
    ['a snare hit needs 0.3', [0, 0, 0.28, 0, 0.31, 0], { snareAt: [2, 4] }, [4]],
    ['a hat without the snare rings open at 0.28', [0, 0, 0.28, 0, 0, 0], {}, [2]],
    ['a soft hat below 0.4 of the median attack', [0, 0, 0.5, 0, 0.5, 0], { attacks: [1, 1, 0.35, 1, 0.45, 1] }, [4]],
    ['two equal rings at gain 1', [0.5, 0.5], {}, []],
    ['two equal rings at gain 2', [0.5, 0.5], { gain: 2 }, []],
    ['two equal rings at gain 4', [0.5, 0.5], { gain: 4 }, [0, 1]],
    ['one hat alone', [0.5], {}, []],
  ] as [string, number[], { gain?: number; attacks?: number[]; snareAt?: number[] }, number[]][])('%s', (_name, sustains, opts, expected) => {
    expect(openOf(sustains, opts)).toEqual(expected);
  });
});
