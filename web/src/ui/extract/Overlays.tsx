// What covers the canvas: the KIT EDITOR while it has a pad, else the root's overlay (the
// library or MIDI Remap), and the veil that invites a drop while a file is dragged over.
import type { ReactNode } from 'react';
import { usePadFeed } from './auditionLive';
import { KitEditor } from './KitEditor';
import { kitLanes } from './LensPanel';
import type { PlayPad } from './padPlayers';
import type { ExtractModel } from './useExtract';

export interface OverlaysProps {
  m: ExtractModel;
  /** The KIT EDITOR's pad play, which never records. */
  auditionPad: PlayPad;
  overlay: ReactNode;
  dropHighlight: boolean;
}

export function Overlays({ m, auditionPad, overlay, dropHighlight }: OverlaysProps) {
  const covering = m.kit.editorTarget ? <LiveKitEditor m={m} auditionPad={auditionPad} /> : overlay;
  return (
    <>
      {covering && <div className="tgf-overlay">{covering}</div>}
      {dropHighlight && (
        <div className="tgf-veil" data-testid="drop-veil">
          <span className="tgf-veil-t">DROP A LOOP OR SONG</span>
          <span className="tgf-veil-s">a drum loop becomes MIDI · a whole song gets split into its sections</span>
        </div>
      )}
    </>
  );
}

/** The KIT EDITOR with its pad meters fed from the audition. */
function LiveKitEditor({ m, auditionPad }: { m: ExtractModel; auditionPad: PlayPad }) {
  return (
    <KitEditor
      kit={m.kit}
      lanes={kitLanes(m)}
      hits={m.derived.final?.onsets ?? []}
      duration={m.source.currentBuffer?.duration ?? 0}
      pads={usePadFeed()}
      auditionPad={auditionPad}
    />
  );
}
