// What covers the canvas: the KIT EDITOR while it has a pad, else the root's overlay (the
// library or MIDI Remap), and the veil that invites a drop while a file is dragged over.
import type { ReactNode } from 'react';
import type { PlayPad } from './Console';
import { KitEditor } from './KitEditor';
import { kitLanes, type PadFeed } from './LensPanel';
import type { ExtractModel } from './useExtract';

export interface OverlaysProps {
  m: ExtractModel;
  pads: PadFeed;
  onPlayPad?: PlayPad;
  overlay: ReactNode;
  dropHighlight: boolean;
}

export function Overlays({ m, pads, onPlayPad, overlay, dropHighlight }: OverlaysProps) {
  const covering = m.kit.editorTarget ? (
    <KitEditor
      kit={m.kit}
      lanes={kitLanes(m)}
      hits={m.derived.final?.onsets ?? []}
      duration={m.source.currentBuffer?.duration ?? 0}
      pads={pads}
      onPlayPad={onPlayPad}
    />
  ) : (
    overlay
  );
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
