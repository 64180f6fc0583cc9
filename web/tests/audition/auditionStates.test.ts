// The audition's table of transitions: the moves a user can make from each state, and the
// rules every row keeps (a change never stops the groove; one press stops whatever runs; a
// mode, a marker or a tempo never silences what plays; a section and the groove never sound
// together).
import { describe, expect, test } from 'vitest';
import { TRANSITIONS, transition, type AuditionEvent, type Effect, type Phase } from '../../src/audition/auditionStates';

const PHASES: Phase[] = ['idle', 'preparing', 'waiting', 'playing', 'listening'];
const EVENTS: AuditionEvent[] = [
  'press',
  'switchMode',
  'marker',
  'tempo',
  'retime',
  'stop',
  'newLoop',
  'madeAtOnce',
  'madeForBar',
  'failed',
  'hostBar',
  'change',
  'foundHostPlaying',
  'listen',
  'unlisten',
  'sectionEnded',
  'sectionGone',
];

describe('moves from each state', () => {
  test.each<{ from: Phase; event: AuditionEvent; to: Phase | null; effects?: Effect[] }>([
    // idle
    { from: 'idle', event: 'press', to: 'preparing', effects: ['prepare'] },
    { from: 'idle', event: 'change', to: 'idle', effects: ['prepareAhead'] },
    { from: 'idle', event: 'newLoop', to: 'idle', effects: ['resetPosition', 'prepareAhead'] },
    { from: 'idle', event: 'foundHostPlaying', to: 'idle', effects: ['stopHost'] },
    { from: 'idle', event: 'marker', to: 'idle', effects: ['setMarker'] },
    { from: 'idle', event: 'tempo', to: 'idle', effects: ['setRate', 'prepareAhead'] },
    { from: 'idle', event: 'retime', to: 'idle', effects: ['setRate'] },
    { from: 'idle', event: 'listen', to: 'listening', effects: ['listen'] },
    { from: 'idle', event: 'hostBar', to: null },
    { from: 'idle', event: 'madeAtOnce', to: null },
    { from: 'idle', event: 'switchMode', to: null },
    { from: 'idle', event: 'unlisten', to: null },
    // preparing
    { from: 'preparing', event: 'press', to: 'idle', effects: ['cancel', 'silence', 'prepareAhead'] },
    { from: 'preparing', event: 'switchMode', to: 'preparing', effects: ['cancel', 'prepare'] },
    { from: 'preparing', event: 'marker', to: 'preparing', effects: ['setMarker'] },
    { from: 'preparing', event: 'tempo', to: 'preparing', effects: ['retimeSoon'] },
    { from: 'preparing', event: 'retime', to: 'preparing', effects: ['cancel', 'prepare'] },
    { from: 'preparing', event: 'madeAtOnce', to: 'playing', effects: ['play', 'catchUp'] },
    { from: 'preparing', event: 'madeForBar', to: 'waiting', effects: ['arm', 'catchUp'] },
    { from: 'preparing', event: 'failed', to: 'idle', effects: ['silence', 'prepareAhead'] },
    { from: 'preparing', event: 'listen', to: 'listening', effects: ['cancel', 'silence', 'listen'] },
    { from: 'preparing', event: 'change', to: null },
    { from: 'preparing', event: 'hostBar', to: null },
    { from: 'preparing', event: 'foundHostPlaying', to: null },
    // waiting for the host's bar
    { from: 'waiting', event: 'hostBar', to: 'playing', effects: ['playFromHost'] },
    { from: 'waiting', event: 'change', to: 'waiting', effects: ['liveUpdate'] },
    { from: 'waiting', event: 'press', to: 'idle', effects: ['silence', 'prepareAhead'] },
    { from: 'waiting', event: 'switchMode', to: 'preparing', effects: ['keepSounding', 'prepare'] },
    { from: 'waiting', event: 'marker', to: 'preparing', effects: ['keepSounding', 'setMarker', 'prepare'] },
    { from: 'waiting', event: 'tempo', to: 'waiting', effects: ['retimeSoon'] },
    { from: 'waiting', event: 'retime', to: 'preparing', effects: ['keepSounding', 'prepare'] },
    { from: 'waiting', event: 'newLoop', to: 'idle', effects: ['silence', 'resetPosition', 'prepareAhead'] },
    { from: 'waiting', event: 'listen', to: 'listening', effects: ['silence', 'listen'] },
    { from: 'waiting', event: 'foundHostPlaying', to: null },
    // playing
    { from: 'playing', event: 'change', to: 'playing', effects: ['liveUpdate'] },
    { from: 'playing', event: 'press', to: 'idle', effects: ['silence', 'prepareAhead'] },
    { from: 'playing', event: 'switchMode', to: 'preparing', effects: ['keepSounding', 'prepare'] },
    { from: 'playing', event: 'marker', to: 'preparing', effects: ['keepSounding', 'setMarker', 'prepare'] },
    { from: 'playing', event: 'tempo', to: 'playing', effects: ['retimeSoon'] },
    { from: 'playing', event: 'retime', to: 'preparing', effects: ['keepSounding', 'prepare'] },
    { from: 'playing', event: 'stop', to: 'idle', effects: ['silence', 'prepareAhead'] },
    { from: 'playing', event: 'listen', to: 'listening', effects: ['silence', 'listen'] },
    { from: 'playing', event: 'hostBar', to: null },
    { from: 'playing', event: 'foundHostPlaying', to: null },
    { from: 'playing', event: 'unlisten', to: null },
    // a song section heard
    { from: 'listening', event: 'press', to: 'idle', effects: ['endSection', 'prepareAhead'] },
    { from: 'listening', event: 'listen', to: 'listening', effects: ['endSection', 'listen'] },
    { from: 'listening', event: 'unlisten', to: 'idle', effects: ['endSection', 'prepareAhead'] },
    { from: 'listening', event: 'sectionEnded', to: 'idle', effects: ['forgetSection', 'prepareAhead'] },
    { from: 'listening', event: 'sectionGone', to: 'idle', effects: ['endSection', 'prepareAhead'] },
    { from: 'listening', event: 'newLoop', to: 'idle', effects: ['endSection', 'resetPosition', 'prepareAhead'] },
    { from: 'listening', event: 'stop', to: 'idle', effects: ['endSection', 'prepareAhead'] },
    { from: 'listening', event: 'marker', to: 'listening', effects: ['setMarker'] },
    { from: 'listening', event: 'tempo', to: 'listening', effects: ['setRate'] },
    { from: 'listening', event: 'switchMode', to: null },
    { from: 'listening', event: 'change', to: null },
    { from: 'listening', event: 'foundHostPlaying', to: null },
  ])('$from + $event \u2192 $to $effects', ({ from, event, to, effects }) => {
    const step = transition(from, event);
    if (to === null) expect(step).toBeNull();
    else expect(step).toEqual({ to, effects });
  });
});

describe('rules every row keeps', () => {
  const rows = PHASES.flatMap((from) => EVENTS.map((event) => ({ from, event, step: transition(from, event) })));
  const stepsOf = (event: AuditionEvent) => rows.filter((r) => r.event === event);

  test('every state decides every event, if only to change nothing', () => {
    for (const from of PHASES) {
      expect(Object.keys(TRANSITIONS[from]).sort(), from).toEqual([...EVENTS].sort());
      for (const event of EVENTS) expect(TRANSITIONS[from][event], `${from} + ${event}`).not.toBeUndefined();
    }
  });

  test('a change never stops, cancels, re-arms or restarts an audition: it goes live or waits for the next start', () => {
    for (const { from, step } of stepsOf('change')) {
      const stopping: Effect[] = ['silence', 'cancel', 'prepare', 'arm', 'play', 'playFromHost', 'endSection'];
      expect(step?.effects.filter((e) => stopping.includes(e)) ?? [], from).toEqual([]);
      if (step) expect(step.to, from).toBe(from);
    }
  });

  test('a mode, a marker or a tempo that held never silences what plays: it sounds until the new start takes over', () => {
    for (const event of ['switchMode', 'marker', 'retime'] as AuditionEvent[]) {
      for (const from of ['waiting', 'playing'] as Phase[]) {
        const step = transition(from, event)!;
        expect(step.effects, `${from} + ${event}`).toContain('keepSounding');
        expect(step.effects, `${from} + ${event}`).not.toContain('silence');
        expect(step.effects.indexOf('keepSounding'), `${from} + ${event}`).toBeLessThan(step.effects.indexOf('prepare'));
      }
      const preparing = transition('preparing', event);
      expect(preparing?.effects ?? [], `preparing + ${event}`).not.toContain('silence');
    }
  });

  test('a tempo moving never restarts at once: a run of moves restarts once it has held', () => {
    for (const { from, step } of stepsOf('tempo')) {
      expect(step?.effects ?? [], from).not.toContain('prepare');
      expect(step?.to ?? from, from).toBe(from);
    }
  });

  test('one press stops whatever prepares, waits, plays or is listened to, and only a press from idle starts', () => {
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

  test('a section and the audition never sound together: into a section, what runs is cancelled or silenced; out of one, the section ends', () => {
    for (const { from, event, step } of rows) {
      if (step?.to === 'listening' && from !== 'listening') {
        expect(step.effects.at(-1), `${from} + ${event}`).toBe('listen');
        if (from === 'preparing') expect(step.effects, `${from} + ${event}`).toEqual(expect.arrayContaining(['cancel', 'silence']));
        if (from === 'waiting' || from === 'playing') expect(step.effects, `${from} + ${event}`).toContain('silence');
      }
      if (from === 'listening' && step && step.to !== 'listening') {
        expect(step.effects.some((e) => e === 'endSection' || e === 'forgetSection'), event).toBe(true);
      }
      if (from !== 'listening') expect(step?.effects ?? [], `${from} + ${event}`).not.toContain('endSection');
    }
  });

  test('the plug-in is stopped for a page gone only while this page runs nothing of its own', () => {
    for (const { from } of rows.filter((r) => r.step?.effects.includes('stopHost'))) expect(from).toBe('idle');
  });
});
