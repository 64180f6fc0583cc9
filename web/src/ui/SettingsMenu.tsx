// The "More" button at the right end of the header and the panel of menu items it opens.
import './settingsMenu.css';
import { useState } from 'react';

export interface MenuItem {
  label: string;
  hint?: string;
  action(): void;
}

const Dots = () => (
  <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
    {[3, 8, 13].map((x) => (
      <circle key={x} cx={x} cy="8" r="1.6" fill="currentColor" />
    ))}
  </svg>
);

export function SettingsMenu({ items }: { items: readonly MenuItem[] }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="tgf-menu">
      <button
        type="button"
        className="tgf-hbtn tgf-menu-btn"
        data-on={open ? 'true' : 'false'}
        title="More — Remap, Larder library, settings, help"
        aria-label="More"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <Dots />
      </button>
      {open && (
        <>
          <div className="tgf-menu-veil" onClick={() => setOpen(false)} />
          <div className="tgf-menu-panel" role="menu">
            {items.map((item) => (
              <button
                key={item.label}
                type="button"
                role="menuitem"
                className="tgf-menu-item"
                title={item.hint}
                onClick={() => {
                  setOpen(false);
                  item.action();
                }}
              >
                {item.label}
              </button>
            ))}
          </div>
        </>
      )}
    </div>
  );
}
