// The groove folded into one bar of steps, each coloured by its loudest hit; a click on a
// step with hits mutes it, and a click on a muted step brings it back.
import { toneColor } from '../../engine/voices';
import { canToggleStep, type StepSummary } from '../../extract/grooveDna';
import { WidthMeasure } from '../views/WidthMeasure';

const H = 96;

export function GrooveDnaView({
  summary,
  gridDiv,
  muted,
  onToggle,
}: {
  summary: StepSummary;
  gridDiv: number;
  muted: readonly number[];
  onToggle(step: number): void;
}) {
  const perBar = summary.slots.length;
  // Drawn in the box's own pixels, so the cells keep their shape at any width.
  const draw = (width: number) => {
    const col = width / Math.max(1, perBar);
    return (
        <svg className="tgf-dna" viewBox={`0 0 ${width} ${H}`}>
          {summary.slots.map((v, s) => {
            const x = s * col;
            const isMuted = muted.includes(s);
            const hits = v > 0;
            const fill = hits && !isMuted ? toneColor(1 - v / 127) : 'var(--line2)';
            const opacity = hits && !isMuted ? 0.25 + (0.75 * v) / 127 : isMuted && hits ? 0.9 : 1;
            return (
              <g
                key={s}
                className="tgf-dna-step"
                data-step={s}
                data-hits={hits ? 'true' : 'false'}
                data-muted={isMuted ? 'true' : 'false'}
                onClick={canToggleStep(summary, muted, s) ? () => onToggle(s) : undefined}
              >
                <rect x={x + 1} y={14} width={Math.max(0, col - 2)} height={70} rx={1.5} fill={fill} opacity={opacity} />
                {isMuted && (
                  <rect x={x + 1} y={14} width={Math.max(0, col - 2)} height={70} rx={1.5} fill="none" stroke="var(--acc-line)" strokeWidth={1} strokeDasharray="3 2" />
                )}
                {isMuted && hits && (
                  <text x={x + col / 2} y={52} textAnchor="middle" fontSize={9} fill="var(--acc)" opacity={0.8}>
                    {'\u2715'}
                  </text>
                )}
                {s % gridDiv === 0 && (
                  <text x={x + col / 2} y={94} textAnchor="middle" fontSize={7.5} fill="var(--ink3)">
                    {s / gridDiv + 1}
                  </text>
                )}
                {!isMuted && summary.counts[s] > 1 && (
                  <text x={x + col / 2} y={10} textAnchor="middle" fontSize={7} fill="var(--ink2)">
                    {'\u00d7' + summary.counts[s]}
                  </text>
                )}
              </g>
            );
          })}
        </svg>
    );
  };
  return (
    <div className="tgf-lens-fill" data-testid="groove-dna">
      <WidthMeasure>{draw}</WidthMeasure>
    </div>
  );
}
