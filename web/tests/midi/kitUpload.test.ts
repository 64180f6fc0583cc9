import { describe, expect, test } from 'vitest';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import { createHeldKit } from '../../src/midi/heldKit';
import { kitUploadPlan, sendKitUpload } from '../../src/midi/kitUpload';

const GM = EXPORT_MAPS[0].notes;
// Stand-in buffers: the plan passes them through untouched.
const KIT = { low: 'kick.wav', mid: 'snare.wav', high: 'hat.wav', open: 'open.wav', crash: 'crash.wav', ride: 'ride.wav' };

describe('the kit given to the native side', () => {
  test('voices go in lane order with their notes; hats share the choke group; fallbacks stand in for missing sounds', () => {
    const plan = kitUploadPlan(KIT, GM, {});
    const byVoice = Object.fromEntries(plan.map((e) => [e.voice, e]));
    expect(byVoice.low).toEqual({ note: 36, voice: 'low', sample: 'kick.wav', gain: 1, group: 0 });
    expect(byVoice.pedal).toMatchObject({ note: 44, sample: 'hat.wav', group: 1 });
    expect(byVoice.open).toMatchObject({ note: 46, group: 1 });
    expect(byVoice.clap).toMatchObject({ note: 39, sample: 'snare.wav', group: 0 });
    // No toms in the kit and no fallback for them.
    expect(byVoice.htom).toBeUndefined();
    expect(plan.map((e) => e.note)).toEqual(plan.map((e) => GM[e.voice]));
  });

  test('a note two voices share is sent once, for the earlier voice in lane order', () => {
    const plan = kitUploadPlan(KIT, { low: 36, mid: 40, high: 40 }, {});
    expect(plan.map((e) => [e.voice, e.note])).toEqual([['low', 36], ['mid', 40]]);
  });

  test.each([
    ['a silent pad is left out', -Infinity, null],
    ['a pad at +0.05 dB goes unscaled', 0.05, 1],
    ['a pad at -6 dB is scaled', -6, Math.pow(10, -6 / 20)],
    ['a pad at +3 dB is scaled', 3, Math.pow(10, 3 / 20)],
  ])('%s', (_name, db, gain) => {
    const entry = kitUploadPlan(KIT, GM, { mid: db }).find((e) => e.voice === 'mid');
    if (gain === null) expect(entry).toBeUndefined();
    else expect(entry!.gain).toBeCloseTo(gain, 9);
  });
});

describe('handing the kit over', () => {
  test('the native kit is emptied first, then each pad goes up and is held; a pad whose file cannot be written stays silent and is not held', () => {
    const sent: unknown[] = [];
    const native = { clear: () => sent.push('clear'), sample: (m: object) => sent.push(m) };
    const held = createHeldKit();
    const levels = {};
    const plan = kitUploadPlan(KIT, GM, levels).filter((e) => ['low', 'mid', 'high'].includes(e.voice));
    sendKitUpload(native, plan, (e) => {
      if (e.voice === 'mid') throw new Error('no memory for the snare');
      return 'wav:' + e.sample;
    }, held, { key: 'session', padLevels: levels });
    expect(sent).toEqual(['clear', { note: 36, base64: 'wav:kick.wav', group: 0 }, { note: 42, base64: 'wav:hat.wav', group: 1 }]);
    expect([held.padOf('low', 'session', levels), held.padOf('mid', 'session', levels), held.padOf('high', 'session', levels)]).toEqual([
      { note: 36, gain: 1 },
      null,
      { note: 42, gain: 1 },
    ]);
  });

  test('a new upload forgets what the last one held before anything goes up', () => {
    const held = createHeldKit();
    const levels = {};
    const native = { clear: () => undefined, sample: () => undefined };
    sendKitUpload(native, kitUploadPlan(KIT, GM, levels), (e) => String(e.sample), held, { key: 'session', padLevels: levels });
    expect(held.padOf('crash', 'session', levels)).toEqual({ note: 49, gain: 1 });
    sendKitUpload(native, kitUploadPlan({ low: 'kick.wav' }, GM, levels), (e) => String(e.sample), held, { key: 'session', padLevels: levels });
    expect(held.padOf('crash', 'session', levels)).toBeNull();
    expect(held.padOf('low', 'session', levels)).toEqual({ note: 36, gain: 1 });
  });
});
