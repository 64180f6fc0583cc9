// The Groove and Detect cards of the faceplate's main row.
import { useState } from 'react';
import { Slider } from '../controls/Slider';
import { Knob } from '../controls/Knob';
import { toneColor } from '../../engine/voices';
import {
  DEFAULT_SENSITIVITY,
  DETECT_KNOBS,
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
import { grooveStats, knobTitle, lampTitle, sourceKind, tempoReadout } from '../../extract/readouts';
import type { ExtractModel } from './useExtract';

function SourceTempo({ m }: { m: ExtractModel }) {
  const [edit, setEdit] = useState<string | null>(null);
  const setOverride = m.setSourceTempo;
  const commit = () => {
    if (edit === null) return;
    setOverride(parseSourceTempo(edit));
    setEdit(null);
  };
  const estimated = m.source.tempoEstimated;
  return (
    <div className="tgf-tempo">
      <input
        className="tgf-tempo-n"
        type="number"
        min={SOURCE_TEMPO_MIN}
        max={SOURCE_TEMPO_MAX}
        aria-label="Source tempo"
        title="The loop's own tempo — sets the analysis grid and the exported MIDI's tempo. Fix it here if detection missed."
        value={edit ?? tempoReadout(m.tempo)}
        onFocus={(e) => {
          setEdit(tempoReadout(m.tempo));
          e.currentTarget.select();
        }}
        onChange={(e) => {
          setEdit(e.target.value);
          const now = typedSourceTempo(e.target.value);
          if (now !== undefined && now !== m.source.bpmOverride) setOverride(now);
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
}

export function GrooveCard({ m }: { m: ExtractModel }) {
  const title = m.source.sourceName ?? '\u2014';
  const stats = grooveStats(m.derived.muted, m.settings.gridDiv);
  return (
    <section className="tgf-card tgf-groove" aria-label="Groove">
      <div className="tgf-row">
        <span className="tgf-cap">Groove</span>
        <span className="tgf-badge">{sourceKind(m.source.sourceName, !!m.source.songMap)}</span>
      </div>
      <SourceTempo m={m} />
      <div className="tgf-srctitle" title={title}>{title}</div>
      <div className="tgf-accent-bar" />
      <div className="tgf-stats" data-testid="groove-stats">
        {stats.map((s) => (
          <div key={s.label} className="tgf-stat">
            <span className="tgf-stat-l">{s.label}</span>
            <span className="tgf-stat-v" style={s.color ? { color: s.color } : undefined} data-empty={m.derived.muted ? undefined : 'true'}>
              {s.value}
            </span>
          </div>
        ))}
      </div>
      <div className="tgf-cap">Feel</div>
      <FeelSlider
        name="Pocket"
        pct={m.feel.timing}
        set={(timing) => m.setFeel((f) => ({ ...f, timing }))}
        help="0% = quantized to the grid, 100% = as played, beyond = exaggerated. Double-click resets."
        ends={['Quantized', 'Exaggerated']}
      />
      <FeelSlider
        name="Dynamics"
        pct={m.feel.dynamics}
        set={(dynamics) => m.setFeel((f) => ({ ...f, dynamics }))}
        help="0% = flat velocities, 100% = as played, beyond = more dramatic. Double-click resets."
        ends={['Flat', 'Wild']}
      />
      <div className="tgf-flex" />
      <div className="tgf-row">
        <span className="tgf-cap">Grid</span>
        <span className="tgf-note">analysis + export</span>
      </div>
      <div className="tgf-seg tgf-seg--full" style={{ height: 28 }} role="group" aria-label="Grid">
        {GRID_CHOICES.map((c) => (
          <button
            key={c.value}
            type="button"
            data-on={m.settings.gridDiv === c.value ? 'true' : 'false'}
            onClick={() => m.updateSettings((s) => ({ ...s, gridDiv: c.value }))}
          >
            {c.label}
          </button>
        ))}
      </div>
    </section>
  );
}

function FeelSlider(p: { name: string; pct: number; set(v: number): void; help: string; ends: [string, string] }) {
  return (
    <div className="tgf-feel">
      <div className="tgf-row">
        <span className="tgf-label">{p.name}</span>
        <span className="tgf-val">{p.pct}%</span>
      </div>
      <Slider
        value={feelToSlider(p.pct)}
        onChange={(v) => p.set(feelFromSlider(v))}
        onReset={() => p.set(100)}
        title={p.name + ' \u2014 ' + p.help}
        valueText={p.pct + '%'}
      />
      <div className="tgf-ends">
        <span>{p.ends[0]}</span>
        <span>{p.ends[1]}</span>
      </div>
    </div>
  );
}

export function DetectCard({ m, pinCount }: { m: ExtractModel; pinCount: number }) {
  const s = m.settings;
  const full = s.kit === 'full';
  return (
    <section className="tgf-card tgf-detect" aria-label="Detect">
      <div className="tgf-row">
        <span className="tgf-cap">Detect</span>
        <span className="tgf-flex" />
        <button
          type="button"
          className="tgf-mini"
          data-on="true"
          title="Reset detection, pins and every manual edit"
          onClick={m.resetEdits}
        >
          Reset
        </button>
      </div>
      <div className="tgf-seg tgf-seg--full" role="group" aria-label="Kit mode">
        <button type="button" data-on={full ? 'true' : 'false'} title="Open hat, crash, ride and the three toms too, told apart by how they ring" onClick={() => m.updateSettings((c) => ({ ...c, kit: 'full' }))}>
          Full kit
        </button>
        <button type="button" data-on={!full ? 'true' : 'false'} title="Kick, snare and hat only — the three voices every groove is made of" onClick={() => m.updateSettings((c) => ({ ...c, kit: 'groove' }))}>
          Groove
        </button>
      </div>
      <div className="tgf-seg tgf-seg--full" role="group" aria-label="Layering">
        <button type="button" data-on={s.layered ? 'true' : 'false'} title="One hit can strike kick + hat together (how drummers actually play)" onClick={() => m.updateSettings((c) => ({ ...c, layered: true }))}>
          Layered
        </button>
        <button type="button" data-on={!s.layered ? 'true' : 'false'} title="One voice per hit — the loudest band wins" onClick={() => m.updateSettings((c) => ({ ...c, layered: false }))}>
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
            m.updateSettings((c) => (next === c.sensitivity ? c : { ...c, sensitivity: next }));
          }}
          onReset={() => m.updateSettings((c) => ({ ...c, sensitivity: DEFAULT_SENSITIVITY }))}
          title="How quiet a hit can be and still count"
        />
        <div className="tgf-ends">
          <span>Fewer hits</span>
          <span>More hits</span>
        </div>
      </div>
      <div className="tgf-knobs">
        {DETECT_KNOBS.filter((k) => full || !k.fullKitOnly).map((k) => {
          const on = s.voices[k.switchKey];
          const setting = knobSettingValue(s, k.setting);
          const color = on ? toneColor(k.tone) : '#3a404c';
          return (
            <div key={k.name} className="tgf-kcell" style={{ opacity: on ? 1 : 0.55 }}>
              <Knob
                value={knobFromSetting(k, setting)}
                onChange={(v) => m.updateSettings((c) => withKnobSetting(c, k.setting, settingFromKnob(k, v)))}
                onReset={() => m.updateSettings((c) => withKnobSetting(c, k.setting, 1))}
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
                    onClick={() => m.updateSettings((c) => ({ ...c, voices: { ...c.voices, [k.switchKey]: !on } }))}
                  >
                    <span className="tgf-lamp" style={{ background: on ? '#3ddc84' : '#ff5252', boxShadow: `0 0 6px ${on ? '#3ddc84' : '#ff5252'}` }} />
                    {k.name.toUpperCase()}
                  </button>
                }
                readout={<span className="tgf-kval">{on ? Math.round(setting * 100) : 'off'}</span>}
              />
            </div>
          );
        })}
      </div>
      <div className="tgf-flex" />
      <div className="tgf-foot">
        Wrong voice? Click the hit to pin it
        {pinCount > 0 ? <span className="tgf-acc"> · {pinCount} pinned</span> : null}
      </div>
    </section>
  );
}
