// A section of a song heard from the song map stops when the map's song is no longer what is
// shown: a part opened in the editor, or another source loaded.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { createAuditionEngine, type AuditionInputs } from '../../src/audition/engine';
import type { SongMap } from '../../src/engine/songMap';
import { MIX_DEFAULT } from '../../src/shell/settings';
import { NO_INPUTS } from '../../src/audition/auditionCore';
import { buffer, rig } from './fakeAudio';

const MAP = { barSec: 2 } as SongMap;
const SONG = buffer(64);

function onTheMap(bridge: boolean) {
  const r = rig({ bridge });
  const engine = createAuditionEngine(r.deps, MIX_DEFAULT);
  let inputs: AuditionInputs = { ...NO_INPUTS, raw: SONG, songMap: MAP, kitKey: 'session' };
  engine.update(inputs);
  const change = (patch: Partial<AuditionInputs>) => {
    inputs = { ...inputs, ...patch };
    engine.update(inputs);
  };
  return { r, engine, change };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const PART = buffer(16);
const NEW_SONG = buffer(70);

test.each<[string, Partial<AuditionInputs>]>([
  ['a part of the song opens in the editor', { current: PART }],
  ['another source loads, mapped as a song', { raw: NEW_SONG, songMap: { barSec: 2.1 } as SongMap }],
  ['another source loads and is still being read', { raw: null, songMap: null }],
])('%s: the section stops, in the plug-in and on the page', (_name, patch) => {
  const native = onTheMap(true);
  native.engine.listenSection('g:A', 0, 8);
  expect(native.engine.state().listening).toBe('g:A');
  native.change(patch);
  expect(native.r.messages.map((m) => m.type)).toContain('previewStop');
  expect(native.r.messages.map((m) => m.type).indexOf('previewStop')).toBeGreaterThan(native.r.messages.map((m) => m.type).indexOf('previewShot'));
  expect(native.engine.state().listening).toBeNull();

  const page = onTheMap(false);
  page.engine.listenSection('g:A', 0, 8);
  const section = page.r.ctx().sources[0];
  expect(section.stoppedAt).toBeNull();
  page.change(patch);
  expect(section.stoppedAt).not.toBeNull();
  expect(page.engine.state().listening).toBeNull();
});

test('a change that leaves the song shown lets the section play on', () => {
  const { r, engine, change } = onTheMap(true);
  engine.listenSection('g:A', 0, 8);
  change({ tempo: 121, click: true });
  expect(r.messages.map((m) => m.type)).toEqual(['previewShot']);
  expect(engine.state().listening).toBe('g:A');
});
