// The loop's waveform with a tick at every detected hit, in its lane colour.
import type { AnalysisResult } from '../../engine/types';
import { laneColor } from '../../engine/voices';

export function TransientsPreview({ analysis, peaks }: { analysis: AnalysisResult; peaks: number[] | null }) {
  const p = peaks ?? analysis.peaksHi;
  const n = p.length;
  const d = analysis.duration > 0 ? analysis.duration : 1;
  let path = '';
  for (let i = 0; i < n; i++) {
    const h = Math.max(0.004, Math.min(1, p[i])) * 46;
    path += `M${i + 0.5} ${50 - h}V${50 + h}`;
  }
  return (
    <svg className="tgf-trans" viewBox={`0 0 ${Math.max(1, n)} 100`} preserveAspectRatio="none" data-testid="transients" data-hits={analysis.onsets.length} data-duration={analysis.duration}>
      <path d={path} stroke="rgba(242,244,247,0.28)" strokeWidth={1} vectorEffect="non-scaling-stroke" />
      {analysis.onsets.map((o, i) => {
        const x = (o.time / d) * n;
        return <line key={i} x1={x} x2={x} y1={6} y2={94} stroke={laneColor(o.band)} strokeWidth={1.5} vectorEffect="non-scaling-stroke" opacity={0.35 + (0.65 * o.velocity) / 127} />;
      })}
    </svg>
  );
}
