// The header's audition tempo box: a typed or stepped tempo for the audition, or the host's.
import { memo, useRef, useState } from 'react';
import { auditionTempoFrom, auditionTempoText, clampAuditionTempo } from '../../extract/readouts';
import type { ExtractModel } from './useExtract';

export interface HeaderTempoProps {
  /** The typed audition tempo, or null for the loop's own. */
  auditionTempo: number | null;
  /** The loop's own tempo; none while a load has not found it yet. */
  tempo: number | null;
  setAuditionTempo: ExtractModel['setAuditionTempo'];
  hostBpm: number;
}

export const HeaderTempo = memo(function HeaderTempo({ auditionTempo, tempo: loopTempo, setAuditionTempo, hostBpm }: HeaderTempoProps) {
  const [edit, setEditState] = useState<string | null>(null);
  // Blur follows Escape and Enter synchronously, before the state has caught up.
  const editRef = useRef<string | null>(null);
  const setEdit = (t: string | null) => {
    editRef.current = t;
    setEditState(t);
  };
  // Until a load has found its tempo there is none to show or to step from.
  const unknown = loopTempo === null;
  const tempo = loopTempo ?? 0;
  const shown = auditionTempo ?? tempo;
  const host = hostBpm > 0 ? Math.floor(hostBpm * 10 + 0.5) / 10 : 0;
  const synced = hostBpm > 0 && auditionTempo !== null && Math.abs(hostBpm - auditionTempo) < 0.05;
  return (
    <div
      className="tgf-hbtn tgf-atempo"
      title="Audition tempo — type a BPM or use ↑↓ (Shift ±5). Double-click the label for the loop's own tempo. Pitch holds; exports are unaffected."
    >
      <span
        className="tgf-atempo-l"
        style={synced ? { color: 'var(--acc-ink)' } : undefined}
        onDoubleClick={() => {
          setEdit(null);
          setAuditionTempo(null);
        }}
      >
        {synced ? 'Sync' : 'Tempo'}
      </span>
      <input
        className="tgf-atempo-n"
        aria-label="Audition tempo"
        inputMode="decimal"
        value={edit ?? (unknown && auditionTempo === null ? '\u2014' : shown.toFixed(1))}
        disabled={unknown}
        onFocus={(e) => {
          setEdit(shown.toFixed(1));
          e.currentTarget.select();
        }}
        onChange={(e) => setEdit(auditionTempoText(e.target.value))}
        onBlur={() => {
          const text = editRef.current;
          if (text === null) return;
          setEdit(null);
          const v = auditionTempoFrom(text, tempo);
          if (v !== null) setAuditionTempo(v);
        }}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') e.currentTarget.blur();
          else if (e.key === 'Escape') {
            setEdit(null);
            e.currentTarget.blur();
          } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
            e.preventDefault();
            setEdit(null);
            const step = (e.key === 'ArrowUp' ? 1 : -1) * (e.shiftKey ? 5 : 1);
            setAuditionTempo(clampAuditionTempo((auditionTempo ?? tempo) + step, tempo));
          }
        }}
      />
      {hostBpm > 0 && (
        <button type="button" className="tgf-mini" data-on={synced ? 'true' : 'false'} title={'Sync the audition to the host (' + host + ' BPM)'} onClick={() => setAuditionTempo(host)}>
          Host
        </button>
      )}
    </div>
  );
});
