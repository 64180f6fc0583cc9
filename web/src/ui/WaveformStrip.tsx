// A small waveform picture: one bar per span of the peaks, coloured by its tone.
import { toneColor } from '../engine/voices';
import { waveformBars } from './waveformBars';

const PLAIN_BAR = '#E0A43B';

export function WaveformStrip({ peaks, tone, bars = 56, height = 28 }: { peaks: readonly unknown[]; tone?: readonly unknown[] | null; bars?: number; height?: number }) {
  const shown = waveformBars(peaks, tone, bars);
  const width = shown.length * 3;
  return (
    <svg className="tg-wave" viewBox={`0 0 ${width} ${height}`} preserveAspectRatio="none" height={height} aria-hidden="true" style={{ display: 'block', width: '100%', height }}>
      {shown.map((b, k) => {
        const h = Math.max(1, b.peak * height);
        return <rect key={k} x={3 * k} y={(height - h) / 2} width={2} height={h} fill={b.tone === undefined ? PLAIN_BAR : toneColor(b.tone)} />;
      })}
    </svg>
  );
}
