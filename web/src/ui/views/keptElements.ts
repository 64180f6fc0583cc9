// A drawing of hundreds of hits where a drag changes one of them: each hit's element is kept
// from the last render while what it is drawn from stays the same, and React passes over an
// element it has seen before without building its props again or comparing them.
import { useRef, type ReactElement } from 'react';

interface Kept {
  deps: readonly unknown[];
  element: ReactElement;
}

export interface ElementKeeper {
  /** The element made for `key` last time when every one of `deps` is the same, else `make()`. */
  keep(key: string, deps: readonly unknown[], make: () => ReactElement): ReactElement;
}

const sameDeps = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((x, i) => Object.is(x, b[i]));

/**
 * A keeper that holds the elements asked for in one pass over a list; a key not asked for in
 * that pass is forgotten, so removed hits do not stay in memory.
 */
export function createElementKeeper(): ElementKeeper & { sweep(): void } {
  let last = new Map<string, Kept>();
  let now = new Map<string, Kept>();
  return {
    keep(key, deps, make) {
      const old = now.get(key) ?? last.get(key);
      if (old && sameDeps(old.deps, deps)) {
        now.set(key, old);
        return old.element;
      }
      const kept = { deps, element: make() };
      now.set(key, kept);
      return kept.element;
    },
    sweep() {
      last = now;
      now = new Map();
    },
  };
}

/**
 * The elements of `items` for this render, each kept while its deps hold. A kept element is
 * only ever a finished, unchanging description, so a render that React throws away does no harm.
 */
export function useKeptElements<T>(
  items: readonly T[],
  keyOf: (item: T, index: number) => string,
  depsOf: (item: T, index: number) => readonly unknown[],
  make: (item: T, index: number, key: string) => ReactElement,
): ReactElement[] {
  const keeper = useRef<ReturnType<typeof createElementKeeper> | null>(null);
  if (!keeper.current) keeper.current = createElementKeeper();
  const k = keeper.current;
  const out = items.map((item, i) => {
    const key = keyOf(item, i);
    return k.keep(key, depsOf(item, i), () => make(item, i, key));
  });
  k.sweep();
  return out;
}
