// The loop's waveform with a stem at every hit, coloured by its tone; clicking a hit
// re-assigns its voice, and a pinned hit's head is ringed.
import type { AnalysisResult, VoiceId } from '../../engine/types';
import { toneColor } from '../../engine/voices';

/** The drawing's own units, stretched to the box whatever its size. */
const W = 720;
const H = 120;

export function TransientsPreview({
  analysis,
  peaks,
  zoom = 1,
  pinned,
  onCycle,
}: {
  analysis: AnalysisResult;
  peaks: number[] | null;
  /** The drawing is stretched this many times: widths are divided by it to keep their size on screen. */
  zoom?: number;
  /** Pinned voices by hit index. */
  pinned?: ReadonlyMap<number, VoiceId>;
  onCycle?(index: number): void;
}) {
  const p = peaks ?? analysis.peaksHi;
  const n = p.length;
  const d = analysis.duration > 0 ? analysis.duration : 1;
  let path = '';
  for (let i = 0; i < n; i++) {
    const h = Math.max(0.004, Math.min(1, p[i])) * 54;
    const x = ((i + 0.5) / Math.max(1, n)) * W;
    path += `M${x.toFixed(2)} ${(56 - h).toFixed(2)}V${(56 + h).toFixed(2)}`;
  }
  return (
    <svg className="tgf-trans" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none" data-testid="transients" data-hits={analysis.onsets.length} data-duration={analysis.duration}>
      <path d={path} stroke="rgba(242,244,247,0.28)" strokeWidth={1} vectorEffect="non-scaling-stroke" />
      {analysis.onsets.map((o, i) => {
        const x = (o.time / d) * W;
        const stem = 18 + (o.velocity / 127) * 82;
        const color = toneColor(o.tilt);
        const pin = pinned?.get(i);
        return (
          <g key={i} className="tgf-hit" data-pin={pin ?? undefined}>
            <line x1={x} x2={x} y1={112} y2={112 - stem} stroke={color} strokeWidth={1.4 / zoom} />
            <ellipse
              cx={x}
              cy={112 - stem}
              rx={2.6 / zoom}
              ry={2.6}
              fill={color}
              stroke={pin ? 'var(--ink1)' : 'none'}
              strokeWidth={1.2}
              vectorEffect="non-scaling-stroke"
            />
            <rect className="tgf-hit-area" x={x - 5 / zoom} y={2} width={10 / zoom} height={110} fill="transparent" onClick={() => onCycle?.(i)}>
              <title>{o.voices.length > 0 ? o.voices.join(' + ') : o.band}</title>
            </rect>
          </g>
        );
      })}
    </svg>
  );
}
