import { describe, expect, test, vi } from 'vitest';
import { createAnalysisChain, muteAnalysis, type ChainInputs } from '../../src/extract/chain';
import { applyEdits } from '../../src/extract/applyEdits';
import { EMPTY_EDITS } from '../../src/extract/editMaps';
import {
  defaultDetectSettings,
  detectorOptions,
  DETECT_KNOBS,
  effectiveTempo,
  feelFromSlider,
  knobFromSetting,
  parseSourceTempo,
  resetDetection,
  sensitivityFromSlider,
  settingFromKnob,
  typedSourceTempo,
} from '../../src/extract/settings';
import { isFileDrag, NO_AUDIO_TEXT, pickDroppedFile } from '../../src/extract/drop';
import { MAX_SOURCE_BYTES } from '../../src/formats/decodeAudio';
import { grooveStats } from '../../src/extract/readouts';
import { applyFeel } from '../../src/engine/feel';
import { fitGrid } from '../../src/engine/grid';
import type { AnalysisResult, GridOnset } from '../../src/engine/types';
import { rockLoop, LOOP_BPM } from '../engine/fixtures';

// Whole-loop analyses: allow for a machine busy with other work.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

describe('source tempo field', () => {
  test.each([
    ['120', 120],
    ['97.5', 97.5],
    ['5', 40],
    ['-90', 40],
    ['900', 220],
    ['1e9', 220],
    ['0', null],
    ['', null],
    ['abc', null],
    ['NaN', null],
    ['Infinity', null],
  ])('committing %j sets %j', (text, expected) => {
    const v = parseSourceTempo(text);
    expect(v).toBe(expected);
    expect(Number.isNaN(v)).toBe(false);
  });

  test.each([
    ['1', undefined],
    ['12', undefined],
    ['120', 120],
    ['221', undefined],
    ['', undefined],
  ])('typing %j applies %j at once', (text, expected) => {
    expect(typedSourceTempo(text)).toBe(expected);
  });

  test('the effective tempo falls back to 120 without a usable override', () => {
    expect([null, 0, -5, NaN, 93].map((b) => effectiveTempo(b))).toEqual([120, 120, 120, 120, 93]);
  });
});

describe('controls to settings', () => {
  test('knob values map both ways and stay within the settings ranges', () => {
    for (const k of DETECT_KNOBS) {
      const lo = settingFromKnob(k, -1);
      const hi = settingFromKnob(k, 2);
      expect(lo).toBe(k.kind === 'balance' ? 0 : 0.25);
      expect(hi).toBe(2);
      for (const s of [lo, 1, hi]) expect(settingFromKnob(k, knobFromSetting(k, s))).toBeCloseTo(s, 12);
    }
  });

  test('sensitivity keeps two decimals, feel keeps whole percent', () => {
    expect(sensitivityFromSlider(0.4567)).toBe(0.46);
    expect(sensitivityFromSlider(1.7)).toBe(1);
    expect(feelFromSlider(0.5)).toBe(75);
    expect(feelFromSlider(1)).toBe(150);
  });

  test('detector options carry every setting', () => {
    const s = { ...defaultDetectSettings('groove'), sensitivity: 0.3, layered: false, tomGain: 1.5 };
    expect(detectorOptions(s)).toMatchObject({ sensitivity: 0.3, layered: false, kit: 'groove', tomGain: 1.5, gains: { kick: 1 } });
  });
});

describe('file drags and drops', () => {
  test.each([
    [['Files'], true],
    [['application/x-moz-file', 'Files'], true],
    [['Files', 'DownloadURL'], false],
    [['text/plain'], false],
    [[], false],
  ])('types %j count as a file drag: %s', (types, expected) => {
    expect(isFileDrag(types)).toBe(expected);
  });

  const f = (name: string, type: string, size: number) => ({ name, type, size });
  test.each([
    ['a PNG', [f('x.png', 'image/png', 10)], NO_AUDIO_TEXT],
    ['nothing', [], NO_AUDIO_TEXT],
    ['an empty WAV', [f('x.wav', '', 0)], 'That file is empty.'],
    ['a WAV over 250 MiB', [f('x.wav', 'audio/wav', MAX_SOURCE_BYTES + 1)], 'That file is larger than 250 MB.'],
  ])('%s is refused with a status text', (_, files, text) => {
    expect(pickDroppedFile(files)).toEqual({ error: text });
  });

  test('the first audio file is taken, by type or by extension in any case', () => {
    const files = [f('notes.txt', 'text/plain', 5), f('LOOP.AIFF', '', 100), f('b.wav', 'audio/wav', 100)];
    expect(pickDroppedFile(files)).toEqual({ file: files[1] });
    expect(pickDroppedFile([f('take', 'audio/mpeg', MAX_SOURCE_BYTES)])).toEqual({ file: f('take', 'audio/mpeg', MAX_SOURCE_BYTES) });
  });
});

describe('analysis chain', () => {
  const loop = rockLoop();
  const base = (): ChainInputs => ({
    buffer: loop.buffer,
    tempo: LOOP_BPM,
    gridDiv: 4,
    options: detectorOptions(defaultDetectSettings()),
    edits: EMPTY_EDITS,
    feelTiming: 100,
    feelDynamics: 100,
  });

  function counted() {
    const engine = { fitGrid: vi.fn(fitGrid), applyFeel: vi.fn(applyFeel), applyEdits: vi.fn(applyEdits) };
    return { engine, run: createAnalysisChain(engine) };
  }

  test('each setting re-runs the stages from its own on, and nothing else', () => {
    const { engine, run } = counted();
    const first = run(base());
    expect(first.analysis!.onsets.length).toBeGreaterThan(0);
    expect(first.edited!.onsets).toEqual(first.analysis!.onsets.map((o, i) => ({ ...o, srcIdx: i })));
    expect(first.muted).toBe(first.edited);
    expect(engine.fitGrid).toHaveBeenCalledTimes(1);

    // Same inputs in fresh objects: nothing runs.
    expect(run(base())).toBe(first);
    expect(engine.fitGrid).toHaveBeenCalledTimes(1);

    const feel = run({ ...base(), feelTiming: 50 });
    expect(engine.fitGrid).toHaveBeenCalledTimes(1);
    expect(feel.analysis).toBe(first.analysis);
    expect(feel.final).not.toBe(first.final);

    const muted = run({ ...base(), feelTiming: 50, edits: { ...EMPTY_EDITS, muteSteps: [0] } });
    expect(engine.fitGrid).toHaveBeenCalledTimes(1);
    expect(engine.applyEdits).toHaveBeenCalledTimes(1);
    expect(muted.muted!.onsets.every((o) => o.gridIndex % 16 !== 0)).toBe(true);
    expect(muted.muted!.onsets.length).toBeLessThan(first.analysis!.onsets.length);

    for (const change of [{ gridDiv: 3 }, { tempo: LOOP_BPM / 2 }, { options: { ...base().options, sensitivity: 0.2 } }]) {
      const calls = engine.fitGrid.mock.calls.length;
      run({ ...base(), ...change });
      expect(engine.fitGrid).toHaveBeenCalledTimes(calls + 1);
    }
  });

  test('no buffer gives no analysis at any stage', () => {
    const { engine, run } = counted();
    expect(run({ ...base(), buffer: null })).toEqual({ analysis: null, edited: null, muted: null, final: null });
    expect(engine.fitGrid).not.toHaveBeenCalled();
  });

  test('muting leaves out hits on the muted steps of every bar, under any grid', () => {
    const at = (gridIndex: number) => ({ gridIndex }) as GridOnset;
    const a = { onsets: [0, 2, 6, 8, 14, 12 + 6].map(at) } as AnalysisResult;
    // 8th-note triplets: 12 steps a bar, so step 18 is step 6 of bar two.
    expect(muteAnalysis(a, [6], 3).onsets.map((o) => o.gridIndex)).toEqual([0, 2, 8, 14]);
    expect(muteAnalysis(a, [], 3)).toBe(a);
  });
});

describe('groove stats', () => {
  test('without an analysis every stat shows a dash', () => {
    expect(grooveStats(null, 4).map((s) => s.value)).toEqual(['\u2014', '\u2014', '\u2014', '\u2014']);
  });
  test.each([
    [-3.25, 'Push', '3.3 ms'],
    [0, 'Push', '0.0 ms'],
    [4.04, 'Drag', '4.0 ms'],
  ])('a mean deviation of %s reads %s %s', (mean, label, value) => {
    const a = { swingPct: 54.26, meanDevMs: mean, tightnessMs: 7.05, steps: 32 } as AnalysisResult;
    const stats = grooveStats(a, 4);
    expect(stats[1]).toMatchObject({ label, value });
    expect(stats[0].value).toBe('54.3%');
    expect(stats[3].value).toBe('2 \u00d7 16');
  });
});

describe('detection reset', () => {
  test('balance, full-kit gains, voice switches and layering return; sensitivity, grid and kit mode stay', () => {
    const changed = {
      ...defaultDetectSettings('groove'),
      sensitivity: 0.3,
      gridDiv: 3 as const,
      layered: false,
      gains: { kick: 2, snare: 0, hat: 1.5 },
      tomGain: 0.25,
      voices: { kick: false, snare: true, hat: false, toms: true, cymbals: false, ride: true },
    };
    expect(resetDetection(changed)).toEqual({ ...defaultDetectSettings('groove'), sensitivity: 0.3, gridDiv: 3 });
  });
});
