// The audition mixer: LOOP, MIDI and MASTER, each a VU meter over a fader. The needles move on
// every animation frame by direct writes to the drawing, never through React's render.
import { memo, useEffect, useMemo, useRef, type MouseEvent as ReactMouseEvent, type TouchEvent as ReactTouchEvent } from 'react';
import type { MixGraph } from '../../audition/engine';
import { idleStoppingLoop } from '../controls/frameLoop';
import type { MixLevels } from '../../shell/settings';
import { buildVuFace, needleId, type MixChannel } from './vuFace';
import { VU_STYLES } from './vuStyles';
import { blockRms, levelAtPointer, levelReadout, MAX_LEVEL, needleAngle, peakLit, positionOfRms, restingNeedle, stepNeedle, type Needle } from './vuMath';

const CHANNELS: readonly { key: MixChannel; label: string }[] = [
  { key: 'loop', label: 'LOOP' },
  { key: 'midi', label: 'MIDI' },
  { key: 'master', label: 'MASTER' },
];

interface TimeDomainReader {
  fftSize: number;
  getFloatTimeDomainData(out: Float32Array): void;
}

const readable = (a: unknown): a is TimeDomainReader =>
  typeof a === 'object' && a !== null && typeof (a as TimeDomainReader).getFloatTimeDomainData === 'function';

export interface VuMixerProps {
  /** The audition's mix graph, or null before any audio was made. */
  graph: () => MixGraph | null;
  levels: MixLevels;
  setLevels(levels: MixLevels): void;
  active: boolean;
}

/** Redrawn by its own frame loop and by a change of its own props alone, not by the groove's edits. */
export const VuMixer = memo(function VuMixer({ graph, levels, setLevels, active }: VuMixerProps) {
  const root = useRef<HTMLDivElement>(null);
  const needles = useRef<Record<MixChannel, Needle>>({ loop: restingNeedle(), midi: restingNeedle(), master: restingNeedle() });
  const faces = useMemo(() => Object.fromEntries(CHANNELS.map((c) => [c.key, buildVuFace(c.key)])) as Record<MixChannel, string>, []);
  const levelsRef = useRef(levels);
  levelsRef.current = levels;

  useEffect(() => {
    const el = root.current;
    if (!el) return;
    const block = new Float32Array(2048);
    const parts = CHANNELS.map(({ key }) => ({
      key,
      needle: el.querySelector<SVGGElement>(`#${needleId(key)}`),
      lamp: el.querySelector<HTMLElement>(`.tgvu-lamp[data-channel="${key}"]`),
      peak: el.querySelector<HTMLElement>(`.tgvu-peak[data-channel="${key}"]`),
    }));
    let last = performance.now();
    // An idle page asks for no frames: the loop ends once the audition is off and every needle
    // has come to rest with its peak light out.
    const loop = idleStoppingLoop(() => {
      const now = performance.now();
      const dt = (now - last) / 1000;
      last = now;
      const g = active ? graph() : null;
      let moving = active;
      for (const part of parts) {
        let input = 0;
        const analyser = g?.analysers[part.key];
        if (readable(analyser)) {
          // The analyser's own size: a smaller analyser read into this buffer fills only its front.
          const n = Math.min(block.length, Math.max(0, analyser.fftSize | 0));
          analyser.getFloatTimeDomainData(n === block.length ? block : block.subarray(0, n));
          input = positionOfRms(blockRms(block, n));
        }
        const state = needles.current[part.key];
        const shown = stepNeedle(state, input, dt, now);
        part.needle?.setAttribute('transform', `rotate(${needleAngle(shown).toFixed(2)} 150 196)`);
        if (part.lamp) part.lamp.style.opacity = (0.75 + 0.45 * shown).toFixed(2);
        const lit = peakLit(state, now);
        part.peak?.classList.toggle('on', lit);
        if (lit || shown > 1e-4 || Math.abs(state.v) > 1e-4) moving = true;
      }
      return moving;
    });
    loop.wake();
    return () => loop.stop();
  }, [active, graph]);

  const setFrom = (key: MixChannel, rail: HTMLElement, x: number) => {
    const r = rail.getBoundingClientRect();
    const level = levelAtPointer(x, r.left, r.width);
    if (level !== null) setLevels({ ...levelsRef.current, [key]: level });
  };

  const press = (key: MixChannel) => (e: ReactMouseEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const rail = e.currentTarget;
    setFrom(key, rail, e.clientX);
    const move = (ev: MouseEvent) => setFrom(key, rail, ev.clientX);
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const touch = (key: MixChannel) => (e: ReactTouchEvent<HTMLDivElement>) => {
    const t = e.touches[0];
    if (!t) return;
    if (e.cancelable) e.preventDefault();
    const rail = e.currentTarget;
    setFrom(key, rail, t.clientX);
    const move = (ev: TouchEvent) => {
      const m = ev.touches[0];
      if (!m) return;
      if (ev.cancelable) ev.preventDefault();
      setFrom(key, rail, m.clientX);
    };
    const end = () => {
      window.removeEventListener('touchmove', move);
      window.removeEventListener('touchend', end);
      window.removeEventListener('touchcancel', end);
    };
    window.addEventListener('touchmove', move, { passive: false });
    window.addEventListener('touchend', end);
    window.addEventListener('touchcancel', end);
  };

  return (
    <div
      className="tgf-mixer tgvu-mixer"
      ref={root}
      title="audition mixer — balance the loop against the MIDI kit; WAV exports print at these levels (.mid is unaffected)"
      data-testid="vu-mixer"
    >
      <style>{VU_STYLES}</style>
      {CHANNELS.map(({ key, label }) => {
        const level = Math.min(MAX_LEVEL, Math.max(0, levels[key]));
        const at = `${((level / MAX_LEVEL) * 100).toFixed(2)}%`;
        return (
          <div className="tgvu-col" key={key} data-channel={key}>
            <div className="tgvu-label">{label}</div>
            <div className="tgvu-box">
              <div className="tgvu-face">
                <div className="tgvu-lamp" data-channel={key} />
                <div className="tgvu-lamp2" />
                <div className="tgvu-drawing" dangerouslySetInnerHTML={{ __html: faces[key] }} />
                <div className="tgvu-peak" data-channel={key} title="peak — above 0 VU" />
                <div className="tgvu-glass" />
              </div>
            </div>
            <div className="tgvu-fader">
              <div
                className="tgvu-slot"
                title={`${label} fader · double-click = unity`}
                onMouseDown={press(key)}
                onTouchStart={touch(key)}
                onDoubleClick={() => setLevels({ ...levelsRef.current, [key]: 1 })}
              >
                <div className="tgvu-fill" style={{ width: at }} />
                <div className="tgvu-unity" />
                <div className="tgvu-cap" style={{ left: at }} />
              </div>
              <div className="tgvu-db">{levelReadout(level)}</div>
            </div>
          </div>
        );
      })}
    </div>
  );
});
