import { describe, expect, test } from 'vitest';
import { restoredTakenCapture, withTakenCapture } from '../../src/shell/takenCapture';

describe('the capture a project has taken in', () => {
  test('goes with the edit state once there is one', () => {
    expect(withTakenCapture({ sensitivity: 0.5 }, 3)).toEqual({ sensitivity: 0.5, takenCapture: 3 });
    expect(withTakenCapture({ sensitivity: 0.5 }, 0)).toEqual({ sensitivity: 0.5 });
  });

  test.each([
    ['the editor still has that capture as its last', '{"sensitivity":0.5,"takenCapture":3}', 3, 3],
    ['the editor has taken a newer capture since (the page was hidden)', '{"takenCapture":3}', 4, 0],
    ['a number from an editor since closed, this one has none yet', '{"takenCapture":3}', 0, 0],
    ['a number from an editor since closed, this one counts lower', '{"takenCapture":3}', 1, 0],
    ['an edit state without one', '{"sensitivity":0.5}', 2, 0],
    ['a number that is no capture number', '{"takenCapture":2.5}', 2.5, 0],
    ['a number written as text', '{"takenCapture":"2"}', 2, 0],
    ['text that is no JSON', 'takenCapture: 2', 2, 0],
    ['a JSON value that is no object', '2', 2, 0],
    ['null', 'null', 0, 0],
  ])('%s: %s with editor capture %d reads as %d', (_name, uiState, editorCaptureId, taken) => {
    expect(restoredTakenCapture(uiState, editorCaptureId)).toBe(taken);
  });
});

describe('the restored edit state read for its capture, seeded random texts', () => {
  test('never throw, and name a capture only when it is the editor\'s own current one', () => {
    let seed = 5;
    const random = () => {
      seed = (seed * 1664525 + 1013904223) >>> 0;
      return seed / 4294967296;
    };
    const PIECES = ['{', '}', '"takenCapture"', ':', '3', '-1', '1e3', '2.5', '"3"', 'null', 'true', '[', ']', ',', '"__proto__"', '{"takenCapture":3}', ' '];
    let named = 0;
    for (let i = 0; i < 5000; i++) {
      const text = Array.from({ length: 1 + Math.floor(random() * 8) }, () => PIECES[Math.floor(random() * PIECES.length)]).join('');
      const editor = [0, 1, 3, 1000][Math.floor(random() * 4)];
      const taken = restoredTakenCapture(text, editor);
      expect([0, editor]).toContain(taken);
      if (taken > 0) named++;
    }
    expect(named).toBeGreaterThan(0);
  });
});
