/** The live level strip shown while the host track is being captured. */
export function CaptureStrip({ peaks }: { peaks: readonly number[] }) {
  const count = Math.max(1, peaks.length);
  // Up to 120 peaks fill the strip from the left; more are squeezed into the width.
  const pitch = 600 / Math.max(120, count);
  return (
    <div className="tgf-banner">
      <svg viewBox="0 0 600 36" preserveAspectRatio="none">
        <line x1={0} y1={18} x2={600} y2={18} stroke="rgba(237,230,218,.08)" strokeWidth={1} />
        {peaks.map((raw, i) => {
          const v = Math.min(1, Math.max(0, Number(raw) || 0));
          const h = Math.max(1.5, v * 30);
          const recent = i >= count - 2;
          return (
            <rect
              key={i}
              x={i * pitch}
              y={(36 - h) / 2}
              width={Math.max(1, pitch - 0.6)}
              height={h}
              fill={recent ? '#F0574A' : '#E0A43B'}
              opacity={recent ? 0.95 : 0.4 + 0.5 * v}
            />
          );
        })}
        <circle cx={Math.min(596, count * pitch + 3)} cy={18} r={2.5} fill="#F0574A">
          <animate attributeName="opacity" values="1;0.2;1" dur="1s" repeatCount="indefinite" />
        </circle>
      </svg>
    </div>
  );
}
