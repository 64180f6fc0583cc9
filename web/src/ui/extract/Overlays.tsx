// What covers the canvas: the KIT EDITOR while it has a pad, else the root's overlay (the
// library or MIDI Remap), and the veil that invites a drop while a file is dragged over.
import type { ReactNode } from 'react';
import { LANE_LABELS } from '../../engine/voices';
import type { KitModel } from './useKit';

function KitEditorFrame({ kit }: { kit: KitModel }) {
  const target = kit.editorTarget!;
  return (
    <div className="tgf-card tgf-kit-editor" role="dialog" aria-label="Kit editor">
      <div className="tgf-row">
        <span className="tgf-cap">Kit editor</span>
        <span className="tgf-kitname">{kit.name}</span>
        <span className="tgf-badge" data-testid="kit-editor-pad">
          {LANE_LABELS[target]}
        </span>
        <span className="tgf-flex" />
        <button type="button" className="tgf-mini" data-on="false" onClick={kit.closeEditor}>
          Close
        </button>
      </div>
      {/* The pad cards and the sound browser take this well. */}
      <div className="tgf-well tgf-kit-editor-well" />
    </div>
  );
}

export function Overlays({ kit, overlay, dropHighlight }: { kit: KitModel; overlay: ReactNode; dropHighlight: boolean }) {
  const covering = kit.editorTarget ? <KitEditorFrame kit={kit} /> : overlay;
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
