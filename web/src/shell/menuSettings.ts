// The audio and MIDI choices of the More menu, and the rules the menu's panel follows.
import { AUDIO_SETTINGS_EVENT, readRaw, settingKey, writeRaw, type StorageLike } from './settings';

export interface ChoiceOption {
  value: string;
  label: string;
  hint: string;
}

export interface SettingChoice {
  key: string;
  caption: string;
  fallback: string;
  options: readonly ChoiceOption[];
}

export const LATENCY_CHOICE: SettingChoice = {
  key: settingKey('latency'),
  caption: 'Preview buffering',
  fallback: 'interactive',
  options: [
    { value: 'interactive', label: 'Low', hint: 'smallest buffers — snappiest keys, most CPU' },
    { value: 'balanced', label: 'Balanced', hint: 'middle ground' },
    { value: 'playback', label: 'Stable', hint: 'biggest buffers — most latency, fewest glitches' },
  ],
};

export const MIDI_IN_CHOICE: SettingChoice = {
  key: settingKey('midiin'),
  caption: 'MIDI input',
  fallback: '1',
  options: [
    { value: '1', label: 'On', hint: 'controller notes play (and record into) the kit' },
    { value: '0', label: 'Off', hint: 'ignore incoming MIDI' },
  ],
};

export const VEL_CURVE_CHOICE: SettingChoice = {
  key: settingKey('velcurve'),
  caption: 'Velocity curve',
  fallback: 'linear',
  options: [
    { value: 'soft', label: 'Soft', hint: 'light touch reads louder' },
    { value: 'linear', label: 'Linear', hint: 'velocities pass through as played' },
    { value: 'hard', label: 'Hard', hint: 'takes a harder hit to reach full velocity' },
  ],
};

/** The stored text as it stands (unchecked: the menu shows it as it is), or the default. */
export function readSetting(key: string, fallback: string, store?: StorageLike | null): string {
  return readRaw(key, store) ?? fallback;
}

/**
 * Stores the choice and tells the page. The event goes out even when storage refuses the
 * write: the choice then holds for this page, and its listeners read the same storage and
 * fall back to their defaults.
 */
export function writeAudioSetting(key: string, value: string, win: EventTarget = window, store?: StorageLike | null): void {
  writeRaw(key, value, store);
  win.dispatchEvent(new Event(AUDIO_SETTINGS_EVENT));
}

/** Space the panel leaves below itself and the header above it, in design pixels. */
const MENU_MARGIN = 120;
/** Never less than a few rows: the panel then scrolls, but stays usable. */
export const MENU_MIN_HEIGHT = 120;

/**
 * The panel's tallest height in design pixels: the window's height at the page's scale
 * less the margin. On a very short window that difference is tiny or negative, which would
 * leave a panel too small to show a single row, so it is held at a floor.
 */
export function menuMaxHeight(innerHeight: number, uiScale: number): number {
  const scale = Number.isFinite(uiScale) && uiScale > 0 ? uiScale : 1;
  const h = Number.isFinite(innerHeight) ? innerHeight / scale : 0;
  return Math.max(MENU_MIN_HEIGHT, Math.floor(h - MENU_MARGIN));
}
