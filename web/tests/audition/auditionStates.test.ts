// The audition's table of transitions: the moves a user can make from each state, and the
// rules every row keeps (a change never stops the groove; one press stops whatever runs).
import { describe, expect, test } from 'vitest';
import { transition, type AuditionEvent, type Effect, type Phase } from '../../src/audition/auditionStates';

const PHASES: Phase[] = ['idle', 'preparing', 'waiting', 'playing'];
const EVENTS: AuditionEvent[] = ['press', 'switchMode', 'restart', 'stop', 'newLoop', 'madeAtOnce', 'madeForBar', 'failed', 'hostBar', 'change', 'foundHostPlaying'];

describe('moves from each state', () => {
  test.each<{ from: Phase; event: AuditionEvent; to: Phase | null; effects?: Effect[] }>([
    // idle
    { from: 'idle', event: 'press', to: 'preparing', effects: ['prepare'] },
    { from: 'idle', event: 'change', to: 'idle', effects: ['prepareAhead'] },
    { from: 'idle', event: 'newLoop', to: 'idle', effects: ['resetPosition', 'prepareAhead'] },
    { from: 'idle', event: 'foundHostPlaying', to: 'idle', effects: ['stopHost'] },
    { from: 'idle', event: 'hostBar', to: null },
    { from: 'idle', event: 'madeAtOnce', to: null },
    { from: 'idle', event: 'switchMode', to: null },
    // preparing
    { from: 'preparing', event: 'press', to: 'idle', effects: ['cancel', 'prepareAhead'] },
    { from: 'preparing', event: 'switchMode', to: 'preparing', effects: ['cancel', 'prepare'] },
    { from: 'preparing', event: 'restart', to: 'preparing', effects: ['cancel', 'prepare'] },
    { from: 'preparing', event: 'madeAtOnce', to: 'playing', effects: ['play', 'catchUp'] },
    { from: 'preparing', event: 'madeForBar', to: 'waiting', effects: ['arm', 'catchUp'] },
    { from: 'preparing', event: 'failed', to: 'idle', effects: [] },
    { from: 'preparing', event: 'change', to: null },
    { from: 'preparing', event: 'hostBar', to: null },
    { from: 'preparing', event: 'foundHostPlaying', to: null },
    // waiting for the host's bar
    { from: 'waiting', event: 'hostBar', to: 'playing', effects: ['playFromHost'] },
    { from: 'waiting', event: 'change', to: 'waiting', effects: ['liveUpdate'] },
    { from: 'waiting', event: 'press', to: 'idle', effects: ['silence', 'prepareAhead'] },
    { from: 'waiting', event: 'restart', to: 'preparing', effects: ['silence', 'prepare'] },
    { from: 'waiting', event: 'newLoop', to: 'idle', effects: ['silence', 'resetPosition', 'prepareAhead'] },
    { from: 'waiting', event: 'foundHostPlaying', to: null },
    // playing
    { from: 'playing', event: 'change', to: 'playing', effects: ['liveUpdate'] },
    { from: 'playing', event: 'press', to: 'idle', effects: ['silence', 'prepareAhead'] },
    { from: 'playing', event: 'switchMode', to: 'preparing', effects: ['silence', 'prepare'] },
    { from: 'playing', event: 'restart', to: 'preparing', effects: ['silence', 'prepare'] },
    { from: 'playing', event: 'stop', to: 'idle', effects: ['silence', 'prepareAhead'] },
    { from: 'playing', event: 'hostBar', to: null },
    { from: 'playing', event: 'foundHostPlaying', to: null },
  ])('$from + $event \u2192 $to $effects', ({ from, event, to, effects }) => {
    const step = transition(from, event);
    if (to === null) expect(step).toBeNull();
    else expect(step).toEqual({ to, effects });
  });
});

describe('rules every row keeps', () => {
  const rows = PHASES.flatMap((from) => EVENTS.map((event) => ({ from, event, step: transition(from, event) })));

  test('a change never stops, cancels, re-arms or restarts an audition: it goes live or waits for the next start', () => {
    for (const { from, step } of rows.filter((r) => r.event === 'change')) {
      const stopping: Effect[] = ['silence', 'cancel', 'prepare', 'arm', 'play', 'playFromHost'];
      expect(step?.effects.filter((e) => stopping.includes(e)) ?? [], from).toEqual([]);
      if (step) expect(step.to, from).toBe(from);
    }
  });

  test('one press stops whatever prepares, waits or plays, and only a press from idle starts', () => {
    for (const from of PHASES) {
      const step = transition(from, 'press')!;
      expect(step.to).toBe(from === 'idle' ? 'preparing' : 'idle');
    }
  });

  test('only a start that made its layers sounds, and only the host\u2019s bar ends a wait', () => {
    for (const { from, event, step } of rows) {
      if (step?.to === 'playing' && from !== 'playing') expect(['madeAtOnce', 'hostBar']).toContain(event);
      if (step?.to === 'waiting' && from !== 'waiting') expect(event).toBe('madeForBar');
      if (from === 'waiting' && step?.to === 'playing') expect(event).toBe('hostBar');
    }
  });

  test('the plug-in is stopped for a page gone only while this page runs nothing of its own', () => {
    for (const { from } of rows.filter((r) => r.step?.effects.includes('stopHost'))) expect(from).toBe('idle');
  });

});
