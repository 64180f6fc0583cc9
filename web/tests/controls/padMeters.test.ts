import { describe, expect, test } from 'vitest';
import { grooveAmp, hitTable, lastAtOrBefore, lastHitTable, meterFace, newMeter, pingAmp, ringSec, updateMeter, velocityGain } from '../../src/ui/controls/padMeters';
import { ampToDb } from '../../src/ui/controls/controlMath';

describe('pad meters', () => {
  const hits = [
    { time: 1.0, band: 'mid', velocity: 100 },
    { time: 0.0, band: 'low', voices: ['low', 'high'], vels: { high: 64 }, velocity: 127 },
    { time: 1.95, band: 'low', velocity: 127 },
  ];

  test('hits go to every voice they sound, at that voice\u2019s velocity, sorted by time', () => {
    const t = hitTable(hits);
    expect(t.get('low')!.map((e) => e.time)).toEqual([0, 1.95]);
    expect(t.get('high')).toEqual([{ time: 0, gain: velocityGain(64) }]);
    expect(t.get('low')![0].gain).toBeCloseTo(0.9, 12);
  });

  test('the meters build the table again only for another list of hits, and then from that list', () => {
    const tableOf = lastHitTable();
    const first = tableOf(hits);
    expect(tableOf(hits)).toBe(first);
    const edited = [hits[0], { ...hits[1], vels: { high: 20 } }, hits[2]];
    expect(tableOf(edited)).not.toBe(first);
    expect(tableOf(edited).get('high')).toEqual([{ time: 0, gain: velocityGain(20) }]);
    expect(tableOf(hits)).toEqual(first);
  });

  test.each([
    ['nothing rang since', (r: ReturnType<typeof newMeter>) => r, 100, false],
    ['the near lamp goes out a second after the last loud hit', (r: ReturnType<typeof newMeter>) => r, 1001, true],
    ['the level falls', (r: ReturnType<typeof newMeter>) => ({ ...r, level: -30 }), 100, true],
    ['the held peak moves', (r: ReturnType<typeof newMeter>) => ({ ...r, held: -3 }), 100, true],
  ] as const)('a frame where %s needs a new drawing: %s', (_name, change, later, redraw) => {
    const drawnAt = 0;
    const rec = { ...newMeter(), level: -20, held: -2, heldAt: 0, nearAt: 0 };
    const lanes = [{ band: 'low' }, { band: 'mid' }];
    const face = meterFace(lanes, new Map([['low', rec]]), drawnAt);
    expect(meterFace(lanes, new Map([['low', change(rec)]]), drawnAt + later) !== face).toBe(redraw);
  });

  test('the binary search finds the last entry at or before a time', () => {
    const list = [0, 0.5, 0.5, 1].map((time) => ({ time, gain: 1 }));
    expect([-1, 0, 0.5, 0.7, 5].map((t) => lastAtOrBefore(list, t))).toEqual([-1, 0, 2, 2, 3]);
  });

  test('a hit at the very end of the loop still rings just after the loop restarts', () => {
    const low = hitTable([{ time: 1.95, band: 'low', velocity: 127 }]).get('low');
    const amp = grooveAmp(low, 0.02, 2, 1, ringSec('low'));
    expect(amp).toBeCloseTo(0.9 * Math.exp(-0.07 / 0.12), 9);
    // Within 5 ms before a hit the meter already shows it.
    expect(grooveAmp(low, 1.947, 2, 1, ringSec('low'))).toBeCloseTo(0.9, 9);
  });

  test('a full-velocity ping on a 0 dB pad with a peak of 1 reads about -0.9 dB: near lamp, no clip lamp', () => {
    const now = 10_000;
    const amp = pingAmp([{ band: 'mid', amp: 0.9, at: now }], 'mid', now, 1, ringSec('mid'));
    const rec = newMeter();
    expect(updateMeter(rec, amp, now)).toBe(true);
    expect(rec.level).toBeCloseTo(ampToDb(0.9), 9);
    expect(rec.level).toBeCloseTo(-0.92, 2);
    expect(rec.nearAt).toBe(now);
    expect(rec.clipAt).toBe(-Infinity);
  });

  test.each([
    { name: 'made since the last frame, read at its start however late the frame', at: 1000, shownAt: 999, now: 1800, full: true },
    { name: 'already shown, read as it has decayed', at: 1000, shownAt: 1016, now: 1800, full: false },
    { name: 'with no frame given, read as it has decayed', at: 1000, shownAt: undefined, now: 1800, full: false },
  ])('a ping $name', ({ at, shownAt, now, full }) => {
    const tau = ringSec('mid');
    const amp = pingAmp([{ band: 'mid', amp: 0.8, at }], 'mid', now, 0.5, tau, shownAt);
    const decayed = 0.4 * Math.exp(-(now - at) / 1000 / tau);
    expect(amp).toBeCloseTo(full ? 0.4 : decayed, 12);
    // A frame 800 ms late: the decayed ping is below the meter's floor, the fresh one well above.
    const rec = newMeter();
    updateMeter(rec, amp, now);
    expect(rec.level > -48).toBe(full);
  });

  test('the hold keeps the peak for a second, then follows the level; a silent lane goes idle after its lamps', () => {
    const rec = newMeter();
    updateMeter(rec, 0.6, 0);
    updateMeter(rec, 0.1, 500);
    expect(rec.held).toBeCloseTo(ampToDb(0.6), 9);
    updateMeter(rec, 0.1, 1001);
    expect(rec.held).toBeCloseTo(ampToDb(0.1), 9);
    expect(updateMeter(rec, 0, 1050)).toBe(true);
    expect(updateMeter(rec, 0, 1100)).toBe(false);
  });
});
