import type { Chrome } from './chrome';
import { besideScript } from '../shell/besideScript';

const LOGO = besideScript('fennel-works-mark-BT_clZyH.png');

export function ShellHeader({ chrome }: { chrome: Chrome }) {
  const { loop } = chrome;
  return (
    <>
      <header className="tgf-header">
        <button type="button" className="tgf-hbtn" style={{ border: 0, padding: 0 }} onClick={chrome.onHome} title="Home">
          <img className="tgf-logo" src={LOGO} alt="" />
        </button>
        <span className="tgf-wordmark tg-display">Thimble Groove</span>
        <div className="tgf-loop">
          <span className="tgf-tag" data-testid="loop-tag">{loop.sub}</span>
          <button type="button" className="tgf-hbtn" aria-label="previous loop" onClick={loop.onPrev}>‹</button>
          <select aria-label="loop" value={loop.value ?? ''} onChange={(e) => loop.onPick(e.target.value)}>
            {loop.value === null && <option value="">—</option>}
            {loop.options.map((o) => (
              <option key={o.value} value={o.value}>{o.label}</option>
            ))}
          </select>
          <button type="button" className="tgf-hbtn" aria-label="next loop" onClick={loop.onNext}>›</button>
        </div>
        {chrome.capture}
        {chrome.captureCut}
        <span className="tgf-status" data-testid="status">{chrome.statusText}</span>
      </header>
      {chrome.banner}
    </>
  );
}
