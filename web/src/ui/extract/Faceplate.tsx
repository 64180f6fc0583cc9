// The Extract workspace's faceplate: header, main row, the lower frames and the status bar.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Chrome } from '../chrome';
import { besideScript } from '../../shell/besideScript';
import { AUDIO_ACCEPT } from '../../extract/drop';
import { loadingText } from '../../extract/load';
import { sourceReadouts } from '../../extract/sourceReadouts';
import { openAudioFile as openPickedAudioFile } from '../../extract/openAudioFile';
import { sampleClient } from '../../samples/sampleClient';
import { getBackend } from '../../shell/bridge';
import { isApplePlatform, midiOutHint, shortcutLabels } from '../../extract/readouts';
import { GrooveCard, DetectCard } from './Cards';
import { VuMixer } from '../mixer/VuMixer';
import { TrimView } from './TrimView';
import { TransientsView } from '../views/TransientsView';
import { MidiOutEditor } from '../views/MidiOutEditor';
import { HeaderTempo } from './HeaderTempo';
import { PlayButton } from './PlayButton';
import { SongOverview } from './SongOverview';
import { SongSectionBar } from './SongSectionBar';
import { linkedScroll, scrollForCentre, stepZoom, viewCentre } from '../../extract/settings';
import { midiFitHeight } from '../../views/midiOut';
import type { ExtractModel } from './useExtract';
import type { ExportModel } from './useExport';
import { Console } from './Console';
import { KitPicker } from './KitPicker';
import { LensPanel } from './LensPanel';
import { usePlayProgress } from './auditionLive';
import type { PadPlayers } from './padPlayers';
import { Overlays } from './Overlays';

const LOGO = besideScript('fennel-works-mark-BT_clZyH.png');

export type FaceplateChrome = Chrome & { menu?: ReactNode; statusRight?: ReactNode; overlay?: ReactNode };

const Chevron = ({ dir }: { dir: 'l' | 'r' }) => (
  <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
    <path d={dir === 'l' ? 'M7.5 2 3.5 6l4 4' : 'M4.5 2l4 4-4 4'} fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);

export interface FaceplateProps {
  m: ExtractModel;
  exp: ExportModel;
  chrome: FaceplateChrome;
  loadId: number | null;
  hostBpm: number;
  hostPlaying?: boolean;
  /** How the kit tiles, the keys, the MIDI Out editor and the KIT EDITOR sound a pad. */
  pads: PadPlayers;
}

interface FaceplateHeaderProps {
  chrome: FaceplateChrome;
  loadId: number | null;
  sourceName: string | null;
  trimMode: boolean;
  trimDisabled: boolean;
  setTrimMode(on: boolean): void;
  dropHighlight: boolean;
  openAudioFile(): void;
  auditionTempo: number | null;
  tempo: number | null;
  setAuditionTempo: ExtractModel['setAuditionTempo'];
  hostBpm: number;
  audition: ExtractModel['audition'];
  playDisabled: boolean;
  hostPlaying: boolean;
  shownMode: ExtractModel['auditionMode'];
  hasHits: boolean;
  kit: ExtractModel['kit'];
}

// Drawn from what the header shows alone: an edit of the hits leaves it as it is.
const FaceplateHeader = memo(function FaceplateHeader({
  chrome,
  loadId,
  sourceName,
  trimMode,
  trimDisabled,
  setTrimMode,
  dropHighlight,
  openAudioFile,
  auditionTempo,
  tempo,
  setAuditionTempo,
  hostBpm,
  audition,
  playDisabled,
  hostPlaying,
  shownMode,
  hasHits,
  kit,
}: FaceplateHeaderProps) {
  const title = sourceName ?? '\u2014';
  return (
    <header className="tgf-header">
      <button
        type="button"
        className="tgf-home"
        title="Home — back to the main view"
        aria-label="Thimble Groove home"
        onClick={() => {
          kit.closeEditor();
          setTrimMode(false);
          chrome.onHome();
        }}
      >
        <span className="tgf-wordmark">THIMBLE GROOVE</span>
        <span className="tgf-logo" style={{ WebkitMaskImage: `url(${LOGO})`, maskImage: `url(${LOGO})` }} />
      </button>
      <span className="tgf-divider" />
      <button type="button" className="tgf-hbtn tgf-hbtn--icon" aria-label="Previous starter loop" onClick={chrome.loop.onPrev}>
        <Chevron dir="l" />
      </button>
      <div className="tgf-hbtn tgf-picker" title={title} data-testid="source" data-load-id={loadId === null ? '' : String(loadId)}>
        <span className="tgf-tag" data-testid="loop-tag">{chrome.loop.sub}</span>
        {sourceName ? <strong className="tgf-name">{sourceName}</strong> : <span className="tgf-name">{'\u2014'}</span>}
        <select
          aria-label="Choose a loop"
          value=""
          onChange={(e) => {
            const v = e.target.value;
            e.target.value = '';
            if (v === 'file') openAudioFile();
            else if (v) chrome.loop.onPick(v);
          }}
        >
          <option value="" disabled>
            Choose a loop…
          </option>
          {chrome.loop.options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
          <option value="file">Open an audio file…</option>
        </select>
      </div>
      <button type="button" className="tgf-hbtn tgf-hbtn--icon" aria-label="Next starter loop" onClick={chrome.loop.onNext}>
        <Chevron dir="r" />
      </button>
      {chrome.capture}
      <button
        type="button"
        className="tgf-hbtn"
        data-tour="trim"
        data-on={trimMode ? 'true' : 'false'}
        disabled={trimDisabled}
        title="Trim the source by hand — drag the handles or snap to a bar count"
        onClick={() => setTrimMode(!trimMode)}
      >
        <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
          <circle cx="3.5" cy="10.5" r="2" fill="none" stroke="currentColor" strokeWidth="1.4" />
          <circle cx="10.5" cy="10.5" r="2" fill="none" stroke="currentColor" strokeWidth="1.4" />
          <path d="M4.8 9 11 1.5M9.2 9 3 1.5" stroke="currentColor" strokeWidth="1.4" />
        </svg>
        Trim
      </button>
      <span className="tgf-flex" />
      <button
        type="button"
        className="tgf-drop"
        data-on={dropHighlight ? 'true' : 'false'}
        title="Drag a drum loop or a whole song anywhere onto Thimble Groove — or click to browse. WAV, AIFF, MP3, FLAC, M4A."
        onClick={openAudioFile}
      >
        <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
          <path d="M7 1.5v8M3.5 6 7 9.5 10.5 6M2 12.5h10" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
        </svg>
        <span className="tgf-drop-t">Drop loop / song</span>
      </button>
      <span className="tgf-flex" />
      <HeaderTempo auditionTempo={auditionTempo} tempo={tempo} setAuditionTempo={setAuditionTempo} hostBpm={hostBpm} />
      <PlayButton audition={audition} disabled={playDisabled} hostPlaying={hostPlaying} />
      <div className="tgf-seg" style={{ width: 156, height: 36 }} role="group" aria-label="Audition mode" data-tour="audition">
        {(
          [
            ['loop', 'Loop', 'Hear the loop itself'],
            ['groove', 'MIDI', 'Hear the extracted MIDI through the kit'],
            ['both', 'Both', 'Loop and MIDI together — if it feels doubled, the pocket transferred'],
          ] as const
        ).map(([v, label, t]) => (
          <button key={v} type="button" title={t} data-on={shownMode === v ? 'true' : 'false'} disabled={v !== 'loop' && !hasHits} onClick={() => audition.chooseMode(v)}>
            {label}
          </button>
        ))}
      </div>
      <span className="tgf-divider" />
      <KitPicker kit={kit} />
      {chrome.menu}
    </header>
  );
});

/** The Transients view with the audition's playhead, redrawn on every frame while it plays. */
function LiveTransientsView(props: Omit<Parameters<typeof TransientsView>[0], 'progress'>) {
  return <TransientsView {...props} progress={usePlayProgress(props.analysis.duration)} />;
}

/** The MIDI Out editor with the audition's playhead. */
function LiveMidiOutEditor(props: Omit<Parameters<typeof MidiOutEditor>[0], 'progress'>) {
  return <MidiOutEditor {...props} progress={usePlayProgress(props.analysis.duration)} />;
}

export function Faceplate({ m, exp, chrome, loadId, hostBpm, hostPlaying = false, pads }: FaceplateProps) {
  const fileInput = useRef<HTMLInputElement>(null);
  const transScroll = useRef<HTMLDivElement>(null);
  const midiScroll = useRef<HTMLDivElement>(null);
  const midiWell = useRef<HTMLDivElement | null>(null);
  const [wellHeight, setWellHeight] = useState(0);
  const keepWellHeight = useCallback((h: number) => {
    if (h > 0) setWellHeight((old) => (old === h ? old : h));
  }, []);
  const wellObserver = useRef<ResizeObserver | null>(null);
  // The observer lives as long as the well: it goes with it when a song overview replaces it.
  const wellRef = useCallback((el: HTMLDivElement | null) => {
    if (el === midiWell.current) return;
    wellObserver.current?.disconnect();
    wellObserver.current = null;
    midiWell.current = el;
    if (!el) return;
    keepWellHeight(el.clientHeight);
    if (typeof ResizeObserver === 'function') {
      wellObserver.current = new ResizeObserver(() => keepWellHeight(el.clientHeight));
      wellObserver.current.observe(el);
    }
  }, [keepWellHeight]);
  useEffect(() => {
    if (midiWell.current) keepWellHeight(midiWell.current.clientHeight);
  });
  // The kick lane lies at the bottom: a new buffer opens on it when the lanes overflow the well.
  const scrolledFor = useRef<unknown>(null);
  const editorShown = !!m.derived.muted && !m.source.busy;
  useEffect(() => {
    const well = midiWell.current;
    if (!well || !editorShown || scrolledFor.current === m.source.currentBuffer) return;
    scrolledFor.current = m.source.currentBuffer;
    well.scrollTop = well.scrollHeight;
  }, [editorShown, m.source.currentBuffer]);
  const setZoom = (z: number) => {
    const el = transScroll.current;
    const f = el ? viewCentre(el.scrollLeft, el.clientWidth, m.zoom) : 0.5;
    m.setZoom(z);
    requestAnimationFrame(() => {
      for (const s of [transScroll.current, midiScroll.current]) if (s) s.scrollLeft = scrollForCentre(f, s.clientWidth, z);
    });
  };
  const link = (from: HTMLDivElement | null, to: HTMLDivElement | null) => {
    if (!from || !to) return;
    const left = linkedScroll({ left: from.scrollLeft, width: from.scrollWidth, visible: from.clientWidth }, { width: to.scrollWidth, visible: to.clientWidth });
    if (Math.abs(to.scrollLeft - left) > 1) to.scrollLeft = left;
  };
  const { source } = m;
  const muted = m.derived.muted;
  const labels = useMemo(() => shortcutLabels(isApplePlatform(navigator.platform ?? '', navigator.userAgent)), []);
  const { loadFile, readingFile } = m;
  const openAudioFile = useCallback(
    () =>
      void openPickedAudioFile({
        native: () => getBackend() !== null,
        client: sampleClient,
        browserChooser: () => fileInput.current?.click(),
        load: (file) => void loadFile(file),
        reading: readingFile,
        warn: (message, detail) => console.warn(message, detail),
      }),
    [loadFile, readingFile],
  );
  const songShown = !!source.songMap && source.songMapShown && !source.busy;
  const readouts = sourceReadouts(source, m.tempo);
  // While a load runs the hits still drawn are the old source's, and are not counted as the new one's.
  const counted = source.loading ? null : muted;
  // Hits whose voice the user pinned, counted as the edits hold them.
  const pinCount = Object.keys(m.edits.overrides).length;
  const shownMode = m.audition.state.playing ?? m.auditionMode;

  return (
    <div
      className="tgf"
      data-loading={source.busy ? 'true' : undefined}
      onContextMenu={(e) => {
        const t = e.target as HTMLElement;
        if (t.tagName !== 'INPUT' && t.tagName !== 'TEXTAREA') e.preventDefault();
      }}
      {...m.dragHandlers}
    >
      <input
        ref={fileInput}
        type="file"
        accept={AUDIO_ACCEPT}
        hidden
        data-testid="file-input"
        onChange={(e) => {
          const f = e.target.files?.[0];
          e.target.value = '';
          if (f) void m.loadFile(f);
        }}
      />
      <div className="tgf-canvas">
        <FaceplateHeader
          chrome={chrome}
          loadId={loadId}
          sourceName={readouts.name}
          trimMode={source.trimMode}
          trimDisabled={!source.rawSource || (!source.currentBuffer && !source.trimMode)}
          setTrimMode={m.setTrimMode}
          dropHighlight={m.dropHighlight}
          openAudioFile={openAudioFile}
          auditionTempo={m.auditionTempo}
          tempo={readouts.tempo}
          setAuditionTempo={m.setAuditionTempo}
          hostBpm={hostBpm}
          audition={m.audition}
          playDisabled={!source.currentBuffer || (!muted && m.auditionMode !== 'loop')}
          hostPlaying={hostPlaying}
          shownMode={shownMode}
          hasHits={!!muted}
          kit={m.kit}
        />

        <div className="tgf-main">
          <GrooveCard m={m} />
          <section className="tgf-card tgf-centre">
            {songShown && source.songMap ? (
              <SongOverview map={source.songMap} onOpen={m.openSongPart} onListen={m.audition.listenSection} listening={m.audition.state.listening} />
            ) : (
              <>
                {source.songMap && source.openSongPart && (
                  <SongSectionBar map={source.songMap} part={source.openSongPart} onBack={m.backToSongMap} onOpen={m.openSongPart} />
                )}
                <div className="tgf-title">
                  <span className="tgf-cap" style={{ width: 86 }}>
                    Transients
                  </span>
                  <span className="tgf-hint">
                    {source.trimMode
                      ? 'Trim — drag a handle to set in and out · the bar buttons cut an exact length from the in point'
                      : 'Click a hit to re-assign its voice · shift-click selects · delete removes · drag ↑↓ for velocity · click empty space to set the start'}
                  </span>
                  {chrome.captureCut}
                  {counted && (
                    <span className="tgf-count" data-testid="hit-count" data-analysed-in={m.analysedIn} aria-busy={m.analysisPending || undefined}>
                      {counted.onsets.length} HITS
                    </span>
                  )}
                  {counted && pinCount > 0 && (
                    <span className="tgf-count tgf-count-pins" data-testid="pin-count">
                      {'\u00b7 ' + pinCount + ' PINNED'}
                    </span>
                  )}
                  {muted && (
                    <span className="tgf-zoom">
                      <button type="button" className="tgf-mini" data-on="false" title="zoom out (Transients + MIDI Out zoom together)" disabled={m.zoom <= 1} onClick={() => setZoom(stepZoom(m.zoom, -1))}>
                        {'\u2212'}
                      </button>
                      <span className="tgf-zoom-v" data-testid="zoom">{Math.round(m.zoom * 100)}%</span>
                      <button type="button" className="tgf-mini" data-on="false" title="zoom in (Transients + MIDI Out zoom together)" disabled={m.zoom >= 8} onClick={() => setZoom(stepZoom(m.zoom, 1))}>
                        +
                      </button>
                      {m.zoom > 1 && (
                        <button type="button" className="tgf-mini" data-on="false" title="fit the whole loop" onClick={() => setZoom(1)}>
                          fit
                        </button>
                      )}
                    </span>
                  )}
                </div>
                <div className="tgf-well tgf-trans-well" data-tour="transients">
                  {chrome.banner}
                  {source.busy ? (
                    <div className="tgf-center tgf-loading" style={{ height: 120 }} data-testid="loading">
                      <span>{loadingText(source.loading)}</span>
                      <span className="tgf-loading-bar" aria-hidden="true" />
                    </div>
                  ) : source.errorText ? (
                    <div className="tgf-center tgf-error" data-testid="extract-error">
                      {source.errorText}
                    </div>
                  ) : source.trimMode && source.rawSource && source.trimSelection ? (
                    <TrimView
                      raw={source.rawSource}
                      tempo={m.tempo}
                      selection={source.trimSelection}
                      setSelection={m.setTrimSelection}
                      apply={m.applyTrim}
                      close={() => m.setTrimMode(false)}
                    />
                  ) : muted ? (
                    <div className="tgf-hscroll" ref={transScroll} onScroll={() => link(transScroll.current, midiScroll.current)} style={{ overflowX: m.zoom > 1 ? 'auto' : 'hidden' }}>
                      <div style={{ width: m.zoom * 100 + '%', height: '100%', position: 'relative' }}>
                        <LiveTransientsView
                          analysis={muted}
                          hover={m.hover}
                          setHover={m.setHover}
                          cycle={m.cycleVoice}
                          velocity={m.setVelocity}
                          remove={m.removeNote}
                          pinned={m.pinnedVoices}
                          startMarker={m.audition.state.startMarker}
                          setStartMarker={m.audition.setStartMarker}
                          zoom={m.zoom}
                          zoomedPeaks={m.zoomedPeaks}
                        />
                      </div>
                    </div>
                  ) : (
                    <button type="button" className="tgf-empty" onClick={openAudioFile}>
                      <span className="tgf-empty-t">Drop a loop</span>
                      <span className="tgf-empty-s">your own audio → groove MIDI · or capture your track</span>
                    </button>
                  )}
                </div>
                <div className="tgf-title">
                  <span className="tgf-cap">MIDI Out</span>
                  <span className="tgf-hint">{midiOutHint(m.exportMap.hint, labels.undo)}</span>
                  {m.settings.kit === 'full' && (
                    <button
                      type="button"
                      className="tgf-mini"
                      data-on={m.midiFold ? 'true' : 'false'}
                      title={m.midiFold ? 'Folded: only lanes with notes. Click to show every pad' : 'Showing every pad. Click to fold to the lanes with notes'}
                      onClick={m.toggleMidiFold}
                    >
                      Fold
                    </button>
                  )}
                </div>
                <div className="tgf-well tgf-scroll tgf-midi-well" data-tour="midiout" ref={wellRef}>
                  {muted && !source.busy && (
                    <div className="tgf-hscroll" ref={midiScroll} onScroll={() => link(midiScroll.current, transScroll.current)} style={{ overflowX: m.zoom > 1 ? 'auto' : 'hidden' }}>
                      <div style={{ width: m.zoom * 100 + '%', height: '100%' }}>
                        <LiveMidiOutEditor
                          analysis={muted}
                          map={m.exportMap}
                          move={m.moveNote}
                          remove={m.removeNote}
                          removeVoices={m.removeVoices}
                          add={m.addNote}
                          audition={pads.audition}
                          zoom={m.zoom}
                          kit={m.settings.kit}
                          fold={m.midiFold}
                          fitHeight={midiFitHeight(wellHeight, m.zoom)}
                        />
                      </div>
                    </div>
                  )}
                </div>
              </>
            )}
          </section>
          <DetectCard settings={m.settings} updateSettings={m.updateSettings} resetEdits={m.resetEdits} pinCount={pinCount} />
        </div>

        <Console
          m={m}
          exp={exp}
          playPad={pads.play}
          mixer={<VuMixer graph={m.audition.engine.graph} levels={m.audition.mix} setLevels={m.audition.setMix} active={m.audition.state.playing !== null} />}
        />
        <LensPanel m={m} playPad={pads.play} />
        <Overlays m={m} auditionPad={pads.audition} overlay={chrome.overlay} dropHighlight={m.dropHighlight} />
      </div>
      <footer className="tgf-status">
        <span className="tgf-status-t" data-testid="status">
          {m.notice ?? chrome.statusText}
        </span>
        <span className="tgf-flex" />
        <span>
          Undo {labels.undo} · Redo {labels.redo}
        </span>
        {chrome.statusRight}
      </footer>
    </div>
  );
}
