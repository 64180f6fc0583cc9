// The header's play button: idle, waiting (preparing or for the host's bar) or playing.
import { memo } from 'react';
import { playState } from '../../audition/engine';
import type { AuditionModel } from './useAudition';

const Glyph = ({ state }: { state: 'idle' | 'wait' | 'on' }) => (
  <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
    {state === 'on' ? (
      <path d="M3.5 2.5h2.5v9H3.5zM8 2.5h2.5v9H8z" fill="currentColor" />
    ) : state === 'wait' ? (
      <>
        <circle cx="7" cy="7" r="5.2" fill="none" stroke="currentColor" strokeWidth="1.5" />
        <path d="M7 4v3.3l2.2 1.4" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
      </>
    ) : (
      <path d="M4 2.5v9l7.5-4.5z" fill="currentColor" />
    )}
  </svg>
);

export interface PlayButtonProps {
  audition: AuditionModel;
  /** Nothing to play: no source, or no hits for a MIDI audition. */
  disabled: boolean;
  hostPlaying: boolean;
}

export const PlayButton = memo(function PlayButton({ audition, disabled, hostPlaying }: PlayButtonProps) {
  const s = audition.state;
  const state = playState(s);
  // A start armed while the groove plays on to the bar shows what is heard: the groove, which a press stops.
  const title = s.waitingForBar && state === 'wait'
    ? "Waiting for the DAW's next bar — press again to cancel"
    : state === 'on'
      ? 'Stop (Space)'
      : hostPlaying
        ? "Play (Space) — starts on the DAW's next bar"
        : 'Play (Space)';
  return (
    <button type="button" className="tgf-play" data-state={state} disabled={disabled} aria-label={s.playing !== null || s.restarting ? 'Stop' : 'Play'} title={title} onClick={audition.play}>
      <Glyph state={state} />
    </button>
  );
});
