// The song overview and section bar draw what the map holds; listening is offered only with a listener.
import { describe, expect, test } from 'vitest';
import { createElement as h } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { SongOverview } from '../../src/ui/extract/SongOverview';
import { SongSectionBar } from '../../src/ui/extract/SongSectionBar';
import { PatternGrid } from '../../src/ui/extract/PatternGrid';
import { PlayPauseIcon } from '../../src/ui/extract/PlayPauseIcon';
import type { SongPart } from '../../src/extract/parts';
import type { SongMap } from '../../src/engine/songMap';
import { pattern, songMap } from './songFixture';

const noop = () => {};
const overview = (map: SongMap, extra: object = {}) => renderToStaticMarkup(h(SongOverview, { map, onOpen: noop, ...extra }));
const count = (html: string, s: string) => html.split(s).length - 1;

describe('the song overview', () => {
  test('draws one strip button per segment, named after it, with the first groove selected', () => {
    const html = overview(songMap());
    expect(count(html, 'class="tgf-song-seg"')).toBe(8);
    expect(html).toContain('aria-label="Groove A · bar 9–16 · 0:18"');
    expect(html).toContain('aria-label="Fill · bar 32 · 1:10"');
    expect(html).toContain('aria-label="Intro · bar 1–8 · 0:00"');
    // A is selected in its three places; its cards: A on, B off
    expect(count(html, 'data-on="true" data-kind="groove"')).toBe(3);
    expect(html).toMatch(/data-groove="A" data-on="true"/);
    expect(html).toMatch(/data-groove="B" data-on="false"/);
    // letters only on groove segments of three bars or more: A, B, A, A but not the two-bar B
    expect(html.match(/data-kind="groove"[^>]*>[AB]</g)).toHaveLength(4);
  });

  test('lists grooves with their line, pattern and places, fills with their bars, others and the whole song', () => {
    const html = overview(songMap());
    expect(html).toContain('8 bars · plays 9× · 72% of the song');
    expect(html).toContain('Heard at 0:18, 1:12, 2:31');
    expect(count(html, '>Open in editor<')).toBe(2);
    expect(html).toContain('2 one-bar fills · click one to open it');
    expect(html).toContain('Open all 2 fills together');
    expect(html).toContain('title="open the fill at bar 32"');
    expect(html).toContain('bar 65 · 2:24');
    expect(html).toContain('Also in the song:');
    expect(html).toContain('Intro · 8 bars · 0:00');
    expect(html).toContain('Open the whole song (96 bars)');
    expect(html).toContain('3:36 · 96 bars. Found 2 grooves and 2 fills. Pick one to open it in the editor.');
  });

  test('without grooves there is no grooves section; with one fill there is no button for all fills', () => {
    const map = songMap();
    const html = overview(songMap({ grooves: [], fills: [map.fills[0]], others: [] }));
    expect(html).toContain('Found 0 grooves and 1 fill.');
    expect(html).not.toContain('aria-label="Grooves"');
    expect(html).toContain('1 one-bar fill · click one to open it');
    expect(html).not.toContain('Open all');
    expect(html).not.toContain('Also in the song:');
  });

  test('a map with no bars, segments or sections still draws, with no ruler', () => {
    const empty = songMap({ bars: 0, barLines: [], segments: [], fills: [], others: [], duration: NaN, grooves: [{ id: '?', loopBars: 1, totalBars: 0, plays: 1, sections: [], pattern: pattern({}) }] });
    const html = overview(empty);
    expect(html).toContain('0:00 · 0 bars. Found 1 groove.');
    expect(html).toContain('0% of the song');
    expect(count(html, 'class="tgf-song-seg"')).toBe(0);
    expect(html).not.toContain(':00</span>');
    expect(html).not.toContain('NaN');
  });

  test('listen buttons are drawn only with a listener; the one being heard shows the pause sign', () => {
    expect(overview(songMap())).not.toContain('Listen to');
    const html = overview(songMap(), { onListen: noop, listening: 'f:64' });
    expect(html).toContain('aria-label="Listen to groove A"');
    expect(html).toContain('aria-label="Listen to groove B"');
    expect(html).toContain('aria-label="Listen to the fill at bar 32"');
    expect(html).toContain('title="listen (with the bar before it)"');
    expect(count(html, 'class="tgf-song-listen" data-on="true"')).toBe(1);
    expect(html).toMatch(/data-on="true" title="listen \(with the bar before it\)" aria-label="Listen to the fill at bar 65"/);
    expect(count(html, '<rect')).toBe(2);
  });
});

describe('the section bar', () => {
  const bar = (part: SongPart) => renderToStaticMarkup(h(SongSectionBar, { map: songMap(), part, onBack: noop, onOpen: noop }));

  test('a groove take shows its letter, its bars, the lengths its section allows and the next take', () => {
    const html = bar({ kind: 'groove', id: 'B', startBar: 16, bars: 4, take: 0 });
    expect(html).toContain('aria-label="Song section"');
    expect(html).toContain('Song overview');
    expect(html).toContain('>Groove B<');
    expect(html).toContain('bars 17–20 of 96 · 0:36');
    expect(html.match(/data-on="(true|false)">(\d) bars?</g)).toEqual(['data-on="false">8 bars<', 'data-on="true">4 bars<', 'data-on="false">2 bars<', 'data-on="false">1 bar<']);
    expect(html).toContain('Next take (1/2) ›');
    // the mini map lights only the segment the take lies in
    expect(count(html, 'data-in="true"')).toBe(1);
  });

  test('the whole song lights every segment and offers neither lengths nor takes', () => {
    const html = bar({ kind: 'full' });
    expect(html).toContain('Whole song');
    expect(html).toContain('96 bars');
    expect(count(html, 'data-in="true"')).toBe(8);
    expect(html).not.toContain('Length');
    expect(html).not.toContain('Next take');
  });
});

describe('small glyphs', () => {
  test('a pattern grid paints active cells in their class colour and keeps inactive ones on the hairline', () => {
    const html = renderToStaticMarkup(h(PatternGrid, { pattern: pattern({ kick: 'x...x' }), cellHeight: 5, gap: 0 }));
    expect(count(html, 'data-on="true"')).toBe(2);
    expect(count(html, 'data-on="false"')).toBe(46);
    // a gap below one pixel is drawn as one; the beats keep their extra pixel
    expect(html).toContain('style="gap:1px"');
    expect(count(html, 'margin-left:1px')).toBe(9);
  });

  test('the play glyph is a triangle, the pause glyph two bars', () => {
    expect(renderToStaticMarkup(h(PlayPauseIcon, { playing: false }))).toContain('d="M7 4v16l13-8z"');
    expect(count(renderToStaticMarkup(h(PlayPauseIcon, { playing: true })), '<rect')).toBe(2);
  });
});
