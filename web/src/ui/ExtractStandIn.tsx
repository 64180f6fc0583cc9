// Stands where the Extract workspace goes, with the same properties, until it exists:
// it shows the header and which source the root has handed over.
import type { Chrome } from './chrome';
import type { LoadRequest } from '../shell/captureImport';
import { ShellHeader } from './ShellHeader';
import type { SourceAudio } from '../shell/sourceUpload';
import type { EditStateObject } from '../extract/editState';

export interface ExtractViewProps {
  plugin: true;
  chrome: Chrome;
  active: boolean;
  loadRequest: LoadRequest | null;
  restoreState: ({ id: number } & Record<string, unknown>) | null;
  hostBpm: number;
  hostPlaying: boolean;
  /** Whether the plug-in auditions anything, by its last state; null before its first state and without the bridge. */
  nativeAudition: boolean | null;
  onExportState(x: { filename: string; base64: string } | null): void;
  onEditState(state: EditStateObject): void;
  onSourceAudio(source: SourceAudio): void;
  /** A file of the user's own (dropped or picked) became the source. */
  onUserFile?(): void;
}

function sizeOf(data: LoadRequest['data']): string {
  if (data instanceof ArrayBuffer) return (data.byteLength / 1024).toFixed(0) + ' kB';
  return data.duration.toFixed(2) + ' s';
}

export function ExtractStandIn(props: ExtractViewProps) {
  const req = props.loadRequest;
  return (
    <div className="tgf-shell">
      <ShellHeader chrome={props.chrome} />
      <main className="tgf-body">
        <div className="tgf-source" data-testid="source" data-load-id={req ? String(req.id) : ''}>
          {req ? (
            <>
              <strong>{req.name}</strong>
              {req.bpm ? ' · ' + req.bpm + ' BPM' : ''} · {sizeOf(req.data)}
            </>
          ) : (
            'no source yet'
          )}
        </div>
      </main>
    </div>
  );
}
