import { describe, expect, test } from 'vitest';
import { applyTheme, knownTheme, storedTheme, THEMES } from '../../src/shell/theme';
import { LATENCY_CHOICE, MENU_MIN_HEIGHT, menuMaxHeight, readSetting, writeAudioSetting } from '../../src/shell/menuSettings';
import { AUDIO_SETTINGS_EVENT } from '../../src/audition/audioSettings';
import type { StorageLike } from '../../src/shell/settings';

function store(entries: Record<string, string> = {}): StorageLike & { data: Map<string, string> } {
  const data = new Map(Object.entries(entries));
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
}

const throwing: StorageLike = {
  getItem() {
    throw new Error('SecurityError');
  },
  setItem() {
    throw new Error('QuotaExceededError');
  },
};

function element() {
  const attrs = new Map<string, string>();
  return { attrs, setAttribute: (k: string, v: string) => void attrs.set(k, v) } as unknown as Element & { attrs: Map<string, string> };
}

describe('themes', () => {
  test('the menu order holds five themes with Original first and Hybrid without a swatch', () => {
    expect(THEMES.map((t) => [t.key, t.label])).toEqual([
      ['dark', 'Original'],
      ['aurora', 'Aurora'],
      ['cool-light', 'Cool Light'],
      ['hybrid', 'Hybrid'],
      ['crimson', 'Crimson'],
    ]);
    expect(THEMES.filter((t) => !t.swatch).map((t) => t.key)).toEqual(['hybrid']);
  });

  test.each([
    ['crimson', 'crimson'],
    ['hybrid', 'hybrid'],
    ['nope', 'dark'],
    ['', 'dark'],
    ['__proto__', 'dark'],
    ['Crimson', 'dark'],
  ])('the key %j draws as %j', (key, drawn) => {
    expect(knownTheme(key)).toBe(drawn);
    expect(storedTheme(store({ 'larder.theme': key }))).toBe(drawn);
  });

  test('applying a theme marks the document and stores the key', () => {
    const root = element();
    const s = store();
    expect(applyTheme('aurora', root, s)).toBe('aurora');
    expect(root.attrs.get('data-theme')).toBe('aurora');
    expect(s.data.get('larder.theme')).toBe('aurora');
  });

  test('a theme chosen while storage throws still changes the page, and reading it back gives Original', () => {
    const root = element();
    expect(() => applyTheme('crimson', root, throwing)).not.toThrow();
    expect(root.attrs.get('data-theme')).toBe('crimson');
    expect(storedTheme(throwing)).toBe('dark');
  });
});

describe('menu settings', () => {
  function counting() {
    const target = new EventTarget();
    let events = 0;
    target.addEventListener(AUDIO_SETTINGS_EVENT, () => events++);
    return { target, events: () => events };
  }

  test('choosing Stable stores "playback" and sends one event each time', () => {
    const s = store();
    const w = counting();
    writeAudioSetting(LATENCY_CHOICE.key, 'playback', w.target, s);
    expect(s.data.get('larder.thimblegroove.latency')).toBe('playback');
    expect(w.events()).toBe(1);
    writeAudioSetting(LATENCY_CHOICE.key, 'playback', w.target, s);
    expect(w.events()).toBe(2);
  });

  test('a write that storage refuses still announces the change', () => {
    const w = counting();
    expect(() => writeAudioSetting(LATENCY_CHOICE.key, 'balanced', w.target, throwing)).not.toThrow();
    expect(w.events()).toBe(1);
  });

  test.each([
    ['nothing stored', store(), 'interactive'],
    ['a stored choice', store({ 'larder.thimblegroove.latency': 'balanced' }), 'balanced'],
    ['an unknown text, shown as it is', store({ 'larder.thimblegroove.latency': 'huge' }), 'huge'],
    ['storage that throws', throwing, 'interactive'],
  ])('reading the buffering setting with %s', (_, s, wanted) => {
    expect(readSetting(LATENCY_CHOICE.key, LATENCY_CHOICE.fallback, s)).toBe(wanted);
  });

  test.each([
    [988, 1, 868],
    [494, 0.5, 868],
    [1976, 2, 868],
    [600, 1, 480],
    [200, 1, MENU_MIN_HEIGHT],
    [90, 0.5, MENU_MIN_HEIGHT],
    [0, 1, MENU_MIN_HEIGHT],
    [988, 0, 868],
    [988, Number.NaN, 868],
  ])('a %i px window at scale %d allows a %i px panel', (h, scale, wanted) => {
    expect(menuMaxHeight(h, scale)).toBe(wanted);
  });
});
