// The audition's fast-changing values (the playhead, the pad meters' feed, the mix graph) for
// the parts of the screen that show them, without threading them through every part above.
// A part that reads them outside the provider fails at once rather than showing a still meter.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { PadPing } from '../../audition/padPings';
import type { AuditionModel } from './useAudition';

const AuditionLiveContext = createContext<AuditionModel | null>(null);

export function AuditionLive({ audition, children }: { audition: AuditionModel; children: ReactNode }) {
  return <AuditionLiveContext.Provider value={audition}>{children}</AuditionLiveContext.Provider>;
}

/** The workspace's audition; throws when no `AuditionLive` is above. */
export function useAuditionLive(): AuditionModel {
  const audition = useContext(AuditionLiveContext);
  if (!audition) throw new Error('the audition is read outside its AuditionLive provider');
  return audition;
}

/**
 * Where the audition is, in seconds of the loop, on every frame while it plays (also while it
 * plays on until a new start takes over); null while it does not.
 */
export function usePlayhead(): number | null {
  const { engine, state } = useAuditionLive();
  const [at, setAt] = useState(() => engine.position());
  useEffect(() => {
    setAt(engine.position());
    return engine.onPosition(setAt);
  }, [engine]);
  return state.playing === null && !state.restarting ? null : at;
}

/** The playhead as a fraction of `duration`, or null. */
export function usePlayProgress(duration: number): number | null {
  const at = usePlayhead();
  if (at === null || !(duration > 0)) return null;
  return Math.min(1, Math.max(0, at / duration));
}

/** What the pad meters follow: the audition's playhead, the kit's sample peaks and the pad plays. */
export interface PadFeed {
  playhead(): number | null;
  samplePeaks: Readonly<Record<string, number>>;
  pings: PadPing[];
}

export function usePadFeed(): PadFeed {
  const { engine, state } = useAuditionLive();
  const peaks = state.samplePeaks;
  return useMemo(
    () => ({
      playhead: () => engine.padPlayhead(),
      samplePeaks: peaks as Readonly<Record<string, number>>,
      pings: engine.padPings(),
    }),
    [engine, peaks],
  );
}
