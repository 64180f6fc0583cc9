// The "More" button at the right end of the header and the panel it opens: the root's
// navigation items, undo and redo, the colour theme and the audio and MIDI settings.
import './settingsMenu.css';
import { useEffect, useState } from 'react';
import { currentHistory, requestHistory, subscribeHistory, type HistoryCommand, type HistoryState } from '../shell/historyEvents';
import { isApplePlatform, shortcutLabel } from '../shell/historyShortcuts';
import { LATENCY_CHOICE, MIDI_IN_CHOICE, menuMaxHeight, readSetting, VEL_CURVE_CHOICE, writeAudioSetting, type SettingChoice } from '../shell/menuSettings';
import { THEMES } from '../shell/theme';
import { currentUiScale } from '../shell/uiScale';

export interface MenuItem {
  label: string;
  hint?: string;
  action(): void;
}

export interface SettingsMenuProps {
  items: readonly MenuItem[];
  /** The current theme key; none shows no theme section. */
  theme?: string;
  onTheme?(key: string): void;
  showAudio?: boolean;
  showEdit?: boolean;
}

const Dots = () => (
  <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
    {[3, 8, 13].map((x) => (
      <circle key={x} cx={x} cy="8" r="1.6" fill="currentColor" />
    ))}
  </svg>
);

const Arrow = ({ mirrored }: { mirrored: boolean }) => (
  <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true" style={mirrored ? { transform: 'scaleX(-1)' } : undefined}>
    <path d="M4.5 3 1.5 6l3 3M1.8 6h6.7a3.5 3.5 0 0 1 0 7H6" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);

function useHistory(): HistoryState {
  const [state, setState] = useState<HistoryState>(() => currentHistory(window));
  useEffect(() => {
    setState(currentHistory(window));
    return subscribeHistory(window, setState);
  }, []);
  return state;
}

function SegmentedChoice({ choice, value, onChoose }: { choice: SettingChoice; value: string; onChoose(value: string): void }) {
  return (
    <div className="tgf-menu-choice">
      <span className="tgf-menu-sub">{choice.caption}</span>
      <div className="tgf-seg tgf-seg--full" role="group" aria-label={choice.caption}>
        {choice.options.map((o) => (
          <button key={o.value} type="button" title={o.hint} data-on={o.value === value ? 'true' : 'false'} onClick={() => onChoose(o.value)}>
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

const CHOICES = [LATENCY_CHOICE, MIDI_IN_CHOICE, VEL_CURVE_CHOICE] as const;

export function SettingsMenu({ items, theme, onTheme, showAudio = true, showEdit = true }: SettingsMenuProps) {
  const [open, setOpen] = useState(false);
  const [values, setValues] = useState<Record<string, string>>(() => Object.fromEntries(CHOICES.map((c) => [c.key, readSetting(c.key, c.fallback)])));
  const [maxHeight, setMaxHeight] = useState(() => menuMaxHeight(window.innerHeight, currentUiScale()));
  const history = useHistory();
  const [apple] = useState(() => isApplePlatform(navigator));

  useEffect(() => {
    if (!open) return;
    const fit = () => setMaxHeight(menuMaxHeight(window.innerHeight, currentUiScale()));
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, [open]);

  const choose = (choice: SettingChoice, value: string) => {
    setValues((v) => ({ ...v, [choice.key]: value }));
    writeAudioSetting(choice.key, value);
  };

  const editRow = (command: HistoryCommand) => {
    const can = command === 'undo' ? history.canUndo : history.canRedo;
    return (
      <button type="button" role="menuitem" className="tgf-menu-item" disabled={!can} onClick={() => requestHistory(window, command)}>
        <Arrow mirrored={command === 'redo'} />
        <span className="tgf-flex">{command === 'undo' ? 'Undo' : 'Redo'}</span>
        <span className="tgf-menu-key">{shortcutLabel(command, apple)}</span>
      </button>
    );
  };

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
          <div className="tgf-menu-panel" role="menu" style={{ maxHeight }}>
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
            {showEdit && (
              <>
                <hr className="tgf-menu-hair" />
                <span className="tgf-menu-cap">Edit</span>
                {editRow('undo')}
                {editRow('redo')}
              </>
            )}
            {theme !== undefined && onTheme && (
              <>
                <hr className="tgf-menu-hair" />
                <span className="tgf-menu-cap">Theme</span>
                {THEMES.filter((t) => t.swatch).map((t) => (
                  <button
                    key={t.key}
                    type="button"
                    role="menuitemradio"
                    aria-checked={t.key === theme}
                    className="tgf-menu-item tgf-menu-theme"
                    data-theme-key={t.key}
                    data-on={t.key === theme ? 'true' : 'false'}
                    onClick={() => {
                      setOpen(false);
                      onTheme(t.key);
                    }}
                  >
                    <span className="tgf-menu-swatch" style={{ background: t.swatch!.bg }}>
                      <span style={{ background: t.swatch!.accent }} />
                    </span>
                    <span className="tgf-flex">{t.label}</span>
                    {t.key === theme && <span aria-hidden="true">{'\u2713'}</span>}
                  </button>
                ))}
              </>
            )}
            {showAudio && (
              <>
                <hr className="tgf-menu-hair" />
                <span className="tgf-menu-cap">Audio</span>
                <SegmentedChoice choice={LATENCY_CHOICE} value={values[LATENCY_CHOICE.key]} onChoose={(v) => choose(LATENCY_CHOICE, v)} />
                <hr className="tgf-menu-hair" />
                <span className="tgf-menu-cap">MIDI</span>
                <SegmentedChoice choice={MIDI_IN_CHOICE} value={values[MIDI_IN_CHOICE.key]} onChoose={(v) => choose(MIDI_IN_CHOICE, v)} />
                <SegmentedChoice choice={VEL_CURVE_CHOICE} value={values[VEL_CURVE_CHOICE.key]} onChoose={(v) => choose(VEL_CURVE_CHOICE, v)} />
              </>
            )}
          </div>
        </>
      )}
    </div>
  );
}
