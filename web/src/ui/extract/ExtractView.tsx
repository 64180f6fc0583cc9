// The Extract workspace: the one screen, owning its state and drawing the faceplate.
import './extract.css';
import './console.css';
import { useState } from 'react';
import type { ExtractViewProps } from '../ExtractStandIn';
import { readMix } from '../../shell/settings';
import { Faceplate, type FaceplateChrome } from './Faceplate';
import { useExport } from './useExport';
import { useExtract } from './useExtract';

export function ExtractView(props: ExtractViewProps & { chrome: FaceplateChrome }) {
  const m = useExtract(props.loadRequest, props.onUserFile);
  // The stored mix levels, which WAV exports print at; the mixer's faders will set them.
  const [mix] = useState(readMix);
  const exp = useExport({
    sourceName: m.source.sourceName,
    current: m.source.currentBuffer,
    final: m.derived.final,
    choice: m.exportChoice,
    kit: m.kit,
    mix,
    onExportState: props.onExportState,
  });
  return <Faceplate m={m} exp={exp} chrome={props.chrome} loadId={props.loadRequest?.id ?? null} hostBpm={props.hostBpm} />;
}
