// Joins the editor's page inside the host (the web helper adds it, see TG_WEBHOST_PROBE) and
// prints what the Extract screen shows, and the size of the page's viewport, twice a second, as
// "tg-probe <json>" on the console.
// The step file puts the mode in front: "read" only reads; "edit" pins the third hit and mutes
// a step of the Groove DNA once a loop is loaded; "trim-edit" first trims the starter loop to
// one bar; "capture-edit" first captures about ten seconds from the track and takes its loop.
(() => {
  if (window !== window.top) return;
  const mode = window.__tgProbeMode || 'read';
  const q = (s) => document.querySelector(s);
  const all = (s) => Array.from(document.querySelectorAll(s));
  const text = (s) => {
    const e = q(s);
    return e ? e.textContent.trim() : null;
  };
  const byText = (s, t) => all(s).find((e) => e.textContent.trim() === t);
  const click = (e) => e.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
  const THIRD_HIT = '.tgf-hit[data-hit="s2"]';

  const read = () => ({
    source: text('[data-testid=source] strong'),
    hits: text('[data-testid=hit-count]'),
    stats: text('[data-testid=groove-stats]'),
    hitIds: all('.tgf-hit').map((e) => e.getAttribute('data-hit')),
    pins: Object.fromEntries(all('.tgf-hit[data-pin]').map((e) => [e.getAttribute('data-hit'), e.getAttribute('data-pin')])),
    muted: all('.tgf-dna-step[data-muted=true]').map((e) => Number(e.getAttribute('data-step'))),
    trimming: !!q('[data-testid=trim]'),
    view: [window.innerWidth, window.innerHeight],
  });
  // A groove is shown once its hits are drawn and its statistics are filled in.
  const shown = (r) => !!r.source && !!q(THIRD_HIT) && !!r.stats && r.stats.includes('Bars') && !r.stats.includes('\u2014') && !r.trimming;

  let step = mode === 'read' ? 'read' : 'load';
  let first = null; // the starter loop, before the trim or the capture
  const act = (r) => {
    switch (step) {
      case 'load':
        if (!shown(r)) return;
        if (mode === 'trim-edit') {
          first = r;
          const trim = q('[data-tour=trim]');
          if (trim && !trim.disabled) {
            click(trim);
            step = 'trim';
          }
        } else if (mode === 'capture-edit') {
          first = r;
          const capture = q('[data-tour=capture]');
          if (capture) {
            click(capture);
            step = 'capturing';
          }
        } else step = 'pin';
        return;
      case 'capturing': {
        const capture = q('[data-tour=capture]');
        const seconds = capture ? parseFloat((capture.textContent.match(/([0-9.]+)s/) || [])[1]) : NaN;
        if (seconds >= 10) {
          click(capture);
          step = 'captured';
        }
        return;
      }
      case 'captured':
        if (shown(r) && r.source !== first.source) step = 'pin';
        return;
      case 'trim': {
        const bar = q('[data-testid=trim]') && byText('[data-testid=trim] button', '1 bar');
        if (bar && !bar.disabled) {
          click(bar);
          step = 'apply';
        }
        return;
      }
      case 'apply': {
        const apply = byText('[data-testid=trim] button', 'Apply trim');
        if (apply) {
          click(apply);
          step = 'trimmed';
        }
        return;
      }
      case 'trimmed':
        if (shown(r) && (r.hits !== first.hits || r.stats !== first.stats)) step = 'pin';
        return;
      case 'pin': {
        const area = q(THIRD_HIT + ' .tgf-hit-area');
        if (area) {
          click(area);
          step = 'pinned';
        }
        return;
      }
      case 'pinned': {
        if (!q(THIRD_HIT + '[data-pin]')) return;
        // The last step with hits, away from the pinned hit at the start of the bar.
        const steps = all('.tgf-dna-step[data-hits=true]');
        if (steps.length > 0) {
          click(steps[steps.length - 1]);
          step = 'muted';
        }
        return;
      }
      case 'muted':
        if (r.muted.length > 0) step = 'done';
        return;
    }
  };

  const tick = () => {
    // A fresh profile opens on the first-run tour; the user here has seen it.
    const skip = byText('[data-testid=tour] button', 'Skip');
    if (skip) {
      skip.click();
      return;
    }
    const dna = all('nav[aria-label=Lenses] button').find((e) => e.textContent.trim() === 'Groove DNA');
    if (dna && dna.getAttribute('data-on') !== 'true') click(dna);
    try {
      const r = read();
      act(r);
      console.log('tg-probe ' + JSON.stringify({ mode, step, first, ...r }));
    } catch (e) {
      console.log('tg-probe-error ' + String(e));
    }
  };
  setInterval(tick, 500);
})();
