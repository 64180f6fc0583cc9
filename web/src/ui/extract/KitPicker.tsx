// The header's kit controls: the kit picker, the random kit and the A/B switch.
import { memo, useState } from 'react';
import { ARTIST_KITS, CUSTOM_KIT_ID } from '../../kit/builtInKits';
import { artistKitOption, kitPickerTitle } from '../../kit/kitView';
import { CONTENT_API_BASE } from '../../shell/endpoints';
import type { KitModel } from './useKit';

const SAVED_PREFIX = 'saved:';

export const KitPicker = memo(function KitPicker({ kit }: { kit: KitModel }) {
  // Which side of the A/B switch is lit; it lives with the faceplate only.
  const [slot, setSlot] = useState<'A' | 'B'>('A');
  const savedNames = [...kit.state.saved.keys()].sort((a, b) => a.localeCompare(b));
  return (
    <>
      <div className="tgf-hbtn tgf-picker" style={{ width: 112 }} title={kitPickerTitle(kit.catalogue, CONTENT_API_BASE)}>
        <span className="tgf-tag">Kit</span>
        <span className="tgf-name" data-testid="kit-name">
          {kit.name}
        </span>
        <select
          aria-label="MIDI kit"
          value={kit.state.kitId}
          onChange={(e) => {
            const v = e.target.value;
            if (v.startsWith(SAVED_PREFIX)) kit.selectSavedKit(v.slice(SAVED_PREFIX.length));
            else kit.selectKit(v);
          }}
        >
          <optgroup label="Artist kits">
            {ARTIST_KITS.map((k) => (
              <option key={k.slug} value={k.slug}>
                {artistKitOption(k, kit.catalogue)}
              </option>
            ))}
          </optgroup>
          <optgroup label="Your kits">
            <option value={CUSTOM_KIT_ID}>Custom kit</option>
            {savedNames.map((name) => (
              <option key={name} value={SAVED_PREFIX + name}>
                {name}
              </option>
            ))}
          </optgroup>
        </select>
      </div>
      <button type="button" className="tgf-hbtn tgf-hbtn--sq" aria-label="Random kit" title="Random kit from the full one-shot catalog" onClick={kit.randomKit}>
        <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
          <rect x="2" y="2" width="12" height="12" rx="2.5" fill="none" stroke="currentColor" strokeWidth="1.4" />
          <circle cx="5.5" cy="5.5" r="1.1" fill="currentColor" />
          <circle cx="8" cy="8" r="1.1" fill="currentColor" />
          <circle cx="10.5" cy="10.5" r="1.1" fill="currentColor" />
        </svg>
      </button>
      <div className="tgf-seg tgf-seg--dim" role="group" aria-label="A/B kit switch" title="A/B — hop between this kit and the previous one">
        {(['A', 'B'] as const).map((letter) => (
          <button
            key={letter}
            type="button"
            className="tgf-ab"
            data-on={slot === letter ? 'true' : 'false'}
            onClick={() => {
              if (slot === letter) return;
              kit.abSwitch();
              setSlot(letter);
            }}
          >
            {letter}
          </button>
        ))}
      </div>
    </>
  );
});
