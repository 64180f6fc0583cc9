// The one audio context and its mix graph: the loop, MIDI and master gains, each followed by
// the analyser the Console's meters read. With the native preview the graph is not wired to
// the speakers: it only drives the meters and the playhead.
import type { Latency, MixLevels } from '../shell/settings';
import type { AudioContextLike, MixGraph } from './audioGraph';

export const FFT_SIZE = 1024;
/** Time constant of a mix level's glide, in seconds. */
export const GLIDE_SEC = 0.02;
/** A glide begins this far ahead of the context's clock, so it is never scheduled in the past. */
const GLIDE_LEAD_SEC = 0.01;

/** loop gain -> loop analyser -> master gain; midi gain -> midi analyser -> master gain; master gain -> master analyser. */
export function buildMixGraph(c: AudioContextLike, levels: MixLevels): MixGraph {
  const gain = (level: number) => {
    const g = c.createGain();
    g.gain.value = level;
    return g;
  };
  const analyser = () => {
    const a = c.createAnalyser();
    a.fftSize = FFT_SIZE;
    return a;
  };
  const g: MixGraph = {
    context: c,
    loop: gain(levels.loop),
    midi: gain(levels.midi),
    master: gain(levels.master),
    analysers: { loop: analyser(), midi: analyser(), master: analyser() },
  };
  g.loop.connect(g.analysers.loop);
  g.analysers.loop.connect(g.master);
  g.midi.connect(g.analysers.midi);
  g.analysers.midi.connect(g.master);
  g.master.connect(g.analysers.master);
  return g;
}

export interface MixGraphDeps {
  createContext(latency: Latency): AudioContextLike;
  /** Read at the moment a context is created. */
  latency(): Latency;
}

export interface MixGraphHolder {
  /** The context, made on first use with the latency of that moment; resumed on every use. */
  context(): AudioContextLike;
  /** The context if one was made, without making or resuming it. */
  existing(): AudioContextLike | null;
  /** The graph on that context, wired to the speakers or not. */
  graphOf(c: AudioContextLike, toOutput: boolean): MixGraph;
  /** The graph, or null before any audio was made. */
  graph(): MixGraph | null;
  levels(): MixLevels;
  /** New levels: each gain of a graph glides to its level. */
  setLevels(levels: MixLevels): void;
  /** Closes and forgets the context and its graph; the next use makes new ones. */
  drop(): void;
}

export function createMixGraphHolder(deps: MixGraphDeps, initial: MixLevels): MixGraphHolder {
  let levels: MixLevels = { ...initial };
  let ctx: AudioContextLike | null = null;
  let graph: MixGraph | null = null;
  let toSpeakers = false;

  return {
    context() {
      if (!ctx) {
        ctx = deps.createContext(deps.latency());
        graph = null;
      }
      // A context the browser keeps suspended simply starts later.
      ctx.resume().catch(() => {});
      return ctx;
    },
    existing: () => ctx,
    graphOf(c, toOutput) {
      if (!graph || graph.context !== c) {
        graph = buildMixGraph(c, levels);
        toSpeakers = false;
      }
      if (toOutput && !toSpeakers) graph.analysers.master.connect(c.destination);
      if (!toOutput && toSpeakers) graph.analysers.master.disconnect();
      toSpeakers = toOutput;
      return graph;
    },
    graph: () => graph,
    levels: () => levels,
    setLevels(next) {
      levels = { ...next };
      if (!graph || !ctx) return;
      const at = ctx.currentTime + GLIDE_LEAD_SEC;
      graph.loop.gain.setTargetAtTime(levels.loop, at, GLIDE_SEC);
      graph.midi.gain.setTargetAtTime(levels.midi, at, GLIDE_SEC);
      graph.master.gain.setTargetAtTime(levels.master, at, GLIDE_SEC);
    },
    drop() {
      const old = ctx;
      ctx = null;
      graph = null;
      old?.close().catch(() => {});
    },
  };
}
