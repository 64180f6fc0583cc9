// A stray Backspace outside a text field must not act on the page (some engines
// navigate back on it).

export function isTextTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  const tag = el.tagName.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true;
}

export function guardBackspace(e: KeyboardEvent): void {
  if (e.key === 'Backspace' && !isTextTarget(e.target)) e.preventDefault();
}

export function installBackspaceGuard(win: Window = window): void {
  win.addEventListener('keydown', guardBackspace, true);
}
