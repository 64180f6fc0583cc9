// One bar's drum pattern as rows of cells, hats on top and kick at the bottom.
import type { BarPattern } from '../../engine/barPattern';
import { cellActive, patternRows } from '../../extract/songOverview';
import { CLASS_COLORS } from './songColors';

export function PatternGrid({ pattern, cellHeight = 9, gap = 2 }: { pattern: BarPattern; cellHeight?: number; gap?: number }) {
  const g = Math.max(1, gap);
  return (
    <div className="tgf-pgrid" style={{ gap: g }} data-testid="pattern-grid">
      {patternRows(pattern).map((row) => (
        <div key={row.cls} className="tgf-pgrid-row" data-class={row.cls} style={{ gap: g }}>
          {row.cells.map((v, s) => {
            const on = cellActive(v);
            return (
              <span
                key={s}
                data-on={on ? 'true' : 'false'}
                style={{
                  height: cellHeight,
                  // the beats stand apart by one more pixel
                  marginLeft: s > 0 && s % 4 === 0 ? 1 : 0,
                  background: on ? CLASS_COLORS[row.cls] : 'var(--c-hair, rgba(255, 255, 255, .12))',
                  opacity: on ? Math.min(1, 0.35 + v) : 1,
                }}
              />
            );
          })}
        </div>
      ))}
    </div>
  );
}
