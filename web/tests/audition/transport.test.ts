// The audition's clock and the page's sources: where a start stands in the loop, the frame
// updates that show it, which gain each layer plays into, and the cross-fade of a new layer.
import { describe, expect, test } from 'vitest';
import { buildMixGraph } from '../../src/audition/mixGraph';
import {
  COUNT_IN_BEATS,
  createPositionDisplay,
  positionAt,
  fadeOutSources,
  startPageSources,
  swapLiveLayer,
  targetRate,
  wrap,
  type PageStart,
} from '../../src/audition/transport';
import { MIX_DEFAULT } from '../../src/shell/settings';
import type { BufferSourceLike } from '../../src/audition/audioGraph';
import { buffer, FakeContext, FakeGain, type FakeSource } from './fakeAudio';

/** What the stand-in context recorded of a source. */
const rec = (s: BufferSourceLike) => s as FakeSource;

describe('numbers the clock runs on', () => {
  test.each([
    { x: 5, d: 2, want: 1 },
    { x: -0.5, d: 2, want: 1.5 },
    { x: 1, d: 0, want: 0 },
    { x: NaN, d: 2, want: 0 },
    { x: 1, d: Infinity, want: 0 },
  ])('wrap($x, $d) = $want', ({ x, d, want }) => {
    expect(wrap(x, d)).toBe(want);
  });

  test.each([
    { audition: null, tempo: 120, want: 1 },
    { audition: 90, tempo: 120, want: 0.75 },
    { audition: 300, tempo: 100, want: 2 },
    { audition: 20, tempo: 100, want: 0.5 },
    { audition: 100, tempo: 0, want: 1 },
    { audition: NaN, tempo: 100, want: 1 },
  ])('an audition tempo of $audition over $tempo BPM runs at $want', ({ audition, tempo, want }) => {
    expect(targetRate(audition, tempo)).toBe(want);
  });

  test.each([
    { what: 'before the start (a count-in): held at the start position', clock: { at: 0.5, since: 3, rate: 1 }, now: 2, want: 0.5 },
    { what: 'waiting for the host\u2019s bar: held', clock: { at: 0.5, since: Infinity, rate: 1 }, now: 9, want: 0.5 },
    { what: 'running at half speed', clock: { at: 0.5, since: 1, rate: 0.5 }, now: 2, want: 1 },
    { what: 'past the loop\u2019s end: wrapped', clock: { at: 1.5, since: 0, rate: 1 }, now: 1, want: 0.5 },
  ])('the position $what', ({ clock, now, want }) => {
    expect(positionAt(clock, now, 2)).toBeCloseTo(want, 12);
  });
});

describe('the displayed position', () => {
  function frames() {
    const queue: (() => void)[] = [];
    return {
      queue,
      deps: {
        requestFrame: (fn: () => void) => {
          queue.push(fn);
          return fn;
        },
        cancelFrame: (h: unknown) => {
          const i = queue.indexOf(h as () => void);
          if (i >= 0) queue.splice(i, 1);
        },
      },
      run: () => queue.splice(0).forEach((f) => f()),
    };
  }

  test('follows the clock on every frame while there is a position, and asks for no frame once there is none', () => {
    const f = frames();
    let now: number | null = 0.25;
    const seen: number[] = [];
    const display = createPositionDisplay(f.deps, () => now);
    display.onPosition((s) => seen.push(s));
    display.start();
    display.start(); // a second start asks for no second frame
    expect(f.queue.length).toBe(1);
    f.run();
    now = 0.5;
    f.run();
    expect(seen).toEqual([0.25, 0.5]);
    expect(display.shown()).toBe(0.5);
    now = null;
    f.run();
    expect(f.queue).toEqual([]);
    expect(seen).toEqual([0.25, 0.5]);
  });

  test('a stop cancels the pending frame; a shown position reaches the listeners at once; a listener can leave', () => {
    const f = frames();
    const display = createPositionDisplay(f.deps, () => 1);
    const seen: number[] = [];
    const leave = display.onPosition((s) => seen.push(s));
    display.start();
    display.stop();
    expect(f.queue).toEqual([]);
    display.show(0.75);
    leave();
    display.show(0.1);
    expect(seen).toEqual([0.75]);
    expect(display.shown()).toBe(0.1);
  });
});

describe('the page\u2019s sources for a start', () => {
  const LOOP = buffer(2);
  const LAYER = buffer(2, 48000, 0.5);
  const CLICK = buffer(2, 48000, 0.1);

  function start(over: Partial<PageStart>) {
    const c = new FakeContext('interactive');
    c.currentTime = 10;
    const graph = buildMixGraph(c, MIX_DEFAULT);
    const s: PageStart = { buffers: [LOOP], mode: 'loop', from: 0, rate: 1, beat: 0.5, countIn: false, click: null, heard: true, fadeIn: false, playable: (_c, b) => b, ...over };
    const started = startPageSources(c, graph, s);
    return { c, graph, started, sources: started.sources.map((l) => rec(l.source)) };
  }

  test.each([
    { mode: 'loop' as const, buffers: [LOOP], into: ['loop'], live: false },
    { mode: 'groove' as const, buffers: [LAYER], into: ['midi'], live: true },
    { mode: 'both' as const, buffers: [LOOP, LAYER], into: ['loop', 'midi'], live: true },
  ])('$mode: layers into $into, looping from 30 ms ahead', ({ mode, buffers, into, live }) => {
    const { graph, started, sources } = start({ mode, buffers });
    // each through a gain of its own, which a stop or a live change fades
    const where = sources.map((s) => (s.into instanceof FakeGain && s.into.outputs[0] === graph.loop ? 'loop' : s.into instanceof FakeGain && s.into.outputs[0] === graph.midi ? 'midi' : 'elsewhere'));
    expect(where).toEqual(into);
    for (const s of sources) expect(s).toMatchObject({ loop: true, startedAt: { when: 10.03, offset: 0 } });
    for (const l of started.sources) expect((l.gain as FakeGain).gain.value).toBe(1);
    expect(started.startsAt).toBeCloseTo(10.03, 12);
    expect(started.live !== null).toBe(live);
    if (started.live) expect(started.live).toBe(started.sources.at(-1));
  });

  test('each layer starts at the start position over the rate, wrapped to its own length', () => {
    const { sources } = start({ mode: 'both', buffers: [LOOP, buffer(1)], from: 3, rate: 2 });
    expect(sources.map((s) => s.startedAt!.offset)).toEqual([1.5, 0.5]);
  });

  test('heard: the click loops into the master, and a count-in plays four beats of clicks at once, the layers after it', () => {
    const { c, graph, started, sources } = start({ click: CLICK, countIn: true });
    const [loop, click, countIn] = sources;
    expect(loop.startedAt!.when).toBeCloseTo(10.03 + COUNT_IN_BEATS * 0.5, 12);
    // through a gain of its own, which a live change fades
    expect((click.into as FakeGain).outputs).toEqual([graph.master]);
    expect(started.click).toBe(started.sources[1]);
    expect(click.startedAt!.when).toBeCloseTo(loop.startedAt!.when, 12);
    expect(countIn).toMatchObject({ loop: false, startedAt: { when: 10.03, offset: 0 } });
    expect((countIn.into as FakeGain).outputs).toEqual([graph.master]);
    expect((countIn.buffer as { length: number }).length).toBe(COUNT_IN_BEATS * 0.5 * c.sampleRate);
    expect(started.startsAt).toBeCloseTo(12.03, 12);
  });

  test('not heard (the native preview plays): neither click nor count-in in the page, but the layers still wait out the count-in', () => {
    const { started } = start({ click: CLICK, countIn: true, heard: false });
    expect(started.sources.length).toBe(1);
    expect(started.startsAt).toBeCloseTo(12.03, 12);
  });

  test('taking over from an audition that sounds, every layer comes in over 15 ms from its start', () => {
    const { started } = start({ mode: 'both', buffers: [LOOP, LAYER], click: CLICK, fadeIn: true });
    expect(started.sources.length).toBe(3);
    for (const l of started.sources) {
      expect((l.gain as FakeGain).gain.events).toEqual([
        ['set', 0, expect.closeTo(10.03, 12)],
        ['ramp', 1, expect.closeTo(10.045, 12)],
      ]);
    }
  });
});

describe('page sources that stop', () => {
  test('fade from where each gain stands towards silence, and stop once nothing is left', () => {
    const c = new FakeContext('interactive');
    const graph = buildMixGraph(c, MIX_DEFAULT);
    const { sources } = startPageSources(c, graph, { buffers: [buffer(2), buffer(2)], mode: 'both', from: 0, rate: 1, beat: 0.5, countIn: false, click: null, heard: true, fadeIn: false, playable: (_c, b) => b });
    fadeOutSources(sources, 3);
    for (const l of sources) {
      expect((l.gain as FakeGain).gain.events).toEqual([['target', 0, 3, 0.003]]);
      expect(rec(l.source).stoppedAt).toBeCloseTo(3.03, 12);
    }
  });
});

describe('a new MIDI layer in place of the one that plays', () => {
  test('fades in over 15 ms from 10 ms ahead, at the loop\u2019s place then; the old one fades out and stops 30 ms on', () => {
    const c = new FakeContext('interactive');
    const graph = buildMixGraph(c, MIX_DEFAULT);
    const old = startPageSources(c, graph, { buffers: [buffer(2)], mode: 'groove', from: 0, rate: 1, beat: 0.5, countIn: false, click: null, heard: true, fadeIn: false, playable: (_c, b) => b }).live!;
    c.currentTime = 1.5;
    const next = swapLiveLayer(c, graph.midi, old, buffer(4), { at: 0.2, since: 0.5, rate: 2 }, (_c, b) => b)!;
    // the loop stands at 0.2 + (1.51 - 0.5) x 2 = 2.22 loop seconds, 1.11 s into the layer at rate 2
    expect(rec(next.source).startedAt!.when).toBeCloseTo(1.51, 12);
    expect(rec(next.source).startedAt!.offset).toBeCloseTo(1.11, 12);
    expect(next.source.loop).toBe(true);
    expect((next.gain as FakeGain).outputs).toEqual([graph.midi]);
    expect((next.gain as FakeGain).gain.events).toEqual([
      ['set', 0, 1.51],
      ['ramp', 1, 1.525],
    ]);
    expect((old.gain as FakeGain).gain.events).toEqual([
      ['set', 1, 1.51],
      ['ramp', 0, 1.525],
    ]);
    expect(rec(old.source).stoppedAt).toBeCloseTo(1.54, 12);
  });

  test('during a count-in the new layer waits for the start, and begins where the old one would', () => {
    const c = new FakeContext('interactive');
    const graph = buildMixGraph(c, MIX_DEFAULT);
    const old = startPageSources(c, graph, { buffers: [buffer(2)], mode: 'groove', from: 0.5, rate: 1, beat: 0.5, countIn: true, click: null, heard: true, fadeIn: false, playable: (_c, b) => b }).live!;
    const next = swapLiveLayer(c, graph.midi, old, buffer(2), { at: 0.5, since: 2.03, rate: 1 }, (_c, b) => b)!;
    expect(rec(next.source).startedAt!.when).toBeCloseTo(2.03, 12);
    expect(rec(next.source).startedAt!.offset).toBeCloseTo(0.5, 12);
  });
});
