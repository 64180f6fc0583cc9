import { describe, expect, test, vi } from 'vitest';
import { createDropDownHandBack } from '../../src/shell/dropDownFocus';

const element = (tagName: string) => ({ tagName, blur: vi.fn() }) as unknown as EventTarget & { blur: ReturnType<typeof vi.fn> };

describe('a choice in a drop-down', () => {
  test.each<[string, (rule: ReturnType<typeof createDropDownHandBack>, select: EventTarget) => void, boolean]>([
    ['made with the pointer hands the keyboard back', (rule, s) => rule.change({ target: s }), true],
    ['made with an arrow key on the closed drop-down keeps it', (rule, s) => {
      rule.keyDown({ target: s });
      rule.change({ target: s });
    }, false],
    ['made with the pointer after the keys were let go hands it back', (rule, s) => {
      rule.keyDown({ target: s });
      rule.keyUp();
      rule.change({ target: s });
    }, true],
    ['made while a key is held on another element hands it back', (rule, s) => {
      rule.keyDown({ target: element('BUTTON') });
      rule.change({ target: s });
    }, true],
  ])('%s', (_name, act, blurred) => {
    const rule = createDropDownHandBack();
    const select = element('select');
    act(rule, select);
    expect(select.blur).toHaveBeenCalledTimes(blurred ? 1 : 0);
  });

  test('a change in a text field or a checkbox leaves its focus alone', () => {
    const rule = createDropDownHandBack();
    for (const tag of ['INPUT', 'TEXTAREA']) {
      const field = element(tag);
      rule.change({ target: field });
      expect(field.blur).not.toHaveBeenCalled();
    }
    expect(() => rule.change({ target: null })).not.toThrow();
  });
});
