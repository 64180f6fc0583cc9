import { describe, expect, test } from 'vitest';
import { linkedScroll, scrollForCentre, stepZoom, viewCentre } from '../../src/extract/settings';
import { auditionTempoFrom, auditionTempoText, clampAuditionTempo, isApplePlatform, shortcutLabels, sourceKind } from '../../src/extract/readouts';

describe('zoom', () => {
  test.each([
    [1, 1, 1.5],
    [8, 1, 8],
    [1, -1, 1],
    [3, -1, 2],
    [2.5, 1, 1.5],
  ])('from %s a step of %s goes to %s', (from, d, to) => {
    expect(stepZoom(from, d)).toBe(to);
  });

  test('a new zoom keeps the centre of the view in the middle', () => {
    // 600 px visible at zoom 2, scrolled to 300: the view's centre is half way along.
    const f = viewCentre(300, 600, 2);
    expect(f).toBe(0.5);
    expect(scrollForCentre(f, 600, 4)).toBe(900);
    expect(viewCentre(123, 600, 1)).toBe(0.5);
    expect(scrollForCentre(0, 600, 4)).toBe(0);
  });

  test('linked scrollers share the fraction of their scrollable widths', () => {
    expect(linkedScroll({ left: 150, width: 1200, visible: 600 }, { width: 2000, visible: 1000 })).toBe(250);
    expect(linkedScroll({ left: 0, width: 600, visible: 600 }, { width: 600, visible: 600 })).toBe(0);
  });
});

describe('audition tempo field', () => {
  test('typing keeps digits and points only', () => {
    expect(auditionTempoText('12a0.5')).toBe('120.5');
  });
  test.each([
    ['120.5', 100, 120.5],
    ['500', 100, 200],
    ['10', 100, 50],
    ['0', 100, null],
    ['.', 100, null],
    ['', 100, null],
  ])('%j at a loop tempo of %s sets %j', (text, tempo, expected) => {
    expect(auditionTempoFrom(text, tempo)).toBe(expected);
  });
  test('Shift+Up from a loop tempo of 90 gives 95; steps stay within the limits', () => {
    expect(clampAuditionTempo(90 + 5, 90)).toBe(95);
    expect(clampAuditionTempo(181, 90)).toBe(180);
  });
});

describe('header texts', () => {
  test.each([
    ['DAW capture 3 · auto-loop 4 bars', true, 'DAW capture'],
    ['song.wav', true, 'Song'],
    ['loop.wav', false, 'Loop'],
    [null, false, 'Loop'],
  ])('%j with a song map %s is a %s', (name, map, kind) => {
    expect(sourceKind(name, map)).toBe(kind);
  });
  test('shortcut labels follow the platform', () => {
    expect(shortcutLabels(isApplePlatform('MacIntel', ''))).toEqual({ undo: '\u2318Z', redo: '\u21e7\u2318Z' });
    expect(shortcutLabels(isApplePlatform('', 'Mozilla/5.0 (iPad; CPU OS 17_0)'))).toEqual({ undo: '\u2318Z', redo: '\u21e7\u2318Z' });
    expect(shortcutLabels(isApplePlatform('Linux x86_64', 'Macintosh'))).toEqual({ undo: 'Ctrl+Z', redo: 'Ctrl+Shift+Z' });
  });
});
