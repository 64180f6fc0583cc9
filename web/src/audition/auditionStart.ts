// How an audition starts and stops: the layers a start makes, the page's sources and the
// plug-in's loop at once, after a count-in or from the host's bar, the page's clock kept on the
// plug-in's loop while it plays, and the stop that keeps the position. A start made while
// another audition plays (a mode switched, the marker set, the tempo changed) takes over from it
// when it sounds, with no stop between: the plug-in swaps its loop and goes on, or is armed
// while the old one plays to the bar line. The engine calls these as the effects of its table
// of transitions; a finished preparation reports back through `made` and `failed`.
import type { PreviewPosition } from '../shell/nativeEvents';
import { contextNow, countingIn, heardRun, keyFor, playingPosition, stopSource, type AuditionCore } from './auditionCore';
import { finishMix, makeMix, sameKey } from './auditionMix';
import type { Run, StartKind } from './auditionTypes';
import { nativeCountIn } from './nativePreview';
import { fadeOutSources, LIVE_LEAD_SEC, START_LEAD_SEC, startPageSources, wrap, type PositionDisplay } from './transport';
import type { WarmStart } from './warmStart';

/** A report of the plug-in's position older than this is no news of where the loop stands. */
const FRESH_READING_MS = 250;
/**
 * After the plug-in is told to go on from another place, reports that reach the page within
 * this may have left it before it did (one state push and the bridge's delays).
 */
const READINGS_SETTLE_MS = 150;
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
  /** A new run in `mode` at `rate`; its preparation runs on and reports through `made` or `failed`. */
  prepare(mode: Run['mode'], kind: StartKind, rate: number): Run;
  /** The run's start ends silently at its next wait. */
  cancel(run: Run): void;
  /**
   * The run goes on sounding until the next start takes its place; one that does not sound yet
   * (it waits for the bar, or counts in) is dropped, its arm left for the next start to replace.
   */
  keepSounding(run: Run): void;
  arm(run: Run): void;
  /** Starts the page's sources and the plug-in's loop; false when the page cannot play the layers. */
  play(run: Run): boolean;
  /** The host's bar line started the plug-in's loop: the page's sources start where it now stands. */
  playFromHost(run: Run): boolean;
  /** Stops what sounds (the run, and what it was to take over from) and the plug-in, keeping the playing position. */
  silence(): void;
  /** Where the plug-in's loop stands, from a state push. */
  hostPosition(reading: PreviewPosition): void;
}

/** A start that goes on from where the audition stands rather than from a place of its own. */
const startsWhereItStands = (run: Run) => run.kind === 'retime' || (run.mode === 'loop' && run.kind !== 'marker');

export function createStarts(core: AuditionCore, parts: StartParts): Starts {
  const { deps, clock } = core;
  let lastReading: PreviewPosition | null = null;
  /** Reports received before this (page clock) may be of the loop the plug-in played before. */
  let settleUntil = -Infinity;

  const cancelTimer = (h: unknown) => {
    if (h !== null) deps.clearTimeout(h);
  };

  /** An audition sounds that this start takes over from, in place, with no jump: it goes on at once. */
  const continues = (run: Run) => core.outgoing !== null && startsWhereItStands(run);

  async function makeLayers(run: Run): Promise<void> {
    const cur = core.inputs.current;
    const live = () => core.token === run.token;
    if (!cur) return parts.failed(run);
    const key = keyFor(core, cur, run.mode, run.rate);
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
    parts.made(run, run.native && typeof preview?.arm === 'function' && core.inputs.hostPlaying && !continues(run));
  }

  /**
   * Where a start begins, at context time `at`: the start marker for a restart from it and for
   * "groove" and "both"; else where the audition stands then (or where it stopped).
   */
  function startPosition(run: Run, at: number): number {
    if (!startsWhereItStands(run)) return core.startMarker;
    const cur = core.inputs.current;
    if (!core.outgoing || !cur) return clock.at;
    return wrap(playingPosition(core) + Math.max(0, at - contextNow(core)) * clock.rate, cur.duration);
  }

  /** Page sources of a run stop, fading out from `at` (context time), or at once without a context. */
  function stopPage(run: Run, at?: number) {
    const c = core.mix.existing();
    if (c) fadeOutSources(run.sources, at ?? c.currentTime + LIVE_LEAD_SEC);
    else for (const l of run.sources) stopSource(l.source);
    run.sources = [];
    run.midi = run.click = null;
  }

  function endTimers(run: Run) {
    cancelTimer(run.countInTimer);
    cancelTimer(run.labelTimer);
    run.countInTimer = run.labelTimer = null;
  }

  /** Starts the run's page sources from `from`; what sounded before goes as they come in. */
  function pageStart(run: Run, from: number, countIn: boolean) {
    const made = run.made!;
    const c = core.mix.context();
    const graph = core.mix.graphOf(c, !run.native);
    const rate = made.key.rate;
    const before = core.outgoing;
    const s = startPageSources(c, graph, {
      buffers: made.buffers,
      mode: run.mode,
      from,
      rate,
      beat: 60 / made.key.tempo / rate,
      countIn,
      click: made.click,
      heard: !run.native,
      fadeIn: before !== null,
      playable: deps.playable,
    });
    if (before) {
      stopPage(before, s.startsAt);
      core.outgoing = null;
    }
    run.sources = s.sources;
    run.midi = s.live;
    run.click = s.click;
    run.onPage = true;
    run.from = from;
    clock.at = from;
    clock.since = s.startsAt;
    clock.rate = rate;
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

  /** The plug-in's loop goes on from `offsetSec` at once; `tookOver`: it was playing another place or loop. */
  function playNative(offsetSec: number, tookOver: boolean) {
    const preview = deps.preview();
    if (!preview) return;
    preview.play({ offsetSec });
    core.hostArmed = false;
    if (tookOver) {
      core.loopClock.reset();
      settleUntil = deps.now() + READINGS_SETTLE_MS;
    }
  }

  function showFrom(p: number) {
    parts.display.show(p);
    parts.display.start();
  }

  return {
    prepare(mode, kind, rate) {
      const restart = kind === 'marker' || kind === 'retime';
      const run: Run = {
        mode,
        kind,
        rate,
        token: ++core.token,
        restart,
        from: null,
        native: false,
        // With an audition sounding meanwhile, the label waits as a restart's does.
        labelled: !restart && core.outgoing === null,
        labelTimer: null,
        made: null,
        onPage: false,
        sources: [],
        midi: null,
        click: null,
        countInTimer: null,
      };
      if (!run.labelled) {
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

    keepSounding(run) {
      core.token++;
      endTimers(run);
      if (core.run === run) core.run = null;
      if (run.onPage && !countingIn(core, run)) {
        if (core.outgoing && core.outgoing !== run) stopPage(core.outgoing);
        core.outgoing = run;
      } else if (run.onPage) {
        // A count-in leads into nothing now; its loop never starts.
        stopPage(run);
      }
    },

    arm(run) {
      const p = startPosition(run, contextNow(core));
      run.from = p;
      const sent = handOver(run);
      if (!sent) return;
      // With nothing sounding the position holds at p until the host's bar line starts the
      // loop; an audition that plays to the bar keeps the clock running.
      if (!core.outgoing) {
        clock.at = p;
        clock.since = Infinity;
      }
      sent.preview.arm({ offsetSec: wrap(p / run.made!.key.rate, sent.duration) });
      core.hostArmed = true;
      // The context and graph only feed the meters while the plug-in plays, so they are made
      // after the loop is on its way: a first context can take a tenth of a second or more.
      core.mix.graphOf(core.mix.context(), false);
      if (core.outgoing) parts.display.start();
      else showFrom(p);
    },

    play(run) {
      const took = core.outgoing;
      const countIn = core.inputs.countIn && !run.restart && !continues(run);
      try {
        const c = core.mix.context();
        const p = startPosition(run, c.currentTime + START_LEAD_SEC);
        // Through a count-in the plug-in plays on what it played; the new loop goes with the start.
        const deferred = countIn && !!took?.native;
        const sent = run.native && !deferred ? handOver(run) : null;
        pageStart(run, p, countIn);
        const preview = deps.preview();
        if (run.native && preview && (sent || deferred)) {
          const rate = run.made!.key.rate;
          const offsetSec = wrap(p / rate, nativeLength(run));
          if (countIn) {
            const mine = run.token;
            run.countInTimer = nativeCountIn(preview, run.made!.buffers[0].sampleRate, 60 / run.made!.key.tempo / rate, deps, () => {
              run.countInTimer = null;
              if (core.token !== mine) return;
              if (deferred) handOver(run);
              playNative(offsetSec, !!took?.native);
            });
          } else {
            playNative(offsetSec, !!took?.native);
          }
        }
        showFrom(p);
      } catch {
        // A buffer the engine cannot play ends the start quietly, as a failed stretch does.
        return false;
      }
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
        let from = run.from ?? clock.at;
        if (cur && fresh) {
          const readAt = contextNow(core) - (deps.now() - fresh.at) / 1000;
          from = wrap((fresh.posSec + (c.currentTime + START_LEAD_SEC - readAt)) * run.made!.key.rate, cur.duration);
        }
        pageStart(run, from, false);
        core.hostArmed = false;
        if (fresh) core.loopClock.observe(fresh.posSec, fresh.at, nativeLength(run));
      } catch {
        return false;
      }
      return true;
    },

    silence() {
      core.token++;
      const run = core.run;
      const out = core.outgoing;
      // Where what sounds stands is where a later "loop" goes on; a start held for the bar keeps its own.
      if (heardRun(core) && core.mix.existing() && core.inputs.current) clock.at = playingPosition(core);
      let native = core.hostArmed;
      for (const r of [run, out]) {
        if (!r) continue;
        endTimers(r);
        if (r.onPage) stopPage(r);
        native ||= r.native;
      }
      if (native) deps.preview()?.stop();
      core.hostArmed = false;
      parts.display.stop();
      core.run = null;
      core.outgoing = null;
    },

    hostPosition(reading) {
      lastReading = reading;
      const run = heardRun(core);
      if (!run?.native || !run.onPage || countingIn(core, run) || reading.at < settleUntil) return;
      core.loopClock.observe(reading.posSec, reading.at, nativeLength(run));
    },
  };
}
