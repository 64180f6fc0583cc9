// The Extract workspace: the one screen, owning its state and drawing the faceplate.
import './extract.css';
import type { ExtractViewProps } from '../ExtractStandIn';
import { Faceplate, type FaceplateChrome } from './Faceplate';
import { useExtract } from './useExtract';

export function ExtractView(props: ExtractViewProps & { chrome: FaceplateChrome }) {
  const m = useExtract(props.loadRequest, props.onUserFile, {
    restoreState: props.restoreState,
    active: props.active,
    onEditState: props.onEditState,
    onSourceAudio: props.onSourceAudio,
  });
  return <Faceplate m={m} chrome={props.chrome} loadId={props.loadRequest?.id ?? null} hostBpm={props.hostBpm} />;
}
