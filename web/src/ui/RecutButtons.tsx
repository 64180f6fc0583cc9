import { recutEnabled, type CaptureTake, type Cut } from '../shell/captureImport';

const CUTS: Cut[] = [2, 4, 8, 'full'];

export function RecutButtons({ take, chosen, onCut }: { take: CaptureTake; chosen: Cut | null; onCut(cut: Cut): void }) {
  return (
    <div className="tgf-seg tgf-seg--dim" style={{ height: 20 }} title="Re-cut the captured take">
      {CUTS.map((cut) => (
        <button
          key={String(cut)}
          type="button"
          data-on={chosen === cut ? 'true' : 'false'}
          disabled={!recutEnabled(take, cut)}
          title={cut === 'full' ? 'use the whole take, untrimmed' : 're-cut a clean ' + cut + '-bar loop from this take'}
          style={{ padding: '0 7px', fontSize: 9.5 }}
          onClick={() => onCut(cut)}
        >
          {cut === 'full' ? 'Full' : cut + ' bar'}
        </button>
      ))}
    </div>
  );
}
