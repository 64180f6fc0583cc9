import { describe, expect, test } from 'vitest';
import { createElement as h } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { Knob } from '../../src/ui/controls/Knob';
import { Slider } from '../../src/ui/controls/Slider';
import { PadStrips } from '../../src/ui/controls/PadStrips';
import { LedMeter } from '../../src/ui/controls/LedMeter';

const noop = () => {};

describe('controls draw the value they are given', () => {
  test.each([
    [0, 0],
    [0.002, 0],
    [0.0021, 1],
    [1, 1],
  ])('a knob at %s draws %s value arcs', (value, arcs) => {
    const html = renderToStaticMarkup(h(Knob, { value, onChange: noop, color: '#f00', title: 'Kick' }));
    expect(html.split('data-part="value"').length - 1).toBe(arcs);
    expect(html).toContain(`aria-valuenow="${Math.round(value * 100)}"`);
  });

  test('a disabled knob draws no arc, a grey pointer, and cannot take focus', () => {
    const html = renderToStaticMarkup(h(Knob, { value: 0.8, onChange: noop, color: '#f00', disabled: true }));
    expect(html).not.toContain('data-part="value"');
    expect(html).toContain('stroke="#4a505c"');
    expect(html).toContain('tabindex="-1"');
  });

  test('a slider places its fill and bead at the value, clamped', () => {
    const html = renderToStaticMarkup(h(Slider, { value: 1.4, onChange: noop, title: 'Pocket' }));
    expect(html).toContain('class="fill" style="width:100%"');
    expect(html).toContain('class="bead" style="left:100%"');
    expect(html).toContain('aria-label="Pocket"');
  });

  test('an LED meter lights its segments up to the level', () => {
    const html = renderToStaticMarkup(h(LedMeter, { level: -24 }));
    // Segments 0 to 12 have lower edges from -48 to -24 dB, so -24 dB lights thirteen.
    expect(html.split('data-on="true"').length - 1).toBe(13);
  });
});

describe('pad strips', () => {
  const lanes = [
    { band: 'low', name: 'Kick', note: 36, color: '#f00', sample: 'Deep kick' },
    { band: 'sidestick', name: 'Side stick', note: 37, color: '#0f0', via: 'Snare' },
    { band: 'tamb', name: 'Tambourine', note: 54, color: '#00f' },
  ];
  const html = renderToStaticMarkup(
    h(PadStrips, { lanes, levels: { low: 2, tamb: -Infinity }, onLevel: noop, hits: [], duration: 2, playhead: () => null, samplePeaks: {}, pings: [] }),
  );

  test('each lane has its title, name button, fader and readout', () => {
    expect(html).toContain('title="Kick — Deep kick"');
    expect(html).toContain('title="Side stick — no sample; plays the Snare"');
    expect(html).toContain('title="Tambourine — kit default"');
    expect(html).toContain('aria-label="Edit the Side stick pad"');
    expect(html).toContain('aria-label="Kick level"');
    // A missing level is 0 dB; a silent pad reads minus infinity and sits at the floor.
    expect(html.match(/class="tgf-pad-db">([^<]*)</g)).toEqual(['class="tgf-pad-db">+2.0<', 'class="tgf-pad-db">0.0<', 'class="tgf-pad-db">\u2212\u221e<']);
    expect(html).toContain('aria-valuenow="-48"');
  });

  test('the cards variant marks the selected pad and has no name buttons', () => {
    const cards = renderToStaticMarkup(
      h(PadStrips, {
        variant: 'cards',
        selected: 'low',
        renderCard: (l) => h('b', null, l.name),
        lanes,
        levels: {},
        onLevel: noop,
        hits: [],
        duration: 2,
        playhead: () => null,
        samplePeaks: {},
        pings: [],
      }),
    );
    expect(cards.split('class="tgf-padcard" data-on="true"').length - 1).toBe(1);
    expect(cards).not.toContain('tgf-pad-name');
    expect(cards).toContain('<b>Tambourine</b>');
  });
});
