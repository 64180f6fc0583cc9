// The lower panel: the lens list and the current lens's body.
import { inputNotes } from '../../midi/noteMap';
import { useEffect, useMemo, useRef, useState } from 'react';
import { EXPORT_MAPS } from '../../engine/exportMaps';
import type { AnalysisResult, VoiceId } from '../../engine/types';
import { isWavChoice } from '../../extract/exportChoice';
import { CUSTOM_KIT_ID } from '../../kit/builtInKits';
import { noCatalogueReason, padLanes, playsSessionKit } from '../../kit/kitView';
import { CONTENT_API_BASE } from '../../shell/endpoints';
import { PadStrips } from '../controls/PadStrips';
import { LENSES, lensInfo } from './lenses';
import type { ExtractModel } from './useExtract';
import { GrooveDnaView } from './GrooveDnaView';
import { PocketView } from '../views/PocketView';
import { VelocityView } from '../views/VelocityView';
import { WidthMeasure } from '../views/WidthMeasure';
import { KeysView } from '../views/KeysView';
import { grooveLitVoices } from '../../views/keys';
import { useAuditionLive, usePadFeed, usePlayhead } from './auditionLive';
import type { PlayPad } from './padPlayers';

/** The pads the kit shows: those of the export map, or General MIDI's while a WAV render is chosen. */
export function kitLanes(m: ExtractModel) {
  const map = isWavChoice(m.exportChoice) ? EXPORT_MAPS[0] : m.exportMap;
  return padLanes(map, m.kit.state.kitId, m.kit.state.pads, m.kit.catalogue);
}

function KitLens({ m }: { m: ExtractModel }) {
  const { kit } = m;
  const pads = usePadFeed();
  const custom = kit.state.kitId === CUSTOM_KIT_ID;
  const lanes = kitLanes(m);
  return (
    <>
      <div className="tgf-well tgf-kitbar">
        <span className="tgf-label tgf-acc">{custom ? 'Custom kit' : 'Artist kit'}</span>
        <span className="tgf-kitbar-t">
          {custom ? (
            "Click a pad's name to change its sound"
          ) : playsSessionKit(kit.state.kitId, kit.catalogue) ? (
            <>
              Auditioning with the <b>Session Kit</b> — {noCatalogueReason(CONTENT_API_BASE)} for {kit.name}’s samples
            </>
          ) : (
            <>
              Auditioning with <b>{kit.name}</b> · edit any pad to make it yours
            </>
          )}
        </span>
        <button type="button" className="tgf-hbtn tgf-kitbar-b" title="Re-roll every pad you haven't locked" onClick={kit.shuffleUnlocked}>
          Shuffle unlocked
        </button>
        <button type="button" className="tgf-hbtn tgf-kitbar-b" data-tour="kit-edit" onClick={() => kit.openEditor('low')}>
          Edit kit…
        </button>
      </div>
      <PadStrips
        lanes={lanes}
        levels={kit.padLevels}
        onLevel={(voice, level) => kit.setPadLevel(voice, level ?? null)}
        hits={m.derived.final?.onsets ?? []}
        duration={m.source.currentBuffer?.duration ?? 0}
        playhead={pads.playhead}
        samplePeaks={pads.samplePeaks}
        pings={pads.pings}
        onName={(voice) => kit.openEditor(voice as VoiceId)}
      />
    </>
  );
}

/** How long a played key stays lit. */
const LIT_MS = 140;

/** While the groove plays, the keys its hits sound light as the playhead passes them. */
function useGrooveLit(m: ExtractModel): ReadonlySet<VoiceId> {
  const { state } = useAuditionLive();
  const at = usePlayhead();
  const grooving = state.playing === 'groove' || state.playing === 'both';
  const hits = m.derived.final?.onsets;
  const lit = grooving && at !== null && hits ? grooveLitVoices(hits, at) : [];
  // The same set while the same keys stay lit, so the keyboard is not drawn again for nothing.
  const key = lit.join(' ');
  return useMemo(() => new Set(key === '' ? [] : (key.split(' ') as VoiceId[])), [key]);
}

function KeysLens({ m, playPad }: { m: ExtractModel; playPad: PlayPad }) {
  const [lit, setLit] = useState<ReadonlySet<VoiceId>>(new Set());
  const timers = useRef(new Map<VoiceId, ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const all = timers.current;
    return () => all.forEach((t) => clearTimeout(t));
  }, []);
  const play = (voice: VoiceId, pressedAt: number) => {
    playPad(voice, 100, pressedAt);
    setLit((s) => new Set(s).add(voice));
    clearTimeout(timers.current.get(voice));
    timers.current.set(
      voice,
      setTimeout(() => {
        timers.current.delete(voice);
        setLit((s) => {
          const next = new Set(s);
          next.delete(voice);
          return next;
        });
      }, LIT_MS),
    );
  };
  // A WAV render plays the General MIDI pads; a timing template plays them too.
  const map = isWavChoice(m.exportChoice) ? EXPORT_MAPS[0] : m.exportMap;
  const notes = inputNotes(map);
  // Notes from a controller light their key as a press does.
  const litPad = m.audition.state.litPad;
  const grooveLit = useGrooveLit(m);
  const shown = useMemo(() => {
    const all = new Set([...lit, ...grooveLit]);
    if (litPad) all.add(litPad);
    return all;
  }, [lit, grooveLit, litPad]);
  return (
    <div className="tgf-keys-lens">
      <KeysView notes={notes} laneNames={map.laneNames} lit={shown} play={play} />
      <div className="tgf-keys-side">
        <RecButton armed={m.audition.recArmed} setArmed={m.audition.setRecArmed} />
        <ClickSwitches audition={m.audition} />
        <RecHint armed={m.audition.recArmed} playing={m.audition.state.playing !== null} />
      </div>
    </div>
  );
}

/** The metronome and the count-in: page memory, read by the next audition start. */
function ClickSwitches({ audition }: { audition: ExtractModel['audition'] }) {
  const { click, setClick, countIn, setCountIn } = audition;
  return (
    <div className="tgf-seg tgf-seg--dim tgf-seg--full tgf-click-seg" role="group" aria-label="Metronome">
      <button type="button" data-on={click ? 'true' : 'false'} aria-pressed={click} title="Metronome during the audition, accented on the downbeat" onClick={() => setClick(!click)}>
        Click
      </button>
      <button type="button" data-on={countIn ? 'true' : 'false'} aria-pressed={countIn} title="One bar of clicks before playback starts" onClick={() => setCountIn(!countIn)}>
        Count-in
      </button>
    </div>
  );
}

function RecButton({ armed, setArmed }: { armed: boolean; setArmed(on: boolean): void }) {
  return (
    <button
      type="button"
      className="tgf-hbtn tgf-rec"
      data-armed={armed ? 'true' : undefined}
      aria-pressed={armed}
      title="While the groove loops, notes you play (keys or MIDI controller) are added at the moment you hit them — unquantized"
      onClick={() => setArmed(!armed)}
    >
      <span className="tgf-rec-lamp" />
      {armed ? 'Rec armed' : 'Rec'}
    </button>
  );
}

function RecHint({ armed, playing }: { armed: boolean; playing: boolean }) {
  const warn = armed && !playing;
  return (
    <div className="tgf-rec-hint" data-warn={warn ? 'true' : undefined}>
      {warn ? 'Start the groove and play along.' : 'Armed, what you play records into the groove.'}
    </div>
  );
}

/** The lens's own view of the shown hits; nothing for a lens whose view lives elsewhere. */
function LensView({ m, analysis, playPad }: { m: ExtractModel; analysis: AnalysisResult; playPad: PlayPad }) {
  switch (m.lens) {
    case 'keys':
      return <KeysLens m={m} playPad={playPad} />;
    case 'pocket':
      return <WidthMeasure>{(w) => <PocketView analysis={analysis} hover={m.hover} setHover={m.setHover} nudge={m.nudgeNote} width={w} />}</WidthMeasure>;
    case 'dna':
      return m.stepSummary ? <GrooveDnaView summary={m.stepSummary} gridDiv={m.settings.gridDiv} muted={m.muteSteps} onToggle={m.toggleStep} /> : null;
    case 'vel':
      return <WidthMeasure>{(w) => <VelocityView analysis={analysis} hover={m.hover} setHover={m.setHover} velocity={m.setVelocity} width={w} />}</WidthMeasure>;
    default:
      return null;
  }
}

const TOUR: Partial<Record<string, string>> = { pocket: 'pocket', keys: 'keys' };

/** `playPad` sounds the keys, and records them while Rec is armed and an audition plays. */
export function LensPanel({ m, playPad }: { m: ExtractModel; playPad: PlayPad }) {
  const lens = lensInfo(m.lens);
  const muted = m.derived.muted;
  const stepsPerBar = 4 * m.settings.gridDiv;
  return (
    <section className="tgf-card tgf-lenses">
      <nav className="tgf-lens-list" aria-label="Lenses">
        {LENSES.map((l) => (
          <button
            key={l.id}
            type="button"
            className="tgf-lens"
            data-on={m.lens === l.id ? 'true' : 'false'}
            style={{ ['--lc' as string]: l.color }}
            onClick={() => m.setLens(l.id)}
          >
            <span className="dot" />
            {l.label}
          </button>
        ))}
      </nav>
      <div className="tgf-lens-body" style={{ ['--lc' as string]: lens.color }} data-lens={lens.id}>
        <div className="tgf-lens-title">
          <span className="tgf-lens-label">{lens.label}</span>
          <span className="tgf-lens-desc">{lens.description(stepsPerBar)}</span>
        </div>
        <div className="tgf-lens-scroll tgf-scroll">
          {lens.id === 'kit' ? (
            <KitLens m={m} />
          ) : muted ? (
            // The lens's own view takes this well.
            <div className="tgf-well tgf-lens-well" data-tour={TOUR[lens.id]} data-testid="lens-well">
              <LensView m={m} analysis={muted} playPad={playPad} />
            </div>
          ) : (
            <div className="tgf-center tgf-lens-empty">Load a loop to see its {lens.label.toLowerCase()}</div>
          )}
        </div>
      </div>
    </section>
  );
}
