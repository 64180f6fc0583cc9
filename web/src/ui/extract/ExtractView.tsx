// The Extract workspace: the one screen, owning its state and drawing the faceplate.
import './extract.css';
import './console.css';
import { useMemo } from 'react';
import type { ExtractViewProps } from '../ExtractStandIn';
import { Faceplate, type FaceplateChrome } from './Faceplate';
import { createHeldKit } from '../../midi/heldKit';
import { useMidiInput } from '../../midi/useMidiInput';
import { AuditionLive } from './auditionLive';
import { padPlayers } from './padPlayers';
import { useAudition } from './useAudition';
import { useExport } from './useExport';
import { useExtract, type ExtractModel } from './useExtract';

export function ExtractView(props: ExtractViewProps & { chrome: FaceplateChrome }) {
  const base = useExtract(props.loadRequest, props.onUserFile, {
    restoreState: props.restoreState,
    active: props.active,
    onEditState: props.onEditState,
    onSourceAudio: props.onSourceAudio,
  });
  // What the native side holds of the kit: a pad it holds is played by its note.
  const held = useMemo(createHeldKit, []);
  // The audition plays the console's kit at its pad levels, and writes what is played with Rec armed into the groove.
  const audition = useAudition(base, { active: props.active, hostPlaying: props.hostPlaying, nativeAudition: props.nativeAudition }, held);
  useMidiInput({ exportMap: base.exportMap, playPad: audition.playPad, kit: base.kit, held }, props.active);
  const m: ExtractModel = { ...base, audition };
  // One pair for the life of the workspace, so that the parts given it can skip a redraw.
  const pads = useMemo(() => padPlayers(audition.engine), [audition.engine]);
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
    <AuditionLive audition={audition}>
      <Faceplate m={m} exp={exp} chrome={props.chrome} loadId={props.loadRequest?.id ?? null} hostBpm={props.hostBpm} hostPlaying={props.hostPlaying} pads={pads} />
    </AuditionLive>
  );
}
