// The one path by which a change reaches an audition that waits for the host's bar or plays:
// the kit, its pads, A/B, a pad or mixer level, the click, a note added to the groove. The
// layers that changed are made again and the plug-in is handed the new loop, which it plays on
// from where it stands (no stop, no arm); the page cross-fades its own layers. Nothing stops
// meanwhile: the old kit sounds until the new one has loaded. One update runs at a time, and
// one made from inputs that changed while it ran is dropped for the update that follows it,
// so the newest change wins.
import { keyFor, type AuditionCore } from './auditionCore';
import { finishMix, type MadeMix, type MixKey } from './auditionMix';
import type { Run } from './auditionTypes';
import { renderMidi } from './renderMidi';
import { isMidiMode, swapLiveLayer } from './transport';

export const LIVE_TIMING = {
  /** A change to the layers is made this long after the first of a run of changes. */
  layersMs: 40,
  /** A mixer level is mixed down again this long after the last move (a fader drag sends dozens). */
  mixMs: 120,
} as const;

/** What changed: the layers (kit, pads, levels, click, groove) or only the mixer's levels. */
export type LiveChange = 'layers' | 'mix';

export interface LiveUpdates {
  request(change: LiveChange): void;
  /** A start has just made its layers: what changed while it made them follows as a live update. */
  catchUp(): void;
  /** The audition ended: a pending update is dropped. */
  cancel(): void;
}

/** Level by level: the levels of a moment may come as a new record that says the same. */
function sameLevels(a: MixKey['padLevels'], b: MixKey['padLevels']): boolean {
  if (a === b) return true;
  const ka = Object.keys(a) as (keyof typeof a)[];
  return ka.length === Object.keys(b).length && ka.every((k) => Object.is(a[k], b[k]));
}

/** Whether the MIDI layer must be rendered again for `key`. */
function midiChanged(run: Run, made: MadeMix, key: MixKey): boolean {
  if (!isMidiMode(run.mode) || !key.final) return false;
  return !made.template || key.final !== made.key.final || key.kitKey !== made.key.kitKey || !sameLevels(key.padLevels, made.key.padLevels);
}

/** Whether the click the mix carries is another one for `key`. */
function clickChanged(made: MadeMix, key: MixKey): boolean {
  if (made.key.click !== key.click) return true;
  return key.click && (made.key.tempo !== key.tempo || (made.key.final?.gridPhase ?? 0) !== (key.final?.gridPhase ?? 0));
}

function levelsChanged(a: MixKey, b: MixKey): boolean {
  return a.levels.loop !== b.levels.loop || a.levels.midi !== b.levels.midi || a.levels.master !== b.levels.master;
}

/** Whether the run would sound otherwise if made for `key`; the MIDI layer is left to `midiChanged`. */
function mixChanged(run: Run, made: MadeMix, key: MixKey): boolean {
  return clickChanged(made, key) || (run.native && levelsChanged(made.key, key));
}

export function createLiveUpdates(core: AuditionCore): LiveUpdates {
  const { deps } = core;
  let timer: unknown = null;
  let timerChange: LiveChange | null = null;
  let running = false;
  let again = false;
  /** Moves with every request: an update that finds it moved was made from old inputs. */
  let requests = 0;

  /** The audition a change reaches: one that waits for the bar or plays. */
  const target = (): Run | null => (core.phase === 'waiting' || core.phase === 'playing' ? core.run : null);

  function arm(change: LiveChange, ms: number) {
    if (timer !== null) deps.clearTimeout(timer);
    timerChange = change;
    timer = deps.setTimeout(fire, ms);
  }

  function fire() {
    timer = null;
    timerChange = null;
    running = true;
    update()
      .catch(() => {})
      .finally(() => {
        running = false;
        if (again) {
          again = false;
          if (timer === null) arm('layers', LIVE_TIMING.layersMs);
        }
      });
  }

  async function update(): Promise<void> {
    const run = target();
    const before = run?.made;
    const current = core.inputs.current;
    if (!run || !before || !current) return;
    const asked = requests;
    const stale = () => target() !== run || run.made !== before || asked !== requests;
    const key = keyFor(core, current, run.mode, before.key.rate);

    let layers = before.buffers;
    // "both" started before there was a groove plays the loop alone; the groove joins it.
    const template = before.template ?? (run.mode === 'both' ? { buffer: layers[0], rate: before.key.rate } : null);
    if (template && midiChanged(run, before, key)) {
      const kit = await core.mixDeps.resolveKit();
      if (stale()) return;
      const layer = renderMidi(key.final!, template.buffer, kit, key.padLevels, 1 / template.rate);
      layers = before.template ? [...layers.slice(0, -1), layer] : [...layers, layer];
    }
    if (layers === before.buffers && !mixChanged(run, before, key)) return;
    const made = finishMix(core.mixDeps, layers, template, key, run.native);
    if (stale()) return;
    apply(run, before, made);
  }

  function apply(run: Run, before: MadeMix, made: MadeMix) {
    run.made = made;
    const preview = run.native ? deps.preview() : undefined;
    if (preview && made.mixed) core.nativeLoop.send(preview, made.mixed.base64, made.mixed.buffer.duration);
    const c = core.mix.existing();
    const graph = core.mix.graph();
    // While the host's bar is awaited the page has started nothing: it starts with what was made.
    if (!run.onPage || !c || !graph) return;
    const swap = (into: Parameters<typeof swapLiveLayer>[1], old: Run['midi'], layer: Parameters<typeof swapLiveLayer>[3]) => {
      const next = swapLiveLayer(c, into, old, layer, core.clock, deps.playable);
      run.sources = run.sources.filter((s) => s !== old);
      if (next) run.sources.push(next);
      return next;
    };
    const layer = made.template ? made.buffers[made.buffers.length - 1] : null;
    if (isMidiMode(run.mode) && layer && layer !== before.buffers[before.buffers.length - 1]) run.midi = swap(graph.midi, run.midi, layer);
    // With the native preview the click is in the plug-in's loop; the page plays it only when heard.
    if (!run.native && made.click !== before.click) run.click = swap(graph.master, run.click, made.click);
  }

  return {
    request(change) {
      requests++;
      if (running) {
        again = true;
        return;
      }
      if (change === 'layers') {
        // A run of changes makes one update, a moment after the first of them.
        if (timer === null || timerChange === 'mix') arm('layers', LIVE_TIMING.layersMs);
      } else if (timerChange !== 'layers') {
        arm('mix', LIVE_TIMING.mixMs);
      }
    },
    catchUp() {
      const run = target();
      const made = run?.made;
      const current = core.inputs.current;
      if (!run || !made || !current) return;
      const key = keyFor(core, current, run.mode, made.key.rate);
      if (midiChanged(run, made, key) || mixChanged(run, made, key)) this.request('layers');
    },
    cancel() {
      if (timer !== null) deps.clearTimeout(timer);
      timer = null;
      timerChange = null;
      again = false;
      requests++;
    },
  };
}
