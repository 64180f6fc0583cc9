import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { currentExportMap, distinctNotes } from '../../src/engine/exportMaps';
import { BUILT_IN_KITS, builtInFile, DEFAULT_KIT_ID, type FileStem, VOICE_STEMS } from '../../src/kit/builtInKits';
import { KIT_PEAK, kitAddresses, NEAR_SILENT, PEAK_TOLERANCE } from '../../src/kit/resolveKit';
import { kitUploadPlan } from '../../src/midi/kitUpload';
import { DEMO_LOOPS } from '../../src/shell/loopList';

// The native side voices a new instance with the kit the page uploads first, and accepts the
// built-in one-shots and demo loops by name: its tables, read from its source so that neither side
// can drift.
const defaultKitHeader = readFileSync(new URL('../../../engine/DefaultKit.h', import.meta.url), 'utf8');
const oneShotsHeader = readFileSync(new URL('../../../engine/EmbeddedOneShots.h', import.meta.url), 'utf8');

function nativeDefaultKit(): [number, string, number][] {
  const table = /defaultKitPads\[\]\s*=\s*\{([\s\S]*?)\};/.exec(defaultKitHeader);
  if (!table) throw new Error('defaultKitPads not found in DefaultKit.h');
  return [...table[1].matchAll(/\{\s*(\d+),\s*"([^"]+)",\s*(\d+)\s*\}/g)].map((m) => [Number(m[1]), m[2], Number(m[3])]);
}

function nativeNames(tableName: string): string[] {
  const table = new RegExp(tableName + '\\[\\]\\s*=\\s*\\{([\\s\\S]*?)\\};').exec(oneShotsHeader);
  if (!table) throw new Error(tableName + ' not found in EmbeddedOneShots.h');
  return [...table[1].matchAll(/"([^"]+)"/g)].map((m) => m[1]);
}

const nativeOneShots = (): string[] => nativeNames('builtInOneShotNames');

const fileOf = (url: string): string => url.slice(url.lastIndexOf('/') + 1);

describe("the native side's kit tables against the page's", () => {
  test("a new instance's kit is the page's first upload: the default kit without a catalogue, default notes and levels", () => {
    const addresses = kitAddresses(DEFAULT_KIT_ID, {}, []);
    const plan = kitUploadPlan(addresses, distinctNotes(currentExportMap(undefined)), {});
    expect(plan.every((e) => e.gain === 1)).toBe(true);
    expect(nativeDefaultKit()).toEqual(plan.map((e) => [e.note, fileOf(e.sample), e.group]));
    expect(nativeDefaultKit()).toHaveLength(16);
  });

  test('the native side brings the samples to the same peak', () => {
    const constant = (name: string): number => Number(new RegExp(name + '\\s*=\\s*([\\d.]+)').exec(defaultKitHeader)?.[1]);
    expect([constant('kitPeak'), constant('kitPeakTolerance'), constant('kitNearSilence')]).toEqual([KIT_PEAK, PEAK_TOLERANCE, NEAR_SILENT]);
  });

  test('the one-shots it accepts by name are the built-in kits\' files, and only those', () => {
    const stems = new Set<FileStem>(Object.values(VOICE_STEMS) as FileStem[]);
    const files = BUILT_IN_KITS.flatMap((k) => [...stems].map((s) => builtInFile(k.id, s))).filter((f): f is string => f !== undefined);
    expect(files).toHaveLength(24);
    expect([...nativeOneShots()].sort()).toEqual([...files].sort());
  });

  test("the demo loops a project's pad may name are the page's demo loops", () => {
    expect([...nativeNames('builtInDemoLoopNames')].sort()).toEqual(DEMO_LOOPS.map((l) => fileOf(l.url)).sort());
  });
});
