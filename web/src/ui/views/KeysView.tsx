// The chosen drum map's notes as a little keyboard: each key of a voice plays that voice
// the moment it is pressed, as a drum pad does; voices far from the kit's core are buttons.
// Each press hands on its own time, which a late handler would otherwise lose.
import type { VoiceId } from '../../engine/types';
import { BLACK_H, keyboardLayout, WHITE_H } from '../../views/keys';
import './views.css';

export interface KeysViewProps {
  notes: Readonly<Partial<Record<VoiceId, number>>>;
  laneNames: Readonly<Partial<Record<VoiceId, string>>>;
  lit: ReadonlySet<VoiceId>;
  /** `pressedAt`: the press's own time (its event's `timeStamp`, page clock in milliseconds). */
  play(voice: VoiceId, pressedAt: number): void;
}

const ACC_SOFT = 'color-mix(in srgb, var(--acc) 28%, transparent)';

export function KeysView({ notes, laneNames, lit, play }: KeysViewProps) {
  const { keys, width, buttons } = keyboardLayout(notes, laneNames);
  const press = (e: React.PointerEvent, voice: VoiceId) => {
    if (e.button !== 0) return;
    e.preventDefault();
    play(voice, e.timeStamp);
  };
  return (
    <div className="tgf-keys" data-testid="keys-view">
      {keys.length > 0 && (
        <svg viewBox={`0 0 ${width} ${WHITE_H}`} width={width} height={WHITE_H} className="tgf-keys-board">
          {keys.map((k) => {
            const on = k.voice !== null && lit.has(k.voice);
            const fill = k.voice ? (on ? 'var(--acc)' : ACC_SOFT) : k.black ? '#0d0a08' : 'var(--bg2)';
            return (
              <g
                key={k.note}
                className="tgf-key"
                data-note={k.note}
                data-voice={k.voice ?? undefined}
                data-lit={on ? 'true' : undefined}
                style={{ cursor: k.voice ? 'pointer' : 'default' }}
                onPointerDown={k.voice ? (e) => press(e, k.voice!) : undefined}
              >
                <rect
                  x={k.x}
                  y={0}
                  width={k.width}
                  height={k.height}
                  rx={2}
                  fill={fill}
                  stroke={k.voice ? 'var(--acc)' : 'var(--line2)'}
                  strokeWidth={k.voice ? 1.2 : 0.6}
                />
                {k.label && (
                  <text
                    x={k.x + k.width / 2}
                    y={(k.black ? BLACK_H : WHITE_H) - 4}
                    fontSize={7}
                    textAnchor="middle"
                    fill={on ? '#181410' : 'var(--acc)'}
                    pointerEvents="none"
                  >
                    {k.label}
                  </text>
                )}
              </g>
            );
          })}
        </svg>
      )}
      {buttons.map((b) => {
        const on = lit.has(b.voice);
        return (
          <button
            key={b.voice}
            type="button"
            className="tgf-key-btn"
            data-voice={b.voice}
            data-lit={on ? 'true' : undefined}
            style={{ background: on ? 'var(--acc)' : ACC_SOFT, color: on ? '#181410' : 'var(--ink1)' }}
            onPointerDown={(e) => press(e, b.voice)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter' && e.key !== ' ') return;
              e.preventDefault();
              play(b.voice, e.timeStamp);
            }}
          >
            <span className="tgf-key-btn-n">{b.name}</span>
            <span className="tgf-key-btn-v">{b.note}</span>
          </button>
        );
      })}
    </div>
  );
}
