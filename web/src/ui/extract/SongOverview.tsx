// The way into a long song: the song as a strip of sections, its grooves, fills and other
// parts, each opened in the editor or heard on its own.
import { useState } from 'react';
import type { SongMap } from '../../engine/songMap';
import type { SongPart } from '../../extract/parts';
import {
  fillCaption,
  fillKey,
  fillListening,
  fillsLine,
  grooveListening,
  grooveOpening,
  grooveStats,
  heardAt,
  minuteTicks,
  otherText,
  segmentKey,
  segmentOpacity,
  segmentSelected,
  segmentTitle,
  selectionFor,
  showsLetter,
  songSummary,
  stripWeight,
  type Listening,
  type SelectionState,
} from '../../extract/songOverview';
import { CLASS_COLORS, FILL_COLOR, grooveColor, segmentColor } from './songColors';
import { PatternGrid } from './PatternGrid';
import { PlayPauseIcon } from './PlayPauseIcon';
import './song.css';

export interface SongOverviewProps {
  map: SongMap;
  onOpen: (part: SongPart) => void;
  /** Hears a stretch of the song; without it there is nothing to listen with and no listen buttons. */
  onListen?: (key: string, startBar: number, bars: number) => void;
  /** The key of the section being heard, if any. */
  listening?: string | null;
}

function ListenButton({ what, label, title, listening, onListen }: { what: Listening; label: string; title: string; listening?: string | null; onListen: SongOverviewProps['onListen'] }) {
  if (!onListen) return null;
  const on = listening === what.key;
  return (
    <button
      type="button"
      className="tgf-song-listen"
      data-on={on ? 'true' : 'false'}
      title={title}
      aria-label={label}
      onClick={(e) => {
        e.stopPropagation();
        onListen(what.key, what.startBar, what.bars);
      }}
    >
      <PlayPauseIcon playing={on} />
    </button>
  );
}

export function SongOverview({ map, onOpen, onListen, listening }: SongOverviewProps) {
  // Picked on one map only: a new map starts again from its first groove.
  const [picked, setPicked] = useState<SelectionState | null>(null);
  const { selected } = selectionFor(picked, map);
  const select = (key: string) => setPicked({ map, selected: key });
  const fillSelected = selected.startsWith('fill:');

  return (
    <div className="tgf-song" data-testid="song-overview">
      <header className="tgf-song-head">
        <div className="tgf-song-headl">
          <h2 className="tgf-song-h">Song overview</h2>
          <p className="tgf-song-sum" data-testid="song-summary">
            {songSummary(map)}
          </p>
        </div>
        <div className="tgf-song-legend" aria-hidden="true">
          {(
            [
              ['kick', CLASS_COLORS.kick],
              ['snare', CLASS_COLORS.snare],
              ['hats', CLASS_COLORS.hat],
            ] as const
          ).map(([name, color]) => (
            <span key={name}>
              <i style={{ background: color }} />
              {name}
            </span>
          ))}
        </div>
      </header>

      <section className="tgf-song-map" aria-label="Song map">
        <div className="tgf-song-strip">
          {map.segments.map((seg, i) => {
            const on = segmentSelected(seg, selected);
            const name = segmentTitle(seg, map);
            return (
              <button
                key={`${i}:${seg.startBar}`}
                type="button"
                className="tgf-song-seg"
                data-on={on ? 'true' : 'false'}
                data-kind={seg.kind}
                title={name}
                aria-label={name}
                style={{ flexGrow: stripWeight(seg.bars), background: segmentColor(seg), opacity: segmentOpacity(seg, on) }}
                onClick={() => select(segmentKey(seg))}
              >
                {showsLetter(seg) ? seg.id : null}
              </button>
            );
          })}
        </div>
        <div className="tgf-song-ruler" aria-hidden="true">
          {minuteTicks(map).map((t) => (
            <span key={t.label} style={{ left: t.pct + '%' }}>
              {t.label}
            </span>
          ))}
        </div>
      </section>

      {map.grooves.length > 0 && (
        <section className="tgf-song-grooves" aria-label="Grooves">
          {map.grooves.map((g, i) => {
            const on = selected === g.id;
            const color = grooveColor(g.id);
            return (
              <article
                key={`${i}:${g.id}`}
                className="tgf-song-card"
                data-testid="groove-card"
                data-groove={g.id}
                data-on={on ? 'true' : 'false'}
                style={{ ['--gc' as string]: color }}
                onClick={() => select(g.id)}
              >
                <div className="tgf-song-cardtop">
                  <span className="tgf-song-sq" style={{ background: color }}>
                    {g.id}
                  </span>
                  <div className="tgf-song-cardt">
                    <strong>Groove {g.id}</strong>
                    <span>{grooveStats(g, map)}</span>
                  </div>
                </div>
                <PatternGrid pattern={g.pattern} />
                <div className="tgf-song-heard">{heardAt(g, map)}</div>
                <div className="tgf-song-actions">
                  <button
                    type="button"
                    className="tgf-song-open"
                    onClick={(e) => {
                      e.stopPropagation();
                      onOpen(grooveOpening(g));
                    }}
                  >
                    Open in editor
                  </button>
                  <ListenButton what={grooveListening(g)} label={'Listen to groove ' + g.id} title="listen" listening={listening} onListen={onListen} />
                </div>
              </article>
            );
          })}
        </section>
      )}

      {map.fills.length > 0 && (
        <section className="tgf-song-fills" aria-label="Fills" data-on={fillSelected ? 'true' : 'false'}>
          <div className="tgf-song-cardtop">
            <span className="tgf-song-sq" style={{ background: FILL_COLOR }}>
              F
            </span>
            <div className="tgf-song-cardt">
              <strong>Fills</strong>
              <span>{fillsLine(map.fills.length)}</span>
            </div>
            {map.fills.length > 1 && (
              <button type="button" className="tgf-song-open" title="all the fills back to back as one clip — edit and export them together" onClick={() => onOpen({ kind: 'fills' })}>
                Open all {map.fills.length} fills together
              </button>
            )}
          </div>
          <div className="tgf-song-filltiles">
            {map.fills.map((f, i) => {
              const key = fillKey(f.bar);
              return (
                <div key={`${i}:${f.bar}`} className="tgf-song-fill" data-on={selected === key ? 'true' : 'false'}>
                  <button
                    type="button"
                    className="tgf-song-fillgrid"
                    title={`open the fill at bar ${f.bar + 1}`}
                    onClick={() => {
                      select(key);
                      onOpen({ kind: 'fill', startBar: f.bar, bars: 1 });
                    }}
                  >
                    <PatternGrid pattern={f.pattern} cellHeight={5} gap={1} />
                  </button>
                  <div className="tgf-song-fillcap">
                    <span>{fillCaption(f.bar, map)}</span>
                    <ListenButton what={fillListening(f.bar)} label={`Listen to the fill at bar ${f.bar + 1}`} title="listen (with the bar before it)" listening={listening} onListen={onListen} />
                  </div>
                </div>
              );
            })}
          </div>
        </section>
      )}

      {map.others.length > 0 && (
        <div className="tgf-song-others">
          <span>Also in the song:</span>
          {map.others.map((o, i) => (
            <button key={`${i}:${o.id}`} type="button" className="tgf-song-other" onClick={() => onOpen({ kind: 'other', id: o.id, label: o.label, startBar: o.startBar, bars: o.bars })}>
              {otherText(o, map)}
            </button>
          ))}
        </div>
      )}

      <footer className="tgf-song-foot">
        <span>Want everything?</span>
        <button type="button" className="tgf-song-open" onClick={() => onOpen({ kind: 'full' })}>
          Open the whole song ({map.bars} bars)
        </button>
      </footer>
    </div>
  );
}
