// The Extract workspace: the one screen, owning its state and drawing the faceplate.
import './extract.css';
import type { ExtractViewProps } from '../ExtractStandIn';
import { Faceplate, type FaceplateChrome } from './Faceplate';
import { useAudition } from './useAudition';
import { useExtract, type ExtractModel } from './useExtract';

export function ExtractView(props: ExtractViewProps & { chrome: FaceplateChrome }) {
  const base = useExtract(props.loadRequest, props.onUserFile);
  const audition = useAudition(base, { active: props.active, hostPlaying: props.hostPlaying });
  const m: ExtractModel = { ...base, audition, playPad: audition.playPad };
  return <Faceplate m={m} chrome={props.chrome} loadId={props.loadRequest?.id ?? null} hostBpm={props.hostBpm} hostPlaying={props.hostPlaying} />;
}
