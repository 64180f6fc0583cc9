// A choice made in a drop-down (the export map, the kit, the loop) hands the keyboard back to
// the groove: otherwise the drop-down keeps the focus, and Space opens it again and Delete
// reaches nobody, where the user means to play and to delete hits. A drop-down worked from
// the keyboard keeps the focus, so its arrows go on choosing.

interface Targeted {
  target: EventTarget | null;
}

interface FocusableSelect {
  tagName: string;
  blur(): void;
}

const asSelect = (target: EventTarget | null): FocusableSelect | null => {
  const el = target as Partial<FocusableSelect> | null;
  return el && typeof el.tagName === 'string' && el.tagName.toUpperCase() === 'SELECT' && typeof el.blur === 'function' ? (el as FocusableSelect) : null;
};

/** The rule on its own: keys held on a drop-down, and the choices that follow. */
export function createDropDownHandBack() {
  // The drop-down under a key press: a change while it is held was made from the keyboard.
  let keyed: FocusableSelect | null = null;
  return {
    keyDown(e: Targeted) {
      keyed = asSelect(e.target);
    },
    keyUp() {
      keyed = null;
    },
    change(e: Targeted) {
      const select = asSelect(e.target);
      if (select && select !== keyed) select.blur();
    },
  };
}

export function installDropDownHandBack(win: Window = window): void {
  const rule = createDropDownHandBack();
  win.addEventListener('keydown', (e) => rule.keyDown(e), true);
  win.addEventListener('keyup', () => rule.keyUp(), true);
  // After the page's own change handlers, which read the drop-down's value.
  win.addEventListener('change', (e) => rule.change(e));
}
