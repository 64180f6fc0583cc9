// A long list's elements are made again only for the items whose drawing changed.
import { describe, expect, test } from 'vitest';
import { createElement as h } from 'react';
import { createElementKeeper, type ElementKeeper } from '../../src/ui/views/keptElements';

type Item = [string, unknown[]];

function pass(keeper: ElementKeeper<Item>, items: Item[], shared: unknown[] = []) {
  const made: string[] = [];
  const out = keeper(
    items,
    shared,
    ([key]) => key,
    ([, deps], _i, d) => d.push(...deps),
    (_item, _i, key) => {
      made.push(key);
      return h('g', { key });
    },
  );
  return { out, made };
}

describe('kept elements', () => {
  test.each([
    ['one changed dep', [['a', [1, 'x']], ['b', [2, 'y']]], [['a', [1, 'x']], ['b', [3, 'y']]], ['b']],
    ['a dep list of another length', [['a', [1]]], [['a', [1, 2]]], ['a']],
    ['NaN for NaN is the same drawing', [['a', [NaN]]], [['a', [NaN]]], []],
    ['0 after -0 is drawn again', [['a', [-0]]], [['a', [0]]], ['a']],
    ['an object of equal content is another object', [['a', [{ v: 1 }]]], [['a', [{ v: 1 }]]], ['a']],
    ['a new key joins', [['a', [1]]], [['a', [1]], ['c', [1]]], ['c']],
  ] as [string, Item[], Item[], string[]][])('%s: only the changed items are made again', (_name, first, second, remade) => {
    const keeper = createElementKeeper<Item>();
    const before = pass(keeper, first);
    const after = pass(keeper, second);
    expect(after.made).toEqual(remade);
    second.forEach(([key], i) => {
      const j = first.findIndex(([k]) => k === key);
      if (!remade.includes(key)) expect(after.out[i]).toBe(before.out[j]);
    });
  });

  test('an item left out of one pass is made anew when it comes back', () => {
    const keeper = createElementKeeper<Item>();
    const first = pass(keeper, [['a', [1]], ['b', [1]]]);
    pass(keeper, [['a', [1]]]);
    const back = pass(keeper, [['a', [1]], ['b', [1]]]);
    expect(back.made).toEqual(['b']);
    expect(back.out[0]).toBe(first.out[0]);
  });

  test('a change of what every item shares makes them all again', () => {
    const keeper = createElementKeeper<Item>();
    const items: Item[] = [['a', [1]], ['b', [2]]];
    pass(keeper, items, [1, 'handlers']);
    expect(pass(keeper, items, [1, 'handlers']).made).toEqual([]);
    expect(pass(keeper, items, [2, 'handlers']).made).toEqual(['a', 'b']);
  });
});
