// The views draw what they are given: markup rendered without a browser.
import { describe, expect, test } from 'vitest';
import { createElement as h } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import { KeysView } from '../../src/ui/views/KeysView';
import { PocketView } from '../../src/ui/views/PocketView';
import { TransientsView } from '../../src/ui/views/TransientsView';
import { VelocityView } from '../../src/ui/views/VelocityView';
import { WidthMeasure } from '../../src/ui/views/WidthMeasure';
import { smallAnalysis } from '../extract/editFixture';

const noop = () => {};
const a = smallAnalysis();
const count = (html: string, part: string) => html.split(part).length - 1;

describe('views draw what they are given', () => {
  test('a width measure renders nothing before it has a width', () => {
    let asked = 0;
    const html = renderToStaticMarkup(
      h(WidthMeasure, {
        children: () => {
          asked++;
          return 'drawn';
        },
      }),
    );
    expect(asked).toBe(0);
    expect(html).not.toContain('drawn');
  });

  test('pocket and velocity draw a dot and a stem per hit', () => {
    const pocket = renderToStaticMarkup(h(PocketView, { analysis: a, hover: null, setHover: noop, nudge: noop, width: 400 }));
    expect(count(pocket, 'class="tgf-pocket-dot"')).toBe(a.onsets.length);
    const vel = renderToStaticMarkup(h(VelocityView, { analysis: a, hover: a.onsets[1], setHover: noop, velocity: noop }));
    expect(count(vel, 'class="tgf-vel-hit"')).toBe(a.onsets.length);
    // The hovered hit shows its velocity.
    expect(vel).toContain('data-testid="velocity-label"');
  });

  test.each([
    { case: 'a loop', duration: 2 },
    { case: 'a source of no length', duration: 0 },
  ])('transients of $case draw a stem per hit and no NaN', ({ duration }) => {
    const html = renderToStaticMarkup(
      h(TransientsView, {
        analysis: { ...a, duration, peaksHi: [0.2, 0.9, 0.4], tone: [0, 0.5, 1] },
        progress: 0.5,
        hover: a.onsets[0],
        setHover: noop,
        cycle: noop,
        velocity: noop,
        remove: noop,
        pinned: new Map([[0, 'low' as const]]),
        startMarker: 0.5,
        setStartMarker: noop,
      }),
    );
    expect(count(html, 'class="tgf-hit"')).toBe(a.onsets.length);
    expect(html).not.toContain('NaN');
    expect(html).toContain('KICK (pinned) · vel 100');
  });

  test.each([
    { progress: null, bright: 4, dim: 0 },
    { progress: 0, bright: 1, dim: 3 },
    // column 2 stands exactly at the playhead: played, not ahead
    { progress: 0.5, bright: 3, dim: 1 },
    { progress: 0.6, bright: 3, dim: 1 },
    { progress: 1, bright: 4, dim: 0 },
  ])('at progress $progress the waveform is bright in $bright columns and dim in the $dim ahead of the playhead', ({ progress, bright, dim }) => {
    const html = renderToStaticMarkup(
      h(TransientsView, {
        analysis: { ...a, duration: 2, peaksHi: [0.2, 0.9, 0.4, 0.5], tone: [0.5, 0.5, 0.5, 0.5] },
        progress,
        hover: null,
        setHover: noop,
        cycle: noop,
        velocity: noop,
        remove: noop,
        pinned: new Map(),
        startMarker: 0,
        setStartMarker: noop,
      }),
    );
    const columns = (opacity: string) => {
      const path = html.match(new RegExp('<path d="([^"]*)"[^>]*fill-opacity="' + opacity + '"'));
      return path ? count(path[1], 'M') : 0;
    };
    expect([columns('0.8'), columns('0.32')]).toEqual([bright, dim]);
    expect(count(html, 'data-testid="playhead"')).toBe(progress === null ? 0 : 1);
  });

  test('keys: General MIDI draws 17 keys and a ride button', () => {
    const gm = EXPORT_MAPS[0];
    const html = renderToStaticMarkup(h(KeysView, { notes: gm.notes, laneNames: gm.laneNames, lit: new Set(['low' as const]), play: noop }));
    expect(count(html, 'class="tgf-key"')).toBe(17);
    expect(html).toContain('data-voice="ride"');
    expect(count(html, 'data-lit="true"')).toBe(1);
  });
});
