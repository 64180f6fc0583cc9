import { describe, expect, test, vi } from 'vitest';
import {
  currentHistory,
  HISTORY_EVENT,
  onHistoryCommand,
  publishHistory,
  requestHistory,
  subscribeHistory,
} from '../../src/shell/historyEvents';

describe('the page-wide history state', () => {
  test('starts with nothing to undo or redo', () => {
    expect(currentHistory(new EventTarget())).toEqual({ canUndo: false, canRedo: false });
  });

  test('publishing the same state twice in a row announces it once', () => {
    const win = new EventTarget();
    const heard = vi.fn();
    win.addEventListener(HISTORY_EVENT, (e) => heard((e as CustomEvent).detail));
    publishHistory(win, { canUndo: true, canRedo: false });
    publishHistory(win, { canUndo: true, canRedo: false });
    publishHistory(win, { canUndo: false, canRedo: false });
    expect(heard.mock.calls).toEqual([[{ canUndo: true, canRedo: false }], [{ canUndo: false, canRedo: false }]]);
  });

  test('a subscriber that attaches after the last announcement reads the current state, then follows changes until detached', () => {
    const win = new EventTarget();
    publishHistory(win, { canUndo: true, canRedo: true });
    expect(currentHistory(win)).toEqual({ canUndo: true, canRedo: true });
    const seen = vi.fn();
    const detach = subscribeHistory(win, seen);
    publishHistory(win, { canUndo: false, canRedo: true });
    detach();
    publishHistory(win, { canUndo: false, canRedo: false });
    expect(seen.mock.calls).toEqual([[{ canUndo: false, canRedo: true }]]);
  });

  test('each window keeps its own state', () => {
    const one = new EventTarget();
    publishHistory(one, { canUndo: true, canRedo: false });
    expect(currentHistory(new EventTarget()).canUndo).toBe(false);
  });
});

describe('undo and redo requests', () => {
  test('reach the handler as their word; other details are ignored; a stopped handler hears nothing', () => {
    const win = new EventTarget();
    const handler = vi.fn();
    const stop = onHistoryCommand(win, handler);
    requestHistory(win, 'undo');
    requestHistory(win, 'redo');
    win.dispatchEvent(new CustomEvent('tg-history-cmd', { detail: 'delete everything' }));
    win.dispatchEvent(new CustomEvent('tg-history-cmd'));
    stop();
    requestHistory(win, 'undo');
    expect(handler.mock.calls).toEqual([['undo'], ['redo']]);
  });
});
