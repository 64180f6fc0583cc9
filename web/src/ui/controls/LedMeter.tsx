import { memo } from 'react';
import { ledSegments } from './controlMath';

/** Level and held level in dB (minus infinity for silence). A resting meter is not redrawn. */
export const LedMeter = memo(function LedMeter({ level, held = -Infinity }: { level: number; held?: number }) {
  return (
    <div className="tgf-led" aria-hidden="true">
      {ledSegments(level, held).map((s, i) => (
        <span key={i} data-z={s.zone} data-on={s.on ? 'true' : 'false'} />
      ))}
    </div>
  );
});
