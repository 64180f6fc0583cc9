// The colour themes and the switch between them. The stylesheet (ui/theme.css) holds the
// palettes; the page only names one on the document element.
import { readTheme, writeTheme, type StorageLike } from './settings';

export type ThemeKey = 'dark' | 'aurora' | 'cool-light' | 'hybrid' | 'crimson';

export interface ThemeInfo {
  key: ThemeKey;
  label: string;
  /** The menu's swatch: background and accent. */
  swatch: { bg: string; accent: string } | null;
}

// In menu order. Hybrid stays a valid key (older pages stored it) but draws as Original
// and is not offered.
export const THEMES: readonly ThemeInfo[] = [
  { key: 'dark', label: 'Original', swatch: { bg: '#0D0A07', accent: '#E0A43B' } },
  { key: 'aurora', label: 'Aurora', swatch: { bg: '#0A0E1A', accent: '#818CF8' } },
  { key: 'cool-light', label: 'Cool Light', swatch: { bg: '#ECEEF1', accent: '#A87916' } },
  { key: 'hybrid', label: 'Hybrid', swatch: null },
  { key: 'crimson', label: 'Crimson', swatch: { bg: '#0E0809', accent: '#E23E3E' } },
];

export const DEFAULT_THEME: ThemeKey = 'dark';

export function isThemeKey(key: unknown): key is ThemeKey {
  return typeof key === 'string' && THEMES.some((t) => t.key === key);
}

/** A key the stylesheet knows; anything else (a stale or hand-typed key) is Original. */
export function knownTheme(key: unknown): ThemeKey {
  return isThemeKey(key) ? key : DEFAULT_THEME;
}

/** The stored theme, as the page draws it. */
export const storedTheme = (store?: StorageLike | null): ThemeKey => knownTheme(readTheme(store));

/**
 * Draws the page in `key` and remembers it. The page changes first: storage that refuses
 * the write (private mode, quota) costs only the memory of the choice, never the choice.
 */
export function applyTheme(key: string, root: Element = document.documentElement, store?: StorageLike | null): ThemeKey {
  const theme = knownTheme(key);
  root.setAttribute('data-theme', theme);
  writeTheme(theme, store);
  return theme;
}
