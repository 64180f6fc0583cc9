import { describe, expect, test } from 'vitest';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import { kitUploadPlan } from '../../src/midi/kitUpload';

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
