// One fader per kit pad, with a meter that follows the groove and the pad plays.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { LedMeter } from './LedMeter';
import { PadFader } from './PadFader';
import { levelReadout } from './controlMath';
import { grooveAmp, lampOn, lastHitTable, meterFace, newMeter, onPadPing, pingAmp, ringSec, updateMeter, type MeterHit, type MeterRecord, type PadPing } from './padMeters';
import { idleStoppingLoop, type FrameLoop } from './frameLoop';

export interface PadLane {
  band: string;
  name: string;
  note: number;
  color: string;
  via?: string | null;
  sample?: string | null;
}

export interface PadStripsProps {
  lanes: readonly PadLane[];
  /** dB by voice; a missing entry is 0 dB. */
  levels: Readonly<Record<string, number>>;
  onLevel(voice: string, level: number | undefined): void;
  hits: readonly MeterHit[];
  duration: number;
  playhead(): number | null | undefined;
  samplePeaks: Readonly<Record<string, number>>;
  pings: PadPing[];
  variant?: 'rows' | 'cards';
  renderCard?(lane: PadLane): ReactNode;
  selected?: string | null;
  onName?(voice: string): void;
  /** Cards: a press anywhere on a card (its own buttons aside) selects its pad. */
  onSelect?(voice: string): void;
}

const PING_KEEP_MS = 3000;
/** Frames drawn after the meters fall silent, so the last fall and the lamps settle. */
const IDLE_FRAMES = 4;

function laneTitle(l: PadLane): string {
  return l.name + ' \u2014 ' + (l.sample ? l.sample : l.via ? 'no sample; plays the ' + l.via : 'kit default');
}

interface RowEvents {
  name(voice: string): void;
  level(voice: string, level: number | undefined): void;
}

interface PadRowProps {
  band: string;
  name: string;
  note: number;
  color: string;
  title: string;
  withName: boolean;
  level: number;
  meter: number;
  held: number;
  near: boolean;
  clip: boolean;
  events: RowEvents;
}

const PadRow = memo(function PadRow({ band, name, note, color, title, withName, level, meter, held, near, clip, events }: PadRowProps) {
  return (
    <div className="tgf-pad" style={{ ['--pc' as string]: color }} title={title}>
      {withName && (
        <button type="button" className="tgf-pad-name" aria-label={'Edit the ' + name + ' pad'} onClick={() => events.name(band)}>
          <span className="dot" />
          <span className="nm">{name}</span>
          <span className="nt">{note}</span>
        </button>
      )}
      <PadFader level={level} onChange={(l) => events.level(band, l)} label={name}>
        <LedMeter level={meter} held={held} />
      </PadFader>
      <span className="tgf-pad-db">{levelReadout(level)}</span>
      <span className="tgf-pad-lamps">
        <span data-c="y" data-on={near ? 'true' : 'false'} />
        <span data-c="r" data-on={clip ? 'true' : 'false'} />
      </span>
    </div>
  );
});

export function PadStrips(p: PadStripsProps) {
  const tableOf = useMemo(lastHitTable, []);
  const meters = useRef(new Map<string, MeterRecord>());
  const live = useRef(p);
  live.current = p;
  const [, redraw] = useState(0);

  // The meter loop sleeps once nothing rings; any render from outside (a new groove, a
  // level, an audition starting) or a pad play wakes it. Its own redraws do not. It reads the
  // hits of the latest render, so an edit of them wakes it and never starts it anew.
  const loop = useRef<FrameLoop | null>(null);
  const selfDraw = useRef(false);
  const drawn = useRef('');
  useEffect(() => {
    /** When the loop last read the pings: those made before the strips were shown are old news. */
    let shownAt = performance.now();
    const frame = () => {
      const q = live.current;
      const now = performance.now();
      const play = q.playhead();
      const known = typeof play === 'number' && Number.isFinite(play);
      let active = false;
      for (const lane of q.lanes) {
        const level = q.levels[lane.band] ?? 0;
        const padGain = level > -Infinity ? Math.pow(10, level / 20) : 0;
        const scale = (q.samplePeaks[lane.band] ?? 0.8) * padGain;
        const tau = ringSec(lane.band);
        const groove = known ? grooveAmp(tableOf(q.hits).get(lane.band), play as number, q.duration, scale, tau) : 0;
        const amp = Math.max(groove, pingAmp(q.pings, lane.band, now, scale, tau, shownAt));
        let rec = meters.current.get(lane.band);
        if (!rec) meters.current.set(lane.band, (rec = newMeter()));
        if (updateMeter(rec, amp, now)) active = true;
      }
      // Old pings leave the shared list in place, so the audition engine keeps its reference.
      for (let i = q.pings.length - 1; i >= 0; i--) if (now - q.pings[i].at > PING_KEEP_MS) q.pings.splice(i, 1);
      shownAt = now;
      if (meterFace(q.lanes, meters.current, now) !== drawn.current) {
        selfDraw.current = true;
        redraw((n) => n + 1);
      }
      return active || known;
    };
    const l = idleStoppingLoop(frame, IDLE_FRAMES);
    loop.current = l;
    l.wake();
    const unlisten = onPadPing(() => l.wake());
    return () => {
      unlisten();
      l.stop();
      loop.current = null;
    };
  }, [tableOf]);
  useEffect(() => {
    if (selfDraw.current) selfDraw.current = false;
    else loop.current?.wake();
  });

  // Stable for the strips' life, so that a row whose own values stay is not redrawn.
  const events = useMemo<RowEvents>(
    () => ({
      name: (voice) => live.current.onName?.(voice),
      level: (voice, l) => live.current.onLevel(voice, l),
    }),
    [],
  );
  const now = performance.now();
  drawn.current = meterFace(p.lanes, meters.current, now);
  const row = (lane: PadLane, withName: boolean) => {
    const rec = meters.current.get(lane.band) ?? newMeter();
    return (
      <PadRow
        key={withName ? lane.band : undefined}
        band={lane.band}
        name={lane.name}
        note={lane.note}
        color={lane.color}
        title={laneTitle(lane)}
        withName={withName}
        level={p.levels[lane.band] ?? 0}
        meter={rec.level}
        held={rec.held}
        near={lampOn(rec.nearAt, now)}
        clip={lampOn(rec.clipAt, now)}
        events={events}
      />
    );
  };

  if (p.variant === 'cards') {
    return (
      <div className="tgf-padcards">
        {p.lanes.map((lane) => (
          <div
            key={lane.band}
            className="tgf-padcard"
            data-on={p.selected === lane.band ? 'true' : 'false'}
            style={{ ['--pc' as string]: lane.color }}
            onClick={() => p.onSelect?.(lane.band)}
          >
            {p.renderCard?.(lane)}
            {row(lane, false)}
          </div>
        ))}
      </div>
    );
  }
  return <div className="tgf-pads">{p.lanes.map((lane) => row(lane, true))}</div>;
}
