// A drawing of hundreds of hits where a drag changes one of them: each hit's element is kept
// from the last render while what it is drawn from stays the same, and React passes over an
// element it has seen before without building its props again or comparing them. A pass
// allocates nothing for an item that keeps its element, so a drag leaves little to collect.
import { useRef, type ReactElement } from 'react';

/** Pushes onto `out` every value the item's drawing depends on. */
export type DepsOf<T> = (item: T, index: number, out: unknown[]) => void;

interface Kept {
  deps: unknown[];
  element: ReactElement;
  pass: number;
}

export type ElementKeeper<T> = (
  items: readonly T[],
  /** What every item's drawing depends on (a scale, the handlers): a change makes them all again. */
  shared: readonly unknown[],
  keyOf: (item: T, index: number) => string,
  depsOf: DepsOf<T>,
  make: (item: T, index: number, key: string) => ReactElement,
) => ReactElement[];

function sameDeps(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

/**
 * The elements of one pass over a list, each the one made last time for its key while its
 * deps hold; a key not met in a pass is forgotten, so removed hits do not stay in memory.
 */
export function createElementKeeper<T>(): ElementKeeper<T> {
  const kept = new Map<string, Kept>();
  const scratch: unknown[] = [];
  let pass = 0;
  let common: readonly unknown[] = [];
  return (items, shared, keyOf, depsOf, make) => {
    pass++;
    if (!sameDeps(common, shared)) {
      kept.clear();
      common = shared.slice();
    }
    const out: ReactElement[] = new Array(items.length);
    for (let i = 0; i < items.length; i++) {
      const item = items[i];
      const key = keyOf(item, i);
      scratch.length = 0;
      depsOf(item, i, scratch);
      let k = kept.get(key);
      if (!k) kept.set(key, (k = { deps: [], element: make(item, i, key), pass }));
      else if (!sameDeps(k.deps, scratch)) k.element = make(item, i, key);
      else {
        k.pass = pass;
        out[i] = k.element;
        continue;
      }
      k.deps = scratch.slice();
      k.pass = pass;
      out[i] = k.element;
    }
    if (kept.size > items.length) kept.forEach((k, key) => k.pass !== pass && kept.delete(key));
    return out;
  };
}

/**
 * A list's elements for this render through a keeper of the component's own. A kept element
 * is a finished, unchanging description, so a render that React throws away does no harm.
 */
export function useKeptElements<T>(
  items: readonly T[],
  shared: readonly unknown[],
  keyOf: (item: T, index: number) => string,
  depsOf: DepsOf<T>,
  make: (item: T, index: number, key: string) => ReactElement,
): ReactElement[] {
  const keeper = useRef<ElementKeeper<T> | null>(null);
  if (!keeper.current) keeper.current = createElementKeeper<T>();
  return keeper.current(items, shared, keyOf, depsOf, make);
}
