// Undo and redo on the keyboard, and how the page names those keys on each platform.
import type { HistoryCommand } from './historyEvents';

export interface PlatformInfo {
  platform?: string;
  userAgent?: string;
}

/** Apple platforms name the command key; the platform text decides, the user agent when it is empty. */
export function isApplePlatform(nav: PlatformInfo): boolean {
  const text = nav.platform || nav.userAgent || '';
  return /Mac|iPhone|iPad/.test(text);
}

export function shortcutLabel(command: HistoryCommand, apple: boolean): string {
  if (apple) return command === 'undo' ? '\u2318Z' : '\u21e7\u2318Z';
  return command === 'undo' ? 'Ctrl+Z' : 'Ctrl+Shift+Z';
}

export interface KeyDown {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

// Controls whose keys are not text: an undo typed there still means the edits.
const KEYLESS_INPUTS = ['range', 'checkbox', 'button'];

/** A field the user types into keeps its own undo. */
function typesText(target: EventTarget | null): boolean {
  const el = target as { tagName?: unknown; type?: unknown; isContentEditable?: unknown } | null;
  if (!el) return false;
  if (el.isContentEditable === true) return true;
  const tag = typeof el.tagName === 'string' ? el.tagName.toUpperCase() : '';
  if (tag === 'TEXTAREA') return true;
  return tag === 'INPUT' && !KEYLESS_INPUTS.includes(String(el.type).toLowerCase());
}

/** The command a key-down asks for, or none. */
export function historyShortcut(e: KeyDown): HistoryCommand | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || typesText(e.target)) return null;
  const key = e.key.toLowerCase();
  if ((key === 'z' && e.shiftKey) || (key === 'y' && !e.shiftKey)) return 'redo';
  if (key === 'z') return 'undo';
  return null;
}
