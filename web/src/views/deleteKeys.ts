// Which view a Delete key press belongs to. Each view that can select listens on the window,
// so without one owner a press with a selection in two views would delete in both. The view
// that took a selection last owns the key; taking it tells the previous owner to let its
// selection go, so what the user sees selected is what a Delete removes.

export interface DeleteKeys {
  /** `id` now holds a selection; `onLost` runs when another view takes one. */
  take(id: string, onLost: () => void): void;
  /** `id`'s selection is empty again. */
  release(id: string): void;
  /** Whether a Delete press is `id`'s: it holds the selection, or no view holds one and `id` has a hovered hit. */
  owns(id: string, hasSelection: boolean): boolean;
}

export function createDeleteKeys(): DeleteKeys {
  let owner: { id: string; onLost: () => void } | null = null;
  return {
    take(id, onLost) {
      const before = owner;
      owner = { id, onLost };
      if (before && before.id !== id) before.onLost();
    },
    release(id) {
      if (owner?.id === id) owner = null;
    },
    owns(id, hasSelection) {
      return hasSelection ? owner?.id === id : owner === null;
    },
  };
}

/** The page's one owner of the Delete key. */
export const pageDeleteKeys = createDeleteKeys();
