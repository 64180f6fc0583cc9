// Above the editor while a part of a song is open: which part, where it sits in the song,
// the way back, other loop lengths and the groove's other takes.
import type { SongMap } from '../../engine/songMap';
import type { SongPart } from '../../extract/parts';
import { countOf, lengthChoices, nextTake, partDetail, partName, segmentInPart, stripWeight } from '../../extract/songOverview';
import { grooveColor, segmentColor } from './songColors';
import './song.css';

export interface SongSectionBarProps {
  map: SongMap;
  part: SongPart;
  onBack: () => void;
  onOpen: (part: SongPart) => void;
}

export function SongSectionBar({ map, part, onBack, onOpen }: SongSectionBarProps) {
  const lengths = lengthChoices(part, map);
  const next = nextTake(part, map);
  return (
    <nav className="tgf-songbar" aria-label="Song section" data-testid="song-section-bar">
      <button type="button" className="tgf-mini tgf-songbar-back" data-on="true" onClick={onBack}>
        <svg width="10" height="10" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M7.5 2 3.5 6l4 4" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
        </svg>
        Song overview
      </button>
      <span className="tgf-songbar-sep">/</span>
      {part.kind === 'groove' && (
        <span className="tgf-song-sq tgf-song-sq--small" style={{ background: grooveColor(part.id ?? '') }}>
          {part.id}
        </span>
      )}
      <strong className="tgf-songbar-name" data-testid="song-part-name">
        {partName(part, map.fills.length)}
      </strong>
      <span className="tgf-songbar-detail" data-testid="song-part-detail">
        {partDetail(part, map)}
      </span>
      <div className="tgf-songbar-mini" aria-hidden="true">
        {map.segments.map((seg, i) => (
          <span
            key={`${i}:${seg.startBar}`}
            data-in={segmentInPart(seg, part, map) ? 'true' : 'false'}
            style={{ flexGrow: stripWeight(seg.bars), background: segmentColor(seg), opacity: segmentInPart(seg, part, map) ? 1 : 0.22 }}
          />
        ))}
      </div>
      {lengths.length > 0 && (
        <span className="tgf-songbar-len" role="group" aria-label="Length">
          <span className="tgf-cap">Length</span>
          {lengths.map((n) => (
            <button key={n} type="button" className="tgf-mini" data-on={part.bars === n ? 'true' : 'false'} onClick={() => onOpen({ ...part, bars: n })}>
              {countOf(n, 'bar', 'bars')}
            </button>
          ))}
        </span>
      )}
      {next && (
        <button type="button" className="tgf-mini" data-on="false" title="the same groove from another place in the song — pick the cleanest take" onClick={() => onOpen(next.part)}>
          {next.label}
        </button>
      )}
    </nav>
  );
}
