// What the faceplate says of its source. While a load runs, the source it names is the one on
// its way, known by name from the first moment, with no tempo until the load has found one:
// the source being replaced is no longer what the user is looking at.
import type { SourceState } from './load';
import { sourceKind } from './readouts';

export interface SourceReadouts {
  /** None while there is no source. */
  name: string | null;
  /** None while a load has not found the tempo yet. */
  tempo: number | null;
  estimated: boolean;
  /** "DAW capture", "Song" or "Loop"; none while a load has not settled which. */
  kind: string | null;
}

export function sourceReadouts(source: Pick<SourceState, 'sourceName' | 'loading' | 'songMap' | 'tempoEstimated'>, tempo: number): SourceReadouts {
  const { loading } = source;
  if (!loading) return { name: source.sourceName, tempo, estimated: source.tempoEstimated, kind: sourceKind(source.sourceName, !!source.songMap) };
  // A song is mapped at the tempo the load has found.
  const tempoFound = loading.stage === 'mapping';
  return { name: loading.name, tempo: tempoFound ? tempo : null, estimated: tempoFound && source.tempoEstimated, kind: null };
}
