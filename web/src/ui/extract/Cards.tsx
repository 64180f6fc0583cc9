// The Groove and Detect cards of the faceplate's main row.
import { memo, useCallback, useState } from 'react';
import { Slider } from '../controls/Slider';
import { Knob } from '../controls/Knob';
import { toneColor } from '../../engine/voices';
import {
  DEFAULT_SENSITIVITY,
  DETECT_KNOBS,
  type DetectKnob,
  type DetectSettings,
  feelFromSlider,
  feelToSlider,
  GRID_CHOICES,
  knobFromSetting,
  knobSettingValue,
  parseSourceTempo,
  SOURCE_TEMPO_MAX,
  SOURCE_TEMPO_MIN,
  sensitivityFromSlider,
  settingFromKnob,
  typedSourceTempo,
  withKnobSetting,
} from '../../extract/settings';
import { grooveStats, knobTitle, lampTitle, tempoReadout } from '../../extract/readouts';
import { sourceReadouts } from '../../extract/sourceReadouts';
import type { ExtractModel } from './useExtract';
import type { Feel } from '../../extract/workspace';

interface SourceTempoProps {
  /** None while a load has not found it yet. */
  tempo: number | null;
  estimated: boolean;
  bpmOverride: number | null;
  setOverride: ExtractModel['setSourceTempo'];
}

const SourceTempo = memo(function SourceTempo({ tempo, estimated, bpmOverride, setOverride }: SourceTempoProps) {
  const [edit, setEdit] = useState<string | null>(null);
  const shown = tempo === null ? '' : tempoReadout(tempo);
  const commit = () => {
    if (edit === null) return;
    setOverride(parseSourceTempo(edit));
    setEdit(null);
  };
  return (
    <div className="tgf-tempo">
      <input
        className="tgf-tempo-n"
        type="number"
        min={SOURCE_TEMPO_MIN}
        max={SOURCE_TEMPO_MAX}
        aria-label="Source tempo"
        title="The loop's own tempo — sets the analysis grid and the exported MIDI's tempo. Fix it here if detection missed."
        value={edit ?? shown}
        placeholder={'\u2014'}
        disabled={tempo === null}
        onFocus={(e) => {
          setEdit(shown);
          e.currentTarget.select();
        }}
        onChange={(e) => {
          setEdit(e.target.value);
          const now = typedSourceTempo(e.target.value);
          if (now !== undefined && now !== bpmOverride) setOverride(now);
        }}
        onBlur={commit}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') e.currentTarget.blur();
        }}
      />
      <span className="tgf-tempo-u">
        BPM{estimated ? <span className="tgf-est"> · est</span> : null}
      </span>
    </div>
  );
});

export function GrooveCard({ m }: { m: ExtractModel }) {
  const shown = sourceReadouts(m.source, m.tempo);
  const title = shown.name ?? '\u2014';
  // While a load runs the groove on screen is the old source's: nothing of it is read out.
  const groove = m.source.loading ? null : m.derived.muted;
  const stats = grooveStats(groove, m.settings.gridDiv);
  return (
    <section className="tgf-card tgf-groove" aria-label="Groove">
      <div className="tgf-row">
        <span className="tgf-cap">Groove</span>
        {shown.kind && <span className="tgf-badge">{shown.kind}</span>}
      </div>
      <SourceTempo tempo={shown.tempo} estimated={shown.estimated} bpmOverride={m.source.bpmOverride} setOverride={m.setSourceTempo} />
      <div className="tgf-srctitle" title={title}>{title}</div>
      <div className="tgf-accent-bar" />
      <div className="tgf-stats" data-testid="groove-stats">
        {stats.map((s) => (
          <div key={s.label} className="tgf-stat">
            <span className="tgf-stat-l">{s.label}</span>
            <span className="tgf-stat-v" style={s.color ? { color: s.color } : undefined} data-empty={groove ? undefined : 'true'}>
              {s.value}
            </span>
          </div>
        ))}
      </div>
      <div className="tgf-cap">Feel</div>
      <FeelSlider name="Pocket" field="timing" pct={m.feel.timing} setFeel={m.setFeel} help={POCKET_HELP} ends={POCKET_ENDS} />
      <FeelSlider name="Dynamics" field="dynamics" pct={m.feel.dynamics} setFeel={m.setFeel} help={DYNAMICS_HELP} ends={DYNAMICS_ENDS} />
      <div className="tgf-flex" />
      <div className="tgf-row">
        <span className="tgf-cap">Grid</span>
        <span className="tgf-note">analysis + export</span>
      </div>
      <GridChoices gridDiv={m.settings.gridDiv} updateSettings={m.updateSettings} />
    </section>
  );
}

const POCKET_HELP = '0% = quantized to the grid, 100% = as played, beyond = exaggerated. Double-click resets.';
const POCKET_ENDS: [string, string] = ['Quantized', 'Exaggerated'];
const DYNAMICS_HELP = '0% = flat velocities, 100% = as played, beyond = more dramatic. Double-click resets.';
const DYNAMICS_ENDS: [string, string] = ['Flat', 'Wild'];

type SetFeel = ExtractModel['setFeel'];
type UpdateSettings = ExtractModel['updateSettings'];

interface FeelSliderProps {
  name: string;
  field: keyof Feel;
  pct: number;
  setFeel: SetFeel;
  help: string;
  ends: [string, string];
}

// The faceplate redraws on every move of a hit drag; a slider whose value stays is left alone.
const FeelSlider = memo(function FeelSlider({ name, field, pct, setFeel, help, ends }: FeelSliderProps) {
  const set = useCallback((v: number) => setFeel((f) => ({ ...f, [field]: v })), [setFeel, field]);
  return (
    <div className="tgf-feel">
      <div className="tgf-row">
        <span className="tgf-label">{name}</span>
        <span className="tgf-val">{pct}%</span>
      </div>
      <Slider
        value={feelToSlider(pct)}
        onChange={(v) => set(feelFromSlider(v))}
        onReset={() => set(100)}
        title={name + ' \u2014 ' + help}
        valueText={pct + '%'}
      />
      <div className="tgf-ends">
        <span>{ends[0]}</span>
        <span>{ends[1]}</span>
      </div>
    </div>
  );
});

const GridChoices = memo(function GridChoices({ gridDiv, updateSettings }: { gridDiv: number; updateSettings: UpdateSettings }) {
  return (
    <div className="tgf-seg tgf-seg--full" style={{ height: 28 }} role="group" aria-label="Grid">
      {GRID_CHOICES.map((c) => (
        <button key={c.value} type="button" data-on={gridDiv === c.value ? 'true' : 'false'} onClick={() => updateSettings((s) => ({ ...s, gridDiv: c.value }))}>
          {c.label}
        </button>
      ))}
    </div>
  );
});

interface DetectKnobCellProps {
  knob: DetectKnob;
  on: boolean;
  setting: number;
  updateSettings: UpdateSettings;
}

/** One detection knob with its lamp; it redraws only when its own setting or switch changes. */
const DetectKnobCell = memo(function DetectKnobCell({ knob: k, on, setting, updateSettings }: DetectKnobCellProps) {
  const color = on ? toneColor(k.tone) : '#3a404c';
  return (
    <div className="tgf-kcell" style={{ opacity: on ? 1 : 0.55 }}>
      <Knob
        value={knobFromSetting(k, setting)}
        onChange={(v) => updateSettings((c) => withKnobSetting(c, k.setting, settingFromKnob(k, v)))}
        onReset={() => updateSettings((c) => withKnobSetting(c, k.setting, 1))}
        color={color}
        disabled={!on}
        title={knobTitle(k.name, k.kind, setting)}
        valueText={'\u00d7' + setting.toFixed(2)}
        label={
          <button
            type="button"
            className="tgf-klabel"
            aria-label={k.name + ' detection ' + (on ? 'on' : 'off')}
            title={lampTitle(k.name, on)}
            onClick={() => updateSettings((c) => ({ ...c, voices: { ...c.voices, [k.switchKey]: !on } }))}
          >
            <span className="tgf-lamp" style={{ background: on ? '#3ddc84' : '#ff5252', boxShadow: `0 0 6px ${on ? '#3ddc84' : '#ff5252'}` }} />
            {k.name.toUpperCase()}
          </button>
        }
        readout={<span className="tgf-kval">{on ? Math.round(setting * 100) : 'off'}</span>}
      />
    </div>
  );
});

export interface DetectCardProps {
  settings: DetectSettings;
  updateSettings: UpdateSettings;
  resetEdits(): void;
  pinCount: number;
}

/** The detection controls; they follow the settings alone, so an edit of the hits leaves them be. */
export const DetectCard = memo(function DetectCard({ settings: s, updateSettings, resetEdits, pinCount }: DetectCardProps) {
  const full = s.kit === 'full';
  return (
    <section className="tgf-card tgf-detect" aria-label="Detect">
      <div className="tgf-row">
        <span className="tgf-cap">Detect</span>
        <span className="tgf-flex" />
        <button type="button" className="tgf-mini" data-on="true" title="Reset detection, pins and every manual edit" onClick={resetEdits}>
          Reset
        </button>
      </div>
      <div className="tgf-seg tgf-seg--full" role="group" aria-label="Kit mode">
        <button type="button" data-on={full ? 'true' : 'false'} title="Open hat, crash, ride and the three toms too, told apart by how they ring" onClick={() => updateSettings((c) => ({ ...c, kit: 'full' }))}>
          Full kit
        </button>
        <button type="button" data-on={!full ? 'true' : 'false'} title="Kick, snare and hat only — the three voices every groove is made of" onClick={() => updateSettings((c) => ({ ...c, kit: 'groove' }))}>
          Groove
        </button>
      </div>
      <div className="tgf-seg tgf-seg--full" role="group" aria-label="Layering">
        <button type="button" data-on={s.layered ? 'true' : 'false'} title="One hit can strike kick + hat together (how drummers actually play)" onClick={() => updateSettings((c) => ({ ...c, layered: true }))}>
          Layered
        </button>
        <button type="button" data-on={!s.layered ? 'true' : 'false'} title="One voice per hit — the loudest band wins" onClick={() => updateSettings((c) => ({ ...c, layered: false }))}>
          Single
        </button>
      </div>
      <div className="tgf-feel">
        <div className="tgf-row">
          <span className="tgf-label">Sensitivity</span>
          <span className="tgf-val" data-testid="sensitivity">{Math.round(s.sensitivity * 100)}</span>
        </div>
        <Slider
          value={s.sensitivity}
          onChange={(v) => {
            const next = sensitivityFromSlider(v);
            updateSettings((c) => (next === c.sensitivity ? c : { ...c, sensitivity: next }));
          }}
          onReset={() => updateSettings((c) => ({ ...c, sensitivity: DEFAULT_SENSITIVITY }))}
          title="How quiet a hit can be and still count"
        />
        <div className="tgf-ends">
          <span>Fewer hits</span>
          <span>More hits</span>
        </div>
      </div>
      <div className="tgf-knobs">
        {DETECT_KNOBS.filter((k) => full || !k.fullKitOnly).map((k) => (
          <DetectKnobCell key={k.name} knob={k} on={s.voices[k.switchKey]} setting={knobSettingValue(s, k.setting)} updateSettings={updateSettings} />
        ))}
      </div>
      <div className="tgf-flex" />
      <div className="tgf-foot">
        Wrong voice? Click the hit to pin it
        {pinCount > 0 ? <span className="tgf-acc"> · {pinCount} pinned</span> : null}
      </div>
    </section>
  );
});
