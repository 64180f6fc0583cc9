// The audio context and the mix graph the Console's meters read.
import { describe, expect, test } from 'vitest';
import { buildMixGraph, createMixGraphHolder, FFT_SIZE } from '../../src/audition/mixGraph';
import type { Latency } from '../../src/shell/settings';
import { FakeContext, type FakeGain, type FakeNode } from './fakeAudio';

const LEVELS = { loop: 0.8, midi: 0.6, master: 1.2 };

test('loop and MIDI gains each feed their analyser, which feeds the master gain; the master gain feeds its analyser', () => {
  const c = new FakeContext('interactive');
  const g = buildMixGraph(c, LEVELS);
  const outs = (n: unknown) => (n as FakeNode).outputs;
  expect(outs(g.loop)).toEqual([g.analysers.loop]);
  expect(outs(g.analysers.loop)).toEqual([g.master]);
  expect(outs(g.midi)).toEqual([g.analysers.midi]);
  expect(outs(g.analysers.midi)).toEqual([g.master]);
  expect(outs(g.master)).toEqual([g.analysers.master]);
  expect(outs(g.analysers.master)).toEqual([]);
  expect([g.loop.gain.value, g.midi.gain.value, g.master.gain.value]).toEqual([0.8, 0.6, 1.2]);
  expect([g.analysers.loop.fftSize, g.analysers.midi.fftSize, g.analysers.master.fftSize]).toEqual([FFT_SIZE, FFT_SIZE, FFT_SIZE]);
});

function holder() {
  const made: FakeContext[] = [];
  let latency: Latency = 'interactive';
  const h = createMixGraphHolder(
    {
      createContext: (l) => {
        const c = new FakeContext(l);
        made.push(c);
        return c;
      },
      latency: () => latency,
    },
    LEVELS,
  );
  return { h, made, setLatency: (l: Latency) => (latency = l) };
}

describe('the one context', () => {
  test('is made on first use with the latency of that moment, and resumed on every use', () => {
    const { h, made, setLatency } = holder();
    expect(h.existing()).toBeNull();
    setLatency('playback');
    const c = h.context();
    h.context();
    expect(made.length).toBe(1);
    expect(made[0].latency).toBe('playback');
    expect(made[0].resumes).toBe(2);
    expect(h.existing()).toBe(c);
  });

  test('a drop closes it; the next use makes a new one with a new graph', () => {
    const { h, made } = holder();
    const first = h.graphOf(h.context(), true);
    h.drop();
    expect(made[0].closed).toBe(true);
    expect(h.graph()).toBeNull();
    const c = h.context();
    expect(c).not.toBe(made[0]);
    expect(h.graphOf(c, true)).not.toBe(first);
  });
});

describe('the graph', () => {
  test('reaches the speakers only when the page is heard, and the same graph serves both', () => {
    const { h } = holder();
    const c = h.context() as FakeContext;
    const heard = h.graphOf(c, true);
    expect((heard.analysers.master as unknown as FakeNode).outputs).toEqual([c.destination]);
    const meters = h.graphOf(c, false);
    expect(meters).toBe(heard);
    expect((meters.analysers.master as unknown as FakeNode).outputs).toEqual([]);
    h.graphOf(c, true);
    h.graphOf(c, true);
    expect((heard.analysers.master as unknown as FakeNode).outputs).toEqual([c.destination]);
  });

  test('new levels glide from 10 ms ahead with a 20 ms time constant; before a graph there is nothing to glide', () => {
    const { h } = holder();
    h.setLevels({ loop: 1, midi: 1, master: 1 });
    expect(h.levels()).toEqual({ loop: 1, midi: 1, master: 1 });
    const c = h.context() as FakeContext;
    const g = h.graphOf(c, true);
    expect(g.loop.gain.value).toBe(1);
    c.currentTime = 2;
    h.setLevels({ loop: 0.5, midi: 1.5, master: 0 });
    expect((g.loop as FakeGain).gain.events).toEqual([['target', 0.5, 2.01, 0.02]]);
    expect((g.midi as FakeGain).gain.events).toEqual([['target', 1.5, 2.01, 0.02]]);
    expect((g.master as FakeGain).gain.events).toEqual([['target', 0, 2.01, 0.02]]);
  });
});
