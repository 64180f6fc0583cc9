// Joins the standalone's page (the web helper adds it, see TG_WEBHOST_PROBE) and prints what it
// knows twice a second as "tg-probe <json>" on the console: which load of the page this is, the
// Space presses that reached it, whether it can undo, and how far its one edit has gone. Once a
// loop's groove is shown it pins the third hit (an edit that can be undone); the next change of
// the window's size asks the page to undo it.
(() => {
  if (window !== window.top) return;
  const page = Math.random().toString(36).slice(2);
  const q = (s) => document.querySelector(s);
  const click = (e) => e.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
  const THIRD_HIT = '.tgf-hit[data-hit="s2"]';

  let spaces = 0;
  window.addEventListener('keydown', (e) => {
    if (e.isTrusted && e.code === 'Space' && !e.repeat) spaces++;
  }, true);
  let canUndo = false;
  window.addEventListener('tg-history', (e) => {
    canUndo = !!(e.detail && e.detail.canUndo);
  });

  let step = 'load';
  let size = null;
  const tick = () => {
    // A fresh profile opens on the first-run tour; the user here has seen it.
    const skip = Array.from(document.querySelectorAll('[data-testid=tour] button')).find((e) => e.textContent.trim() === 'Skip');
    if (skip) skip.click();
    const stats = q('[data-testid=groove-stats]');
    const shown = !!q(THIRD_HIT) && !!stats && stats.textContent.includes('Bars');
    const pinned = !!q(THIRD_HIT + '[data-pin]');
    if (step === 'load' && shown) {
      const area = q(THIRD_HIT + ' .tgf-hit-area');
      if (area) {
        click(area);
        step = 'pinning';
      }
    } else if (step === 'pinning' && pinned && canUndo) {
      step = 'edited';
      size = [window.innerWidth, window.innerHeight];
    } else if (step === 'edited' && (window.innerWidth !== size[0] || window.innerHeight !== size[1])) {
      window.dispatchEvent(new CustomEvent('tg-history-cmd', { detail: 'undo' }));
      step = 'undone';
    }
    console.log('tg-probe ' + JSON.stringify({ page, step, shown, pinned, canUndo, spaces, focused: document.hasFocus() }));
  };
  setInterval(tick, 300);
})();
