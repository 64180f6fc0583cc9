// A press on a key or a kit tile carries its own time to where the note is written: however late
// its handler runs, the note lands where the loop stood at the press, whether the page or the
// plug-in plays the loop.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createAuditionEngine, PREVIEW_POSITION_EVENT } from '../../src/audition/engine';
import { NO_INPUTS } from '../../src/audition/auditionCore';
import type { VoiceId } from '../../src/engine/types';
import { MIX_DEFAULT } from '../../src/shell/settings';
import { eventTime, EVENT_AGE_MOST_MS } from '../../src/audition/eventTime';
import { padPlayers } from '../../src/ui/extract/padPlayers';
import { buffer, rig, settle, type Rig } from '../audition/fakeAudio';

// A one-bar loop at 120 BPM: two seconds.
const LOOP = buffer(2);
const FINAL = { onsets: [{ time: 0, velocity: 100, band: 'low' as VoiceId, voices: ['low' as VoiceId], vels: {} }], gridPhase: 0 };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** The page clock and the audio context move on together by `ms`. */
function pass(r: Rig, ms: number) {
  vi.advanceTimersByTime(ms);
  r.ctx().currentTime += ms / 1000;
}

/** The plug-in's report that its loop stands at `posSec` now, as its state pushes say. */
const report = (r: Rig, posSec: number) => r.events.dispatchEvent(new CustomEvent(PREVIEW_POSITION_EVENT, { detail: { posSec, at: r.deps.now() } }));

describe('a note played along lands where the loop stood at the press', () => {
  test.each([
    { late: 0, plugIn: false },
    { late: 100, plugIn: false },
    { late: 500, plugIn: false },
    { late: 1500, plugIn: false },
    { late: 0, plugIn: true },
    { late: 100, plugIn: true },
    { late: 500, plugIn: true },
    { late: 1500, plugIn: true },
  ])('its handler runs $late ms after the press (the plug-in plays the loop: $plugIn)', async ({ late, plugIn }) => {
    const r = rig({ bridge: plugIn });
    const engine = createAuditionEngine(r.deps, MIX_DEFAULT);
    engine.update({ ...NO_INPUTS, current: LOOP, final: FINAL, kitKey: 'session' });
    engine.setRecArmed(true);
    await engine.startAudition('groove');
    // The sources start 30 ms ahead of the context's clock; the plug-in reports its loop every 100 ms.
    pass(r, 30);
    for (let t = 0; t < 700; t += 100) {
      if (plugIn) report(r, t / 1000);
      pass(r, 100);
    }
    // 0.7 s into the loop: the press. The page is busy until its handler runs; no report gets in.
    const pressedAt = r.deps.now();
    pass(r, late);
    padPlayers(engine, r.deps.now).play('mid', 100, pressedAt);
    await settle();
    expect(r.deps.addNote).toHaveBeenCalledTimes(1);
    const [at, voice, velocity] = vi.mocked(r.deps.addNote).mock.calls[0];
    expect([voice, velocity]).toEqual(['mid', 100]);
    expect(at).toBeCloseTo(0.7, 6);
  });
});

describe('when a press (or any input) happened', () => {
  const NOW = 60_000;
  test.each([
    { what: 'its own time', pressedAt: NOW - 480, at: NOW - 480 },
    { what: 'its own time, at the limit of lateness', pressedAt: NOW - EVENT_AGE_MOST_MS, at: NOW - EVENT_AGE_MOST_MS },
    { what: 'a time ahead of the page clock: now', pressedAt: NOW + 20, at: NOW },
    { what: 'a time older than any late handler: now', pressedAt: NOW - EVENT_AGE_MOST_MS - 1, at: NOW },
    { what: 'a time of 0, an engine that stamps none: now', pressedAt: 0, at: NOW },
    { what: 'no number: now', pressedAt: NaN, at: NOW },
    { what: 'no time given: now', pressedAt: undefined, at: NOW },
  ])('$what', ({ pressedAt, at }) => {
    expect(eventTime(pressedAt, NOW)).toEqual({ at });
  });

  test('a pad auditioned in an editor is never written, however it is pressed', async () => {
    const r = rig({ bridge: true });
    const engine = createAuditionEngine(r.deps, MIX_DEFAULT);
    engine.update({ ...NO_INPUTS, current: LOOP, final: FINAL, kitKey: 'session' });
    engine.setRecArmed(true);
    await engine.startAudition('groove');
    padPlayers(engine, r.deps.now).audition('mid', 110, r.deps.now());
    await settle();
    expect(r.deps.addNote).not.toHaveBeenCalled();
    expect(r.messages.at(-1)?.type).toBe('previewShot');
  });
});
