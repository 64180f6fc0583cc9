// The way into a long source until the full song overview exists: open a groove, the
// fills or the whole song in the editor.
import { grooveTake, type SongPart } from '../../extract/parts';
import type { ExtractModel } from './useExtract';

export function partName(part: SongPart, fills: number): string {
  switch (part.kind) {
    case 'groove':
      return 'Groove ' + (part.id ?? '');
    case 'fill':
      return 'Fill';
    case 'fills':
      return 'All ' + fills + ' fills';
    case 'other':
      return part.label ?? 'Other';
    case 'full':
      return 'Whole song';
    default:
      return 'Custom trim';
  }
}

export function SongParts({ m }: { m: ExtractModel }) {
  const map = m.source.songMap!;
  return (
    <div className="tgf-well tgf-scroll tgf-songmap" data-testid="song-map">
      <div className="tgf-cap">Song map · {map.bars} bars</div>
      <div className="tgf-songparts">
        {map.grooves.map((g) => (
          <button
            key={g.id}
            type="button"
            className="tgf-hbtn"
            onClick={() => m.openSongPart({ kind: 'groove', id: g.id, ...grooveTake(g, 0), take: 0 })}
          >
            Open groove {g.id} · {g.loopBars} {g.loopBars === 1 ? 'bar' : 'bars'}
          </button>
        ))}
        {map.fills.length > 0 && (
          <button type="button" className="tgf-hbtn" title="all the fills back to back as one clip — edit and export them together" onClick={() => m.openSongPart({ kind: 'fills' })}>
            Open all {map.fills.length} {map.fills.length === 1 ? 'fill' : 'fills'} together
          </button>
        )}
        <button type="button" className="tgf-hbtn" onClick={() => m.openSongPart({ kind: 'full' })}>
          Open the whole song ({map.bars} bars)
        </button>
      </div>
    </div>
  );
}
