// The analysis of the shown buffer, computed by the engine runner off the page's thread. While
// a changed setting is analysed, the last result of the same buffer stays shown; a new buffer
// shows nothing until its own result arrives.
import { useEffect, useState } from 'react';
import type { AnalysisResult, AudioBufferLike, DetectorOptions } from '../../engine/types';
import { isAbandoned, type EngineRunner } from '../../extract/engineClient';

export interface EngineAnalysis {
  /** Undefined where the runner has no worker: the chain then analyses on the page itself. */
  analysis: AnalysisResult | null | undefined;
  /** The analysis belongs to the current settings, not to earlier ones. */
  current: boolean;
  /** A new buffer waits for its first result. */
  waiting: boolean;
}

interface Done {
  buffer: AudioBufferLike;
  key: string;
  result: AnalysisResult | null;
}

export function useEngineAnalysis(
  runner: EngineRunner,
  buffer: AudioBufferLike | null,
  tempo: number,
  gridDiv: number,
  options: DetectorOptions,
): EngineAnalysis {
  const [done, setDone] = useState<Done | null>(null);
  const key = JSON.stringify([tempo, gridDiv, options]);
  useEffect(() => {
    // A song's map is shown instead of a buffer: the one analysed last is shown no longer.
    if (runner.hasWorker && !buffer) runner.releaseAnalysis();
    if (!runner.hasWorker || !buffer) return;
    let live = true;
    runner.analyze(buffer, tempo, gridDiv, options).then(
      (result) => {
        if (live) setDone({ buffer, key, result });
      },
      (e) => {
        if (!live || isAbandoned(e)) return;
        console.error('analysis failed:', e);
        setDone({ buffer, key, result: null });
      },
    );
    return () => {
      live = false;
    };
    // The key stands for tempo, grid and options.
  }, [runner, buffer, key]);
  if (!runner.hasWorker) return { analysis: undefined, current: true, waiting: false };
  if (!buffer) return { analysis: null, current: true, waiting: false };
  if (!done || done.buffer !== buffer) return { analysis: null, current: false, waiting: true };
  return { analysis: done.result, current: done.key === key, waiting: false };
}
