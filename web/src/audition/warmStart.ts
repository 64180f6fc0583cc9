// A first Play inside a host otherwise spends seconds stretching the loop and decoding the kit
// before the plug-in is asked to arm, and the loop then starts bars after the press. While the
// page is idle this does that work ahead: the stretch cache and the kit resolver keep what it
// makes, keyed as a start asks for it, so a start finds it done (or joins the job still
// running). With the native preview it goes on to mix and encode what Play would send and
// hands the plug-in that loop, so that a Play with the same inputs sends only its start.
import { keyFor, type AuditionCore } from './auditionCore';
import { makeMix, sameKey, type MadeMix, type MixKey } from './auditionMix';

export const WARM_TIMING = {
  /** The loop, kit and rate must hold this long before the first start's work is done ahead of it. */
  warmDelayMs: 400,
  /**
   * Longer sources are not mixed ahead: a song's mix and WAV would hold the page for seconds
   * after every change, and a host would be sent tens of megabytes it may never play.
   */
  idleMixMaxSec: 64,
} as const;

export interface WarmStart {
  /** Something that changes what a start sends changed: what was made for it goes, and the work starts again once things hold. */
  schedule(): void;
  /** What was made goes (a change that needs no new work of its own, such as a mixer level). */
  drop(): void;
  /** The start made ahead, when it is what a start with this key would send. */
  readyFor(key: MixKey): MadeMix | null;
  /** Moves on with every change, so that work finished after one is not taken. */
  generation(): number;
  /** A start's own make, kept for the next Play while nothing changed since `generation`. */
  keep(made: MadeMix, generation: number): void;
  cancel(): void;
}

export function createWarmStart(core: AuditionCore): WarmStart {
  const { deps } = core;
  let timer: unknown = null;
  let prepared: MadeMix | null = null;
  let generation = 0;

  const idle = () => core.phase === 'idle';

  function drop() {
    prepared = null;
    generation++;
  }

  function readyFor(key: MixKey): MadeMix | null {
    return prepared && prepared.mixed && sameKey(prepared.key, key) ? prepared : null;
  }

  /**
   * The plug-in only swaps its loop on `previewBuffer`; nothing starts, and nothing may play, or
   * the swap would be heard. The megabytes then go while the page is idle, and a press posts
   * only the few bytes that start the loop, which otherwise reaches a busy host a second or
   * more later and misses its bar.
   */
  function handOver() {
    const preview = deps.preview();
    const m = prepared?.mixed;
    if (!preview || !m || !idle()) return;
    if (core.nativeLoop.holds(preview, m.base64, m.buffer.duration)) return;
    try {
      core.nativeLoop.send(preview, m.base64, m.buffer.duration);
    } catch {
      // Play sends it again
    }
  }

  function warm() {
    timer = null;
    const cur = core.inputs.current;
    if (!cur || !idle()) return;
    const rate = core.rate;
    if (!deps.preview()) {
      deps.stretchAt(cur, rate).catch(() => {});
      if (core.inputs.final) core.mixDeps.resolveKit().catch(() => {});
      return;
    }
    if (!(cur.duration <= WARM_TIMING.idleMixMaxSec)) {
      deps.stretchAt(cur, rate).catch(() => {});
      return;
    }
    const key = keyFor(core, cur, core.inputs.playMode ?? core.lastMode, rate);
    // A later switch to a mode with the groove then finds the kit decoded.
    if (key.mode === 'loop' && core.inputs.final) core.mixDeps.resolveKit().catch(() => {});
    if (readyFor(key)) {
      handOver();
      return;
    }
    const gen = generation;
    // Mixing is work the page need not do while something plays or starts.
    const worthIt = () => gen === generation && idle();
    makeMix(core.mixDeps, key, true, worthIt)
      .then((made) => {
        if (made && worthIt()) {
          prepared = made;
          handOver();
        }
      })
      .catch(() => {});
  }

  return {
    schedule() {
      if (timer !== null) deps.clearTimeout(timer);
      timer = core.inputs.current ? deps.setTimeout(warm, WARM_TIMING.warmDelayMs) : null;
    },
    drop,
    readyFor,
    generation: () => generation,
    keep(made, gen) {
      if (made.mixed && gen === generation) prepared = made;
    },
    cancel() {
      if (timer !== null) deps.clearTimeout(timer);
      timer = null;
      drop();
    },
  };
}
