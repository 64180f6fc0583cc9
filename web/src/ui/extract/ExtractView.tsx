// The Extract workspace: the one screen, owning its state and drawing the faceplate.
import './extract.css';
import './console.css';
import { useCallback } from 'react';
import type { ExtractViewProps } from '../ExtractStandIn';
import { useLatest } from '../controls/useLatest';
import { Faceplate, type FaceplateChrome } from './Faceplate';
import { useMidiInput } from '../../midi/useMidiInput';
import { useAudition } from './useAudition';
import { useExport } from './useExport';
import { useExtract, type ExtractModel } from './useExtract';
import type { VoiceId } from '../../engine/types';

export function ExtractView(props: ExtractViewProps & { chrome: FaceplateChrome }) {
  const base = useExtract(props.loadRequest, props.onUserFile, {
    restoreState: props.restoreState,
    active: props.active,
    onEditState: props.onEditState,
    onSourceAudio: props.onSourceAudio,
  });
  const audition = useAudition(base, { active: props.active, hostPlaying: props.hostPlaying });
  const midi = useMidiInput(
    { exportMap: base.exportMap, playPad: audition.playPad, recordPosition: audition.engine.recordPosition, addNote: base.addNote, kit: base.kit },
    props.active,
  );
  const m: ExtractModel = { ...base, audition, playPad: audition.playPad, midi };
  // One callback for the life of the workspace, so that the parts given it can skip a redraw.
  const strike = useLatest(midi.strike);
  const onPlayPad = useCallback((voice: VoiceId, velocity?: number) => strike.current(voice, velocity ?? 100), [strike]);
  // WAV exports print at the mixer's levels.
  const exp = useExport({
    sourceName: m.source.sourceName,
    current: m.source.currentBuffer,
    final: m.derived.final,
    choice: m.exportChoice,
    kit: m.kit,
    mix: audition.mix,
    onExportState: props.onExportState,
  });
  return (
    <Faceplate
      m={m}
      exp={exp}
      chrome={props.chrome}
      loadId={props.loadRequest?.id ?? null}
      hostBpm={props.hostBpm}
      hostPlaying={props.hostPlaying}
      onPlayPad={onPlayPad}
    />
  );
}
