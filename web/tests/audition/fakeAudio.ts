// A Web Audio stand-in that records the graph and every start and stop, with a clock the
// test moves, and a native preview that logs its messages.
import { vi } from 'vitest';
import type {
  AnalyserNodeLike,
  AudioContextLike,
  AudioNodeLike,
  AudioParamLike,
  AuditionDeps,
  BufferSourceLike,
  GainNodeLike,
} from '../../src/audition/engine';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { AudioBufferLike } from '../../src/engine/types';
import type { KitBuffers } from '../../src/kit/resolveKit';
import type { LarderPreview } from '../../src/shell/desktopShim';

export class FakeParam implements AudioParamLike {
  events: [string, number, number, number?][] = [];
  constructor(public value = 1) {}
  setValueAtTime(v: number, t: number) {
    this.events.push(['set', v, t]);
  }
  linearRampToValueAtTime(v: number, t: number) {
    this.events.push(['ramp', v, t]);
  }
  setTargetAtTime(v: number, t: number, tc: number) {
    this.events.push(['target', v, t, tc]);
  }
}

export class FakeNode implements AudioNodeLike {
  outputs: AudioNodeLike[] = [];
  constructor(public kind: string) {}
  connect(d: AudioNodeLike) {
    this.outputs.push(d);
    return d;
  }
  disconnect() {
    this.outputs = [];
  }
}

export class FakeGain extends FakeNode implements GainNodeLike {
  gain = new FakeParam(1);
  constructor() {
    super('gain');
  }
}

export class FakeAnalyser extends FakeNode implements AnalyserNodeLike {
  fftSize = 2048;
  constructor() {
    super('analyser');
  }
}

export class FakeSource extends FakeNode implements BufferSourceLike {
  buffer: unknown = null;
  loop = false;
  startedAt: { when: number; offset: number } | null = null;
  stoppedAt: number | null = null;
  constructor(private ctx: FakeContext) {
    super('source');
  }
  start(when = 0, offset = 0) {
    this.startedAt = { when, offset };
  }
  stop(when?: number) {
    this.stoppedAt = when ?? this.ctx.currentTime;
  }
  get into(): AudioNodeLike | undefined {
    return this.outputs[0];
  }
}

export class FakeContext implements AudioContextLike {
  currentTime = 0;
  sampleRate = 48000;
  destination = new FakeNode('destination');
  sources: FakeSource[] = [];
  gains: FakeGain[] = [];
  closed = false;
  resumes = 0;
  constructor(public latency: string) {}
  resume() {
    this.resumes++;
    return Promise.resolve();
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
  createGain() {
    const g = new FakeGain();
    this.gains.push(g);
    return g;
  }
  createAnalyser() {
    return new FakeAnalyser();
  }
  createBufferSource() {
    const s = new FakeSource(this);
    this.sources.push(s);
    return s;
  }
  /** Sources that were started and not stopped. */
  get playing(): FakeSource[] {
    return this.sources.filter((s) => s.startedAt && s.stoppedAt === null);
  }
}

export type PreviewMessage = { type: string } & Record<string, unknown>;

/** Buffers the tests can tell apart by length. */
export const buffer = (seconds: number, rate = 48000, value = 0.25) =>
  makeAudioBuffer([new Float32Array(Math.round(seconds * rate)).fill(value)], rate);

export function later<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every promise chain that is ready run to its end. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 30; i++) await Promise.resolve();
}

export interface Rig {
  deps: AuditionDeps;
  contexts: FakeContext[];
  ctx(): FakeContext;
  /** The native preview's messages in order; empty without the bridge. */
  messages: PreviewMessage[];
  /** Whether the bridge is there (read afresh by the engine). */
  bridge: { on: boolean };
  events: EventTarget;
  frames: (() => void)[];
  /** Runs the pending animation frames once. */
  frame(): void;
  changes: { count: number };
  kit: KitBuffers;
}

export function rig(options: { bridge?: boolean; kit?: KitBuffers } = {}): Rig {
  const contexts: FakeContext[] = [];
  const messages: PreviewMessage[] = [];
  const bridge = { on: options.bridge ?? false };
  const events = new EventTarget();
  const frames: (() => void)[] = [];
  const changes = { count: 0 };
  const kit: KitBuffers = options.kit ?? { low: buffer(0.2), mid: buffer(0.2), high: buffer(0.1), open: buffer(0.3) };
  const log = (type: string) => (m?: object) => messages.push({ type, ...(m ?? {}) });
  const preview: LarderPreview = {
    buffer: log('previewBuffer'),
    play: log('previewPlay'),
    arm: log('previewArm'),
    shot: log('previewShot'),
    stop: log('previewStop'),
  };
  const deps: AuditionDeps = {
    createContext: (latency) => {
      const c = new FakeContext(latency);
      contexts.push(c);
      return c;
    },
    playable: (_c, b) => b,
    preview: () => (bridge.on ? preview : undefined),
    events,
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    requestFrame: (fn) => {
      frames.push(fn);
      return fn;
    },
    cancelFrame: (h) => {
      const i = frames.indexOf(h as () => void);
      if (i >= 0) frames.splice(i, 1);
    },
    now: () => Date.now(),
    contextTime: (c) => c.currentTime,
    stretchAt: vi.fn(async (b: AudioBufferLike, rate: number) => (Math.abs(rate - 1) < 0.001 ? b : buffer(b.duration / rate, b.sampleRate))),
    resolveKit: vi.fn(async () => kit),
    padLevels: () => ({}),
    latency: () => 'interactive',
    encode: vi.fn((b: AudioBufferLike) => 'wav:' + b.length + ':' + b.sampleRate),
    cutSection: vi.fn((_raw: AudioBufferLike, map: { barSec: number }, _start: number, bars: number) => buffer(bars * map.barSec)),
    addNote: vi.fn(),
    onChange: () => changes.count++,
  };
  return {
    deps,
    contexts,
    ctx: () => contexts[contexts.length - 1],
    messages,
    bridge,
    events,
    frames,
    frame() {
      const run = frames.splice(0);
      run.forEach((f) => f());
    },
    changes,
    kit,
  };
}
