// The KIT EDITOR overlay: the pads of the export map as cards on the left, a browser of
// candidate sounds for the selected pad on the right. It keeps only what the user is
// looking at; every change of the kit goes through the kit model.
import './kiteditor.css';
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import type { VoiceId } from '../../engine/types';
import { CUSTOM_KIT_ID } from '../../kit/builtInKits';
import { saveLabel } from '../../kit/kitEditorView';
import type { PadLane } from '../../kit/kitView';
import type { CustomPads } from '../../shell/settings';
import { PadStrips } from '../controls/PadStrips';
import { Chevron, Die, Padlock, PlayTriangle } from './kitEditorIcons';
import type { PadFeed } from './auditionLive';
import type { PlayPad } from './padPlayers';
import { SoundBrowser } from './SoundBrowser';
import type { KitModel } from './useKit';

export interface KitEditorProps {
  kit: KitModel;
  lanes: readonly PadLane[];
  hits: Parameters<typeof PadStrips>[0]['hits'];
  duration: number;
  pads: PadFeed;
  /** A pad tried here is heard, never recorded. */
  auditionPad: PlayPad;
}

const NO_PADS: CustomPads = {};

// A card's buttons act without also selecting the card.
const own = (act: () => void) => (e: MouseEvent) => {
  e.stopPropagation();
  act();
};

function SaveControl({ kit }: { kit: KitModel }) {
  const [name, setName] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const saving = name !== null;
  useEffect(() => {
    if (saving) field.current?.focus();
  }, [saving]);
  if (name === null) {
    return (
      <button type="button" className="tgf-hbtn tgf-ke-hbtn" onClick={() => setName('')}>
        Save kit…
      </button>
    );
  }
  const trimmed = name.trim();
  const save = () => {
    if (trimmed === '') return;
    kit.saveKit(trimmed);
    setName(null);
  };
  return (
    <>
      <input
        ref={field}
        className="tgf-kinput tgf-ke-name"
        placeholder="Kit name"
        aria-label="Kit name"
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') save();
          else if (e.key === 'Escape') setName(null);
        }}
      />
      <button type="button" className="tgf-hbtn tgf-ke-hbtn" disabled={trimmed === ''} onClick={save}>
        {saveLabel(trimmed, kit.state.saved)}
      </button>
    </>
  );
}

export function KitEditor({ kit, lanes, hits, duration, pads: feed, auditionPad }: KitEditorProps) {
  const target = kit.editorTarget!;
  const pads = kit.state.kitId === CUSTOM_KIT_ID ? kit.state.pads : NO_PADS;

  const card = (lane: PadLane) => {
    const voice = lane.band;
    const locked = pads[voice]?.locked === true;
    return (
      <>
        <div className="tgf-padcard-r">
          <span className="tgf-ke-lamp tgf-ke-lamp--sm" />
          <span className="tgf-padcard-n">{lane.name}</span>
          <span className="tgf-padcard-note">{lane.note}</span>
          <span className="tgf-flex" />
          <button
            type="button"
            className="tgf-kbtn"
            data-on={locked ? 'true' : 'false'}
            aria-label={(locked ? 'Unlock ' : 'Lock ') + lane.name}
            title={locked ? 'Locked — Fill and Shuffle leave it alone' : 'Lock this pad'}
            onClick={own(() => kit.toggleLock(voice))}
          >
            <Padlock closed={locked} />
          </button>
          <button type="button" className="tgf-kbtn tgf-kbtn--round" aria-label={'Play ' + lane.name} onClick={own(() => auditionPad(voice, 110))}>
            <PlayTriangle />
          </button>
        </div>
        <div className="tgf-padcard-r">
          <button type="button" className="tgf-kbtn" aria-label={'Previous ' + lane.name + ' sound'} onClick={own(() => kit.step(voice, -1))}>
            <Chevron dir="l" />
          </button>
          <span className="tgf-padcard-s" title={lane.sample ?? 'Kit default'} data-testid="pad-sample">
            {lane.sample ?? (lane.via ? '— plays the ' + lane.via : 'Kit default')}
          </span>
          <button type="button" className="tgf-kbtn" aria-label={'Next ' + lane.name + ' sound'} onClick={own(() => kit.step(voice, 1))}>
            <Chevron dir="r" />
          </button>
        </div>
      </>
    );
  };

  return (
    <div className="tgf-card tgf-kit-editor" role="dialog" aria-label="Kit editor">
      <div className="tgf-ke-head">
        <span className="tgf-ke-title">KIT EDITOR</span>
        <span className="tgf-ke-kit">{kit.name}</span>
        <span className="tgf-flex" />
        {kit.storageNote && (
          <span className="tgf-ke-note" role="status">
            {kit.storageNote}
          </span>
        )}
        <button type="button" className="tgf-hbtn tgf-ke-hbtn" title="Re-roll every pad you haven't locked" onClick={kit.shuffleUnlocked}>
          <Die />
          Shuffle unlocked
        </button>
        <SaveControl kit={kit} />
        <button type="button" className="tgf-card-cta tgf-ke-done" onClick={kit.closeEditor}>
          Done
        </button>
      </div>
      <div className="tgf-ke-body">
        <div className="tgf-ke-pads tgf-scroll">
          <PadStrips
            variant="cards"
            lanes={lanes}
            levels={kit.padLevels}
            onLevel={(voice, level) => kit.setPadLevel(voice, level ?? null)}
            hits={hits}
            duration={duration}
            playhead={feed.playhead}
            samplePeaks={feed.samplePeaks}
            pings={feed.pings}
            selected={target}
            renderCard={card}
            onSelect={(voice) => kit.openEditor(voice as VoiceId)}
          />
        </div>
        <SoundBrowser kit={kit} lanes={lanes} pads={pads} />
      </div>
    </div>
  );
}
