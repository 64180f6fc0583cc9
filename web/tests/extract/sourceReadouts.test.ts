import { describe, expect, test } from 'vitest';
import { EMPTY_SOURCE, type LoadStage, type SourceState } from '../../src/extract/load';
import { sourceReadouts } from '../../src/extract/sourceReadouts';
import type { SongMap } from '../../src/engine/songMap';

// A song on show, at the tempo the first load estimated.
const SONG: SourceState = { ...EMPTY_SOURCE, sourceName: 'first-song.wav', bpmOverride: 96, tempoEstimated: true, songMap: {} as SongMap, songMapShown: true };
const loadingOf = (stage: LoadStage): SourceState => ({ ...SONG, busy: true, loading: { stage, name: 'second-song.wav' } });

describe('what the faceplate says of its source', () => {
  test('with nothing loading it names the source, its tempo and its kind', () => {
    expect(sourceReadouts(SONG, 96)).toEqual({ name: 'first-song.wav', tempo: 96, estimated: true, kind: 'Song' });
    expect(sourceReadouts(EMPTY_SOURCE, 120)).toEqual({ name: null, tempo: 120, estimated: false, kind: 'Loop' });
  });

  test.each([
    { stage: 'reading' as const, tempo: null, estimated: false },
    { stage: 'decoding' as const, tempo: null, estimated: false },
    // The tempo stage has let go of the old tempo and found no new one yet: the fallback tempo is no reading.
    { stage: 'tempo' as const, tempo: null, estimated: false },
    { stage: 'mapping' as const, tempo: 96, estimated: true },
  ])('while a second song is $stage, the faceplate names it, never the first, and no tempo it has not found', ({ stage, tempo, estimated }) => {
    expect(sourceReadouts(loadingOf(stage), 96)).toEqual({ name: 'second-song.wav', tempo, estimated, kind: null });
  });
});
