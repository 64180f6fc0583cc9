// How an audition starts and stops: the layers a start makes, the page's sources and the
// plug-in's loop at once, after a count-in or from the host's bar, the page's clock kept on the
// plug-in's loop while it plays, and the stop that keeps the position. The engine calls these
// as the effects of its table of transitions; a finished preparation reports back through
// `made` and `failed`.
import type { PreviewPosition } from '../shell/nativeEvents';
import { contextNow, keyFor, playingPosition, stopSource, type AuditionCore } from './auditionCore';
import { finishMix, makeMix, sameKey } from './auditionMix';
import type { Run } from './auditionTypes';
import { nativeCountIn } from './nativePreview';
import { START_LEAD_SEC, startPageSources, wrap, type PositionDisplay } from './transport';
import type { WarmStart } from './warmStart';

/** A report of the plug-in's position older than this is no news of where the loop stands. */
const FRESH_READING_MS = 250;
/** A restart shows its preparing label only after this. */
export const RESTART_LABEL_MS = 150;

export interface StartParts {
  warm: WarmStart;
  display: PositionDisplay;
  /** The preparation of `run` finished: its layers are made and it sounds at once or on the host's bar. */
  made(run: Run, forBar: boolean): void;
  failed(run: Run): void;
  changed(): void;
}

export interface Starts {
  /** A new run in `mode`; its preparation runs on and reports through `made` or `failed`. */
  prepare(mode: Run['mode'], restart: boolean): Run;
  /** The run's start ends silently at its next wait. */
  cancel(run: Run): void;
  arm(run: Run): void;
  /** Starts the page's sources and the plug-in's loop; false when the page cannot play the layers. */
  play(run: Run): boolean;
  /** The host's bar line started the plug-in's loop: the page's sources start where it now stands. */
  playFromHost(run: Run): boolean;
  /** Stops the page's sources and the plug-in, keeping the playing position. */
  silence(run: Run): void;
  /** Where the plug-in's loop stands, from a state push. */
  hostPosition(reading: PreviewPosition): void;
}

export function createStarts(core: AuditionCore, parts: StartParts): Starts {
  const { deps, clock } = core;
  let lastReading: PreviewPosition | null = null;

  const cancelTimer = (h: unknown) => {
    if (h !== null) deps.clearTimeout(h);
  };

  async function makeLayers(run: Run): Promise<void> {
    const cur = core.inputs.current;
    const live = () => core.token === run.token;
    if (!cur) return parts.failed(run);
    const key = keyFor(core, cur, run.mode, clock.rate);
    const preview = deps.preview();
    // The page's own graph is what the user hears without the native preview: its context is
    // made inside the press, where a browser lets it sound.
    if (!preview) core.mix.context();
    // A start the idle page already made sends its bytes at once: no stretch, mix-down or
    // encoding between the press and the plug-in's arming.
    let made = preview ? parts.warm.readyFor(key) : null;
    if (!made) {
      const gen = parts.warm.generation();
      try {
        made = await makeMix(core.mixDeps, key, !!preview, live);
      } catch {
        if (live()) parts.failed(run);
        return;
      }
      if (!live()) return;
      if (!made) return parts.failed(run);
      // The click, the tempo and the mixer levels are read as the loop is sent: one changed
      // while the layers were made only needs the mix-down again. Other changes reach it
      // through the live path once it sounds.
      const now = keyFor(core, cur, run.mode, key.rate);
      const sent = { ...made.key, click: now.click, tempo: now.tempo, levels: now.levels };
      if (!sameKey(sent, made.key)) made = finishMix(core.mixDeps, made.buffers, made.template, sent, !!preview);
      // A Play after a Stop with nothing changed finds this one ready.
      parts.warm.keep(made, gen);
    }
    run.made = made;
    run.native = !!preview && made.mixed !== null;
    parts.made(run, run.native && typeof preview?.arm === 'function' && core.inputs.hostPlaying);
  }

  /** Where a start begins: where the loop stopped for "loop" and a restart, else the start marker. */
  function startPosition(run: Run): number {
    const p = run.mode === 'loop' || run.restart ? clock.at : core.startMarker;
    clock.at = p;
    return p;
  }

  function pageStart(run: Run, from: number, countIn: boolean) {
    const made = run.made!;
    const c = core.mix.context();
    const graph = core.mix.graphOf(c, !run.native);
    const rate = made.key.rate;
    const s = startPageSources(c, graph, {
      buffers: made.buffers,
      mode: run.mode,
      from,
      rate,
      beat: 60 / made.key.tempo / rate,
      countIn,
      click: made.click,
      heard: !run.native,
      playable: deps.playable,
    });
    run.sources = s.sources;
    run.midi = s.live;
    run.click = s.click;
    run.onPage = true;
    clock.at = from;
    clock.since = s.startsAt;
    core.loopClock.reset();
  }

  /** The length of the loop the plug-in plays for `run`, in its own seconds. */
  const nativeLength = (run: Run) => run.made?.mixed?.buffer.duration ?? 0;

  /** The loop the plug-in is to play, sent unless it holds it already. */
  function handOver(run: Run) {
    const preview = deps.preview();
    const m = run.made?.mixed;
    if (!preview || !m) return null;
    if (!core.nativeLoop.holds(preview, m.base64, m.buffer.duration)) core.nativeLoop.send(preview, m.base64, m.buffer.duration);
    return { preview, duration: m.buffer.duration };
  }

  function showFrom(p: number) {
    parts.display.show(p);
    parts.display.start();
  }

  return {
    prepare(mode, restart) {
      const run: Run = {
        mode,
        token: ++core.token,
        restart,
        native: false,
        labelled: !restart,
        labelTimer: null,
        made: null,
        onPage: false,
        sources: [],
        midi: null,
        click: null,
        countInTimer: null,
      };
      if (restart) {
        run.labelTimer = deps.setTimeout(() => {
          run.labelTimer = null;
          if (core.token !== run.token) return;
          run.labelled = true;
          parts.changed();
        }, RESTART_LABEL_MS);
      }
      core.run = run;
      void makeLayers(run);
      return run;
    },

    cancel(run) {
      core.token++;
      cancelTimer(run.labelTimer);
      run.labelTimer = null;
      if (core.run === run) core.run = null;
    },

    arm(run) {
      const p = startPosition(run);
      const sent = handOver(run);
      if (!sent) return;
      // The position holds at p until the host's bar line starts the loop.
      clock.since = Infinity;
      sent.preview.arm({ offsetSec: wrap(p / run.made!.key.rate, sent.duration) });
      // The context and graph only feed the meters while the plug-in plays, so they are made
      // after the loop is on its way: a first context can take a tenth of a second or more.
      core.mix.graphOf(core.mix.context(), false);
      showFrom(p);
    },

    play(run) {
      const p = startPosition(run);
      const countIn = core.inputs.countIn && !run.restart;
      try {
        const sent = run.native ? handOver(run) : null;
        pageStart(run, p, countIn);
        if (sent) {
          const offsetSec = wrap(p / run.made!.key.rate, sent.duration);
          if (countIn) {
            const mine = run.token;
            run.countInTimer = nativeCountIn(sent.preview, run.made!.buffers[0].sampleRate, 60 / run.made!.key.tempo / run.made!.key.rate, deps, () => {
              run.countInTimer = null;
              if (core.token === mine) deps.preview()?.play({ offsetSec });
            });
          } else {
            sent.preview.play({ offsetSec });
          }
        }
      } catch {
        // A buffer the engine cannot play ends the start quietly, as a failed stretch does.
        return false;
      }
      showFrom(p);
      return true;
    },

    playFromHost(run) {
      const cur = core.inputs.current;
      const reading = lastReading;
      // The bar line was up to a status push ago: the plug-in's report of where its loop stands
      // puts the page there, rather than at the start.
      const fresh = cur && reading && deps.now() - reading.at <= FRESH_READING_MS ? reading : null;
      try {
        const c = core.mix.context();
        let from = clock.at;
        if (cur && fresh) {
          const readAt = contextNow(core) - (deps.now() - fresh.at) / 1000;
          from = wrap((fresh.posSec + (c.currentTime + START_LEAD_SEC - readAt)) * run.made!.key.rate, cur.duration);
        }
        pageStart(run, from, false);
        if (fresh) core.loopClock.observe(fresh.posSec, fresh.at, nativeLength(run));
      } catch {
        return false;
      }
      return true;
    },

    silence(run) {
      core.token++;
      cancelTimer(run.countInTimer);
      cancelTimer(run.labelTimer);
      run.countInTimer = run.labelTimer = null;
      if (run.onPage) {
        // Without a loop there is no position to keep, but what plays must still stop.
        if (core.mix.existing() && core.inputs.current) clock.at = playingPosition(core);
        for (const s of run.sources) stopSource(s);
        run.sources = [];
        run.midi = run.click = null;
      }
      if (run.native) deps.preview()?.stop();
      parts.display.stop();
      if (core.run === run) core.run = null;
    },

    hostPosition(reading) {
      lastReading = reading;
      const run = core.run;
      if (core.phase !== 'playing' || !run?.native || !run.onPage) return;
      core.loopClock.observe(reading.posSec, reading.at, nativeLength(run));
    },
  };
}
