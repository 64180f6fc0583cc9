import { describe, expect, test } from 'vitest';
import { historyShortcut, isApplePlatform, shortcutLabel, type KeyDown } from '../../src/shell/historyShortcuts';

describe('shortcut labels', () => {
  test.each([
    [{ platform: 'MacIntel' }, true],
    [{ platform: 'iPhone' }, true],
    [{ platform: 'iPad' }, true],
    [{ platform: 'Win32', userAgent: 'Mozilla/5.0 (Macintosh)' }, false],
    [{ platform: '', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' }, true],
    [{ platform: 'Linux x86_64' }, false],
    [{}, false],
  ])('%j counts as Apple: %s', (nav, apple) => {
    expect(isApplePlatform(nav)).toBe(apple);
  });

  test.each([
    [false, 'Ctrl+Z', 'Ctrl+Shift+Z'],
    [true, '\u2318Z', '\u21e7\u2318Z'],
  ])('Apple %s: undo reads %s, redo %s', (apple, undo, redo) => {
    expect([shortcutLabel('undo', apple), shortcutLabel('redo', apple)]).toEqual([undo, redo]);
  });
});

describe('keyboard shortcuts', () => {
  const key = (k: string, mods: Partial<KeyDown> = {}): KeyDown => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    target: null,
    ...mods,
  });
  const input = (type: string) => ({ tagName: 'INPUT', type }) as unknown as EventTarget;

  test.each<[string, KeyDown, string | null]>([
    ['Ctrl+Z', key('z', { ctrlKey: true }), 'undo'],
    ['Cmd+Z', key('z', { metaKey: true }), 'undo'],
    ['Ctrl+Shift+Z', key('Z', { ctrlKey: true, shiftKey: true }), 'redo'],
    ['Ctrl+Y', key('y', { ctrlKey: true }), 'redo'],
    ['Ctrl+Shift+Y', key('Y', { ctrlKey: true, shiftKey: true }), null],
    ['Ctrl+Alt+Z', key('z', { ctrlKey: true, altKey: true }), null],
    ['Z alone', key('z'), null],
    ['Ctrl+X', key('x', { ctrlKey: true }), null],
    ['Ctrl+Z in the tempo number field', key('z', { ctrlKey: true, target: input('number') }), null],
    ['Ctrl+Z in a text field', key('z', { ctrlKey: true, target: input('text') }), null],
    ['Ctrl+Z in a text area', key('z', { ctrlKey: true, target: { tagName: 'TEXTAREA' } as unknown as EventTarget }), null],
    ['Ctrl+Z in editable text', key('z', { ctrlKey: true, target: { tagName: 'DIV', isContentEditable: true } as unknown as EventTarget }), null],
    ['Ctrl+Z on a range slider', key('z', { ctrlKey: true, target: input('range') }), 'undo'],
    ['Ctrl+Shift+Z on a check box', key('z', { ctrlKey: true, shiftKey: true, target: input('checkbox') }), 'redo'],
    ['Ctrl+Z on an input button', key('z', { ctrlKey: true, target: input('button') }), 'undo'],
    ['Ctrl+Z on a plain element', key('z', { ctrlKey: true, target: { tagName: 'DIV', isContentEditable: false } as unknown as EventTarget }), 'undo'],
  ])('%s gives %s', (_name, e, expected) => {
    expect(historyShortcut(e)).toBe(expected);
  });
});
