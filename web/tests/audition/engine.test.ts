import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createAuditionEngine, isSpaceToggle, playState, PREVIEW_POSITION_EVENT, PREVIEW_STARTED_EVENT, type AuditionInputs, type AuditionMode } from '../../src/audition/engine';
import type { AudioBufferLike, VoiceId } from '../../src/engine/types';
import type { SongMap } from '../../src/engine/songMap';
import { createStretchCache } from '../../src/audition/stretchCache';
import { MIX_DEFAULT } from '../../src/shell/settings';
import { NO_INPUTS } from '../../src/audition/auditionCore';
import { readWavBase64, wavToBase64 } from '../../src/formats/wav';
import type { KitBuffers } from '../../src/kit/resolveKit';
import { buffer, FakeGain, FakeNode, FakeSource, later, rig, settle, type Rig } from './fakeAudio';

// A one-bar loop at 120 BPM: two seconds, a beat every half second.
const LOOP = buffer(2);
const FINAL = { onsets: [{ time: 0, velocity: 100, band: 'low' as VoiceId, voices: ['low' as VoiceId], vels: {} }], gridPhase: 0 };

function inputs(over: Partial<AuditionInputs> = {}): AuditionInputs {
  return { ...NO_INPUTS, current: LOOP, final: FINAL, kitKey: 'session', ...over };
}

function setup(options: { bridge?: boolean } = {}, over: Partial<AuditionInputs> = {}) {
  const r = rig(options);
  const engine = createAuditionEngine(r.deps, MIX_DEFAULT);
  let current = inputs(over);
  engine.update(current);
  const change = (patch: Partial<AuditionInputs>) => {
    current = { ...current, ...patch };
    engine.update(current);
  };
  return { r, engine, change };
}

/** Where a page source plays into, through a gain of its own: the loop gain, the MIDI gain, the master gain or the output. */
function route(r: Rig, s: FakeSource, graph: NonNullable<ReturnType<ReturnType<typeof createAuditionEngine>['graph']>>): string {
  const into = s.into;
  if (!(into instanceof FakeGain)) return into === graph.midi ? 'midi-direct' : 'direct';
  const next = into.outputs[0];
  if (next === graph.loop) return 'loop';
  if (next === graph.master) return 'master';
  if (next === r.ctx().destination) return 'output';
  if (next === graph.midi) return 'midi';
  return 'elsewhere';
}

const types = (r: Rig) => r.messages.map((m) => m.type);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('starting an audition in the page graph (no bridge)', () => {
  test.each<{ mode: AuditionMode; layers: string[] }>([
    { mode: 'loop', layers: ['loop'] },
    { mode: 'groove', layers: ['midi'] },
    { mode: 'both', layers: ['loop', 'midi'] },
  ])('$mode plays $layers, looping from 30 ms ahead, to the speakers', async ({ mode, layers }) => {
    const { r, engine } = setup();
    await engine.startAudition(mode);
    const graph = engine.graph()!;
    const sources = r.ctx().playing;
    expect(sources.map((s) => route(r, s, graph))).toEqual(layers);
    for (const s of sources) {
      expect(s.loop).toBe(true);
      expect(s.startedAt).toEqual({ when: 0.03, offset: 0 });
    }
    expect((graph.analysers.master as unknown as FakeNode).outputs).toContain(r.ctx().destination);
    expect(graph.analysers.master.fftSize).toBe(1024);
    expect(engine.state().playing).toBe(mode);
    expect(playState(engine.state())).toBe('on');
  });

  test('a MIDI mode without an analysis plays nothing and prepares nothing', async () => {
    const { r, engine } = setup({}, { final: null });
    await engine.startAudition('groove');
    expect(r.contexts.every((c) => c.playing.length === 0)).toBe(true);
    expect(engine.state()).toMatchObject({ playing: null, preparing: null });
  });

  test('count-in: a bar of clicks into the master at once, then the loop and its click four beats later', async () => {
    const { r, engine } = setup({}, { countIn: true, click: true });
    engine.audioSettingsChanged(); // no context yet: nothing to drop
    await engine.startAudition('loop');
    const ctx = r.ctx();
    const graph = engine.graph()!;
    const [loop, click, countIn] = ctx.sources;
    expect(route(r, loop, graph)).toBe('loop');
    expect(loop.startedAt!.when).toBeCloseTo(0.03 + 2, 9);
    expect(route(r, click, graph)).toBe('master');
    expect(click.loop).toBe(true);
    expect(click.startedAt!.when).toBeCloseTo(2.03, 9);
    expect((click.buffer as AudioBufferLike).length).toBe(LOOP.length);
    expect(route(r, countIn, graph)).toBe('master');
    expect(countIn.loop).toBe(false);
    expect(countIn.startedAt!.when).toBeCloseTo(0.03, 9);
    // four beats at the context's own rate
    expect((countIn.buffer as AudioBufferLike).length).toBe(2 * ctx.sampleRate);
  });

  test('"loop" resumes where it stopped; "groove" and "both" start at the start marker', async () => {
    const { r, engine } = setup();
    engine.setStartMarker(0.25);
    await engine.startAudition('loop');
    expect(r.ctx().sources[0].startedAt!.offset).toBeCloseTo(0.25, 9);
    r.ctx().currentTime = 0.73;
    engine.stopAudition();
    expect(engine.state().playing).toBeNull();
    expect(r.ctx().playing).toEqual([]);

    await engine.startAudition('loop');
    expect(r.ctx().playing[0].startedAt!.offset).toBeCloseTo(0.95, 9);
    engine.stopAudition();
    await engine.startAudition('groove');
    expect(r.ctx().playing[0].startedAt!.offset).toBeCloseTo(0.25, 9);
  });

  test('the playhead follows the context clock from the start, modulo the loop', async () => {
    const { r, engine } = setup();
    const seen: number[] = [];
    engine.onPosition((s) => seen.push(s));
    await engine.startAudition('loop');
    r.ctx().currentTime = 1.03;
    r.frame();
    r.ctx().currentTime = 2.53;
    r.frame();
    expect(seen.slice(-2)).toEqual([1, 0.5]);
    engine.stopAudition();
    expect(r.frames).toEqual([]);
  });
});

describe('the native route', () => {
  test('the mix goes over first, then plays at once; the page graph keeps running for the meters, unheard', async () => {
    const { r, engine } = setup({ bridge: true });
    await engine.startAudition('both');
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay']);
    expect(r.messages[0]).toMatchObject({ loopEndSec: 2 });
    expect(r.messages[1]).toEqual({ type: 'previewPlay', offsetSec: 0 });
    expect(r.ctx().playing.length).toBe(2);
    expect((engine.graph()!.analysers.master as unknown as FakeNode).outputs).toEqual([]);
    engine.stopAudition();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewStop']);
  });

  test('count-in: the bar of clicks goes as a one-shot and the loop is played four beats later; click and count-in stay out of the page graph', async () => {
    const { r, engine } = setup({ bridge: true }, { countIn: true, click: true });
    await engine.startAudition('loop');
    expect(types(r)).toEqual(['previewBuffer', 'previewShot']);
    // four beats and 50 ms at the loop's rate
    expect(r.messages[1]).toEqual({ type: 'previewShot', base64: 'wav:' + Math.round(2.05 * 48000) + ':48000', fromSec: 0 });
    const graph = engine.graph()!;
    expect(r.ctx().sources.map((s) => route(r, s, graph))).toEqual(['loop']);
    await vi.advanceTimersByTimeAsync(1999);
    expect(types(r)).not.toContain('previewPlay');
    await vi.advanceTimersByTimeAsync(1);
    expect(r.messages.at(-1)).toEqual({ type: 'previewPlay', offsetSec: 0 });
  });

  test('stopping during the count-in cancels the play and keeps the position where the count-in began', async () => {
    const { r, engine } = setup({ bridge: true }, { countIn: true });
    engine.setStartMarker(0.5);
    await engine.startAudition('loop');
    r.ctx().currentTime = 1.2; // inside the count-in
    engine.stopAudition();
    await vi.advanceTimersByTimeAsync(5000);
    expect(types(r)).toEqual(['previewBuffer', 'previewShot', 'previewStop']);
    await engine.startAudition('loop');
    expect(r.messages.at(-1)).toMatchObject({ type: 'previewShot' });
    await vi.advanceTimersByTimeAsync(2000);
    expect(r.messages.at(-1)).toEqual({ type: 'previewPlay', offsetSec: 0.5 });
  });

  test('with the host playing: armed for the next bar, no count-in, the position held until the started event', async () => {
    const { r, engine } = setup({ bridge: true }, { hostPlaying: true, countIn: true });
    engine.setStartMarker(0.5);
    await engine.startAudition('groove');
    expect(types(r)).toEqual(['previewBuffer', 'previewArm']);
    expect(r.messages[1]).toEqual({ type: 'previewArm', offsetSec: 0.5 });
    expect(engine.state()).toMatchObject({ playing: 'groove', waitingForBar: true });
    expect(playState(engine.state())).toBe('wait');
    expect(r.ctx().playing).toEqual([]);

    r.ctx().currentTime = 3;
    r.frame();
    expect(engine.position()).toBe(0.5);

    r.events.dispatchEvent(new Event(PREVIEW_STARTED_EVENT));
    expect(engine.state().waitingForBar).toBe(false);
    expect(r.ctx().playing.map((s) => s.startedAt)).toEqual([{ when: 3.03, offset: 0.5 }]);
    r.ctx().currentTime = 3.53;
    r.frame();
    expect(engine.position()).toBeCloseTo(1, 9);
    expect(types(r)).toEqual(['previewBuffer', 'previewArm']);
  });

  test('pressing play while waiting for the bar stops the wait: previewStop, and a late started event starts nothing', async () => {
    const { r, engine } = setup({ bridge: true }, { hostPlaying: true });
    await engine.startAudition('loop');
    engine.toggle('loop');
    expect(types(r)).toEqual(['previewBuffer', 'previewArm', 'previewStop']);
    expect(engine.state()).toMatchObject({ playing: null, waitingForBar: false });
    r.events.dispatchEvent(new Event(PREVIEW_STARTED_EVENT));
    expect(r.ctx().playing).toEqual([]);
  });

  test('a mix level change re-sends the mix once, 120 ms after the last change; the page gains glide', async () => {
    const { r, engine } = setup({ bridge: true });
    await engine.startAudition('both');
    engine.setMix({ loop: 0.5, midi: 1, master: 1 });
    await vi.advanceTimersByTimeAsync(100);
    engine.setMix({ loop: 0.25, midi: 1, master: 1 });
    await vi.advanceTimersByTimeAsync(119);
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay']);
    await vi.advanceTimersByTimeAsync(1);
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewBuffer']);
    const loopGain = engine.graph()!.loop.gain as unknown as { events: unknown[] };
    expect(loopGain.events.at(-1)).toEqual(['target', 0.25, 0.01, 0.02]);
  });
});

describe('the first start prepared while the page is idle', () => {
  /** The engine over a real stretch cache whose native stretch answers when the test says. */
  function warmSetup(over: Partial<AuditionInputs> = {}) {
    const r = rig({ bridge: true });
    const answers: { rate: number; answer: ReturnType<typeof later<AudioBufferLike>> }[] = [];
    const native = vi.fn((_b: AudioBufferLike, rate: number) => {
      const answer = later<AudioBufferLike>();
      answers.push({ rate, answer });
      return answer.promise;
    });
    const cache = createStretchCache({ native });
    r.deps.stretchAt = (b, rate) => cache.stretchAt(b, rate);
    r.deps.retainStretches = (b) => cache.retainOnly(b);
    const engine = createAuditionEngine(r.deps, MIX_DEFAULT);
    let current = inputs({ hostPlaying: true, ...over });
    engine.update(current);
    const change = (patch: Partial<AuditionInputs>) => {
      current = { ...current, ...patch };
      engine.update(current);
    };
    return { r, engine, change, native, answers };
  }

  test('once loop, kit and rate have held 400 ms, the loop is stretched and the kit resolved, and nothing is sent', async () => {
    const { r, native, answers } = warmSetup({ auditionTempo: 90 });
    await vi.advanceTimersByTimeAsync(399);
    expect(native).not.toHaveBeenCalled();
    expect(r.deps.resolveKit).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(native).toHaveBeenCalledTimes(1);
    expect(answers[0].rate).toBe(0.75);
    expect(r.deps.resolveKit).toHaveBeenCalledTimes(1);
    expect(r.messages).toEqual([]);
    expect(r.contexts).toEqual([]);
  });

  test.each<{ name: string; answerFirst: boolean }>([
    { name: 'a Play after the stretch finished', answerFirst: true },
    { name: 'a Play while the stretch still runs', answerFirst: false },
  ])('$name asks for no second stretch and arms the warmed loop', async ({ answerFirst }) => {
    const { r, engine, native, answers } = warmSetup({ auditionTempo: 90 });
    await vi.advanceTimersByTimeAsync(400);
    const stretched = buffer(2 / 0.75);
    if (answerFirst) {
      answers[0].answer.resolve(stretched);
      await settle();
    }
    const start = engine.startAudition('both');
    if (!answerFirst) answers[0].answer.resolve(stretched);
    await start;
    expect(native).toHaveBeenCalledTimes(1);
    expect(types(r)).toEqual(['previewBuffer', 'previewArm']);
    expect(r.messages[0].loopEndSec as number).toBeCloseTo(stretched.duration, 9);
  });

  test('only the latest loop and rate are prepared, and only once they hold', async () => {
    const { change, native, answers } = warmSetup();
    change({ auditionTempo: 150 });
    await vi.advanceTimersByTimeAsync(200);
    change({ auditionTempo: 180 });
    await vi.advanceTimersByTimeAsync(200);
    expect(native).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(200);
    expect(answers.map((a) => a.rate)).toEqual([1.5]);
  });

  test('nothing is prepared while an audition plays or without a loop', async () => {
    const idle = warmSetup({ current: null });
    await vi.advanceTimersByTimeAsync(1000);
    expect(idle.r.deps.resolveKit).not.toHaveBeenCalled();

    const { r, engine, change, native, answers } = warmSetup({ auditionTempo: 90 });
    const start = engine.startAudition('loop');
    answers[0].answer.resolve(buffer(2 / 0.75));
    await start;
    change({ kitKey: 'other' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(engine.state().playing).toBe('loop');
    expect(native).toHaveBeenCalledTimes(1);
    expect(r.deps.resolveKit).not.toHaveBeenCalled();
  });
});

describe('what Play sends, mixed and encoded ahead while the page is idle', () => {
  const LEVELS = { loop: 0.8, midi: 0.6, master: 0.9 };
  const OTHER_KIT = { low: buffer(0.2, 48000, 0.5), mid: buffer(0.2, 48000, 0.1), high: buffer(0.1), open: buffer(0.3) };

  /** An engine in a host over real WAV encoding, its pad levels those of the inputs. */
  function nativeSetup(over: Partial<AuditionInputs> = {}) {
    const r = rig({ bridge: true });
    let current = inputs({ hostPlaying: true, auditionTempo: 90, click: true, ...over });
    r.deps.encode = vi.fn(wavToBase64);
    r.deps.padLevels = () => current.padLevels;
    const engine = createAuditionEngine(r.deps, LEVELS);
    engine.update(current);
    const change = (patch: Partial<AuditionInputs>) => {
      current = { ...current, ...patch };
      engine.update(current);
    };
    return { r, engine, change };
  }

  /** The bytes a Play sends on an engine that never had the time to prepare anything. */
  async function coldBytes(mode: AuditionMode, over: Partial<AuditionInputs> = {}, levels = LEVELS, kit?: KitBuffers) {
    const { r, engine } = nativeSetup(over);
    engine.setMix(levels);
    if (kit) vi.mocked(r.deps.resolveKit).mockResolvedValue(kit);
    await engine.startAudition(mode);
    engine.dispose();
    return r.messages[0].base64;
  }

  /** The loop the plug-in holds when the first start message reaches it: the last one sent before. */
  function loopAtStart(r: ReturnType<typeof nativeSetup>['r']) {
    const at = r.messages.findIndex((m) => m.type === 'previewArm' || m.type === 'previewPlay' || m.type === 'previewShot');
    const before = r.messages.slice(0, at < 0 ? r.messages.length : at).filter((m) => m.type === 'previewBuffer');
    return before[before.length - 1];
  }

  test.each<AuditionMode>(['loop', 'groove', 'both'])(
    'the idle page hands the plug-in the %s mix once, and a Play then sends only its start, the plug-in holding a cold Play\'s loop',
    async (mode) => {
      const { r, engine } = nativeSetup({ playMode: mode });
      await vi.advanceTimersByTimeAsync(400);
      await settle();
      expect(r.deps.encode).toHaveBeenCalledTimes(1);
      expect(types(r)).toEqual(['previewBuffer']);
      // Inputs that arrive again unchanged, and more idle time, send nothing more.
      engine.chooseMode(mode);
      await vi.advanceTimersByTimeAsync(2000);
      await settle();
      expect(types(r)).toEqual(['previewBuffer']);
      const stretches = vi.mocked(r.deps.stretchAt).mock.calls.length;
      const kits = vi.mocked(r.deps.resolveKit).mock.calls.length;

      // Not awaited: the start must be on its way before the press returns.
      void engine.startAudition(mode);
      expect(types(r)).toEqual(['previewBuffer', 'previewArm']);
      expect(r.deps.encode).toHaveBeenCalledTimes(1);
      expect(r.deps.stretchAt).toHaveBeenCalledTimes(stretches);
      expect(r.deps.resolveKit).toHaveBeenCalledTimes(kits);
      expect(loopAtStart(r).base64).toBe(await coldBytes(mode));
      const sent = readWavBase64(loopAtStart(r).base64 as string)!;
      expect(loopAtStart(r).loopEndSec as number).toBeCloseTo(sent.duration, 6);
    },
  );

  test('a song-long source is only stretched while idle: nothing is mixed, encoded or sent ahead, and Play sends its loop', async () => {
    const song = buffer(90);
    const { r, engine } = nativeSetup({ current: song, playMode: 'loop' });
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(r.deps.encode).not.toHaveBeenCalled();
    expect(types(r)).toEqual([]);
    expect(vi.mocked(r.deps.stretchAt).mock.calls.map((c) => c[0])).toContain(song);
    await engine.startAudition('loop');
    expect(types(r)).toEqual(['previewBuffer', 'previewArm']);
  });

  test.each<{ name: string; over: Partial<AuditionInputs>; first: string[]; after: string[] }>([
    { name: 'on the host\'s next bar', over: { hostPlaying: true }, first: ['previewArm'], after: ['previewArm'] },
    { name: 'at once', over: { hostPlaying: false }, first: ['previewPlay'], after: ['previewPlay'] },
    { name: 'after a count-in', over: { hostPlaying: false, countIn: true }, first: ['previewShot'], after: ['previewShot', 'previewPlay'] },
  ])('a Play $name after the hand-over sends no loop', async ({ over, first, after }) => {
    const { r, engine } = nativeSetup({ playMode: 'both', ...over });
    await vi.advanceTimersByTimeAsync(400);
    await settle();
    const handed = r.messages.splice(0);
    expect(handed.map((m) => m.type)).toEqual(['previewBuffer']);
    void engine.startAudition('both');
    expect(types(r)).toEqual(first);
    await vi.advanceTimersByTimeAsync(4000);
    expect(types(r)).toEqual(after);
    expect(handed[0].base64).toBe(await coldBytes('both', over));
  });

  test('a Play, a Stop and a Play again with nothing changed mixes and sends the loop once', async () => {
    const { r, engine } = nativeSetup();
    await engine.startAudition('both');
    engine.stopAudition();
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    void engine.startAudition('both');
    expect(types(r)).toEqual(['previewBuffer', 'previewArm', 'previewStop', 'previewArm']);
    expect(r.deps.encode).toHaveBeenCalledTimes(1);
  });

  test('a change the playing mode does not sound is handed over once the page is idle, not while it plays', async () => {
    const { r, engine, change } = nativeSetup({ playMode: 'both', hostPlaying: false });
    await engine.startAudition('loop');
    vi.mocked(r.deps.resolveKit).mockResolvedValue(OTHER_KIT);
    change({ kitKey: 'other' });
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay']);
    engine.stopAudition();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewStop']);
    await vi.advanceTimersByTimeAsync(400);
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewStop', 'previewBuffer']);
    expect(r.messages[3].base64).toBe(await coldBytes('both', { hostPlaying: false, kitKey: 'other' }, LEVELS, OTHER_KIT));
    void engine.startAudition('both');
    expect(types(r).slice(4)).toEqual(['previewPlay']);
  });

  test('a change the playing mode sounds goes to the plug-in while it plays, and a Play after the stop sends only its start', async () => {
    const { r, engine, change } = nativeSetup({ playMode: 'loop', hostPlaying: false });
    await engine.startAudition('loop');
    change({ click: false });
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewBuffer']);
    expect(r.messages[2].base64).toBe(await coldBytes('loop', { hostPlaying: false, click: false }));
    engine.stopAudition();
    await vi.advanceTimersByTimeAsync(400);
    await settle();
    void engine.startAudition('loop');
    expect(types(r).slice(3)).toEqual(['previewStop', 'previewPlay']);
  });

  test('a new native preview (the bridge came back) gets the loop again at Play', async () => {
    const { r, engine } = nativeSetup({ playMode: 'both' });
    await vi.advanceTimersByTimeAsync(400);
    await settle();
    expect(types(r)).toEqual(['previewBuffer']);
    const old = r.deps.preview()!;
    const fresh = { ...old };
    r.deps.preview = () => fresh;
    void engine.startAudition('both');
    expect(types(r)).toEqual(['previewBuffer', 'previewBuffer', 'previewArm']);
    expect(r.messages[1].base64).toBe(r.messages[0].base64);
  });

  test('a live mix sent while playing is not taken for the prepared loop at the next Play', async () => {
    const { r, engine } = nativeSetup({ playMode: 'both' });
    await vi.advanceTimersByTimeAsync(400);
    await settle();
    await engine.startAudition('both');
    engine.setMix({ loop: 0.5, midi: 0.6, master: 0.9 });
    await vi.advanceTimersByTimeAsync(1000);
    const resent = r.messages.filter((m) => m.type === 'previewBuffer');
    expect(resent.length).toBe(2);
    engine.setMix(LEVELS);
    engine.stopAudition();
    r.messages.splice(0);
    // Play at once, before the idle page could hand anything over.
    await engine.startAudition('both');
    expect(types(r)).toEqual(['previewBuffer', 'previewArm']);
    expect(r.messages[0].base64).toBe(await coldBytes('both'));
  });

  test.each<{ name: string; patch?: Partial<AuditionInputs>; levels?: typeof LEVELS; kit?: KitBuffers; mode?: AuditionMode }>([
    { name: 'an edit of the groove', patch: { final: { onsets: [...FINAL.onsets, { ...FINAL.onsets[0], time: 1 }], gridPhase: 0 } } },
    { name: 'another kit', patch: { kitKey: 'other' }, kit: OTHER_KIT },
    { name: 'a pad level', patch: { padLevels: { low: -12 } } },
    { name: 'the click turned off', patch: { click: false } },
    { name: 'the loop tempo (the click follows it)', patch: { tempo: 100 } },
    { name: 'the audition tempo', patch: { auditionTempo: 150 } },
    { name: 'a mixer level', levels: { loop: 0.5, midi: 0.6, master: 0.9 } },
    { name: 'a Play in another mode', mode: 'loop' },
  ])('after $name, once the loop was handed over, Play mixes afresh and sends that loop before its start', async ({ patch = {}, levels = LEVELS, kit, mode = 'both' }) => {
    const { r, engine, change } = nativeSetup({ playMode: 'both' });
    await vi.advanceTimersByTimeAsync(400);
    await settle();
    const warmed = vi.mocked(r.deps.encode).mock.results[0].value as string;
    if (kit) vi.mocked(r.deps.resolveKit).mockResolvedValue(kit);
    change(patch);
    engine.setMix(levels);
    expect(types(r)).toEqual(['previewBuffer']);
    await engine.startAudition(mode);
    expect(r.deps.encode).toHaveBeenCalledTimes(2);
    // A fresh loop goes first, and it is what plays.
    expect(types(r)).toEqual(['previewBuffer', 'previewBuffer', 'previewArm']);
    expect(loopAtStart(r).base64).not.toBe(warmed);
    expect(loopAtStart(r).base64).toBe(await coldBytes(mode, patch, levels, kit));
  });

  test.each<{ name: string; patch?: Partial<AuditionInputs>; levels?: typeof LEVELS }>([
    { name: 'a mixer level', levels: { loop: 0.5, midi: 0.6, master: 0.9 } },
    { name: 'the click turned off', patch: { click: false } },
  ])('$name changed while a cold Play makes its layers is in what it sends', async ({ patch = {}, levels = LEVELS }) => {
    const { r, engine, change } = nativeSetup();
    const stretch = later<AudioBufferLike>();
    vi.mocked(r.deps.stretchAt).mockImplementationOnce(() => stretch.promise);
    const start = engine.startAudition('both');
    change(patch);
    engine.setMix(levels);
    stretch.resolve(buffer(2 / 0.75));
    await start;
    expect(r.messages[0].base64).toBe(await coldBytes('both', patch, levels));
  });

  test('a change while the preparation still runs keeps its result out of the next Play', async () => {
    const { r, engine, change } = nativeSetup({ playMode: 'groove' });
    const stretch = later<AudioBufferLike>();
    vi.mocked(r.deps.stretchAt).mockImplementationOnce(() => stretch.promise);
    await vi.advanceTimersByTimeAsync(400);
    change({ padLevels: { low: -12 } });
    stretch.resolve(buffer(2 / 0.75));
    await settle();
    await engine.startAudition('groove');
    expect(r.messages[0].base64).toBe(await coldBytes('groove', { padLevels: { low: -12 } }));
  });
});

describe('live changes while an audition plays', () => {
  test('a tempo change goes on at the new tempo once, 220 ms after the last change, in the mode that played and from where it stands, with no stop', async () => {
    const { r, engine, change } = setup();
    await engine.startAudition('both');
    const before = [...r.ctx().playing];
    r.ctx().currentTime = 0.53; // half a second in
    change({ auditionTempo: 150 });
    await vi.advanceTimersByTimeAsync(100);
    change({ auditionTempo: 180 });
    await vi.advanceTimersByTimeAsync(219);
    expect(r.deps.stretchAt).toHaveBeenCalledTimes(1);
    for (const s of before) expect(s.stoppedAt).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(r.deps.stretchAt).toHaveBeenCalledTimes(2);
    expect(r.deps.stretchAt).toHaveBeenLastCalledWith(LOOP, 1.5);
    expect(engine.state().playing).toBe('both');
    const now = r.ctx().sources.filter((s) => !before.includes(s));
    expect(now.length).toBe(2);
    // They begin 30 ms on, where the loop then stands (0.53 s of the original), a third of the
    // way into the loop at 1.5x (1.333 s long)...
    for (const s of now) expect(s.startedAt).toEqual({ when: expect.closeTo(0.56, 9), offset: expect.closeTo(0.53 / 1.5, 9) });
    // ...and the layers at the old tempo fade out as they come in.
    for (const s of before) {
      expect(s.stoppedAt).toBeCloseTo(0.56 + 0.03, 9);
      expect((s.into as FakeGain).gain.events).toEqual([['target', 0, expect.closeTo(0.56, 9), 0.003]]);
    }
    for (const s of now) expect((s.into as FakeGain).gain.events[0]).toEqual(['set', 0, expect.closeTo(0.56, 9)]);
  });

  test('a tempo change while nothing plays takes effect at the next start', async () => {
    const { r, engine, change } = setup();
    change({ auditionTempo: 60 });
    await engine.startAudition('loop');
    expect(r.deps.stretchAt).toHaveBeenLastCalledWith(LOOP, 0.5);
  });

  test('a restart shows no preparing label for its first 150 ms, and the play button stays on', async () => {
    const { r, engine, change } = setup();
    await engine.startAudition('groove');
    const slow = later<AudioBufferLike>();
    vi.mocked(r.deps.stretchAt).mockImplementationOnce(() => slow.promise);
    change({ auditionTempo: 90 });
    await vi.advanceTimersByTimeAsync(220);
    expect(engine.state()).toMatchObject({ playing: null, preparing: null, restarting: true });
    expect(playState(engine.state())).toBe('on');
    await vi.advanceTimersByTimeAsync(150);
    expect(engine.state().preparing).toBe('groove');
    expect(playState(engine.state())).toBe('wait');
    slow.resolve(buffer(2 / 0.75));
    await settle();
    expect(engine.state()).toMatchObject({ playing: 'groove', preparing: null, restarting: false });
  });

  const ADDED_NOTE = { final: { onsets: [...FINAL.onsets, { ...FINAL.onsets[0], time: 1 }], gridPhase: 0 } };
  test.each<{ what: string; patch: Partial<AuditionInputs>; mode: AuditionMode; midi: boolean; click: boolean }>([
    { what: 'the kit', patch: { kitKey: 'other' }, mode: 'groove', midi: true, click: false },
    { what: 'the groove (a note added)', patch: ADDED_NOTE, mode: 'both', midi: true, click: false },
    { what: 'the click switch', patch: { click: true }, mode: 'groove', midi: false, click: true },
    { what: 'the click switch', patch: { click: true }, mode: 'loop', midi: false, click: true },
    { what: 'the kit', patch: { kitKey: 'other' }, mode: 'loop', midi: false, click: false },
  ])('a change of $what while "$mode" plays is cross-faded in where the loop stands, and nothing stops (MIDI layer: $midi, click: $click)', async ({ patch, mode, midi, click }) => {
    const { r, engine, change } = setup();
    await engine.startAudition(mode);
    const graph = engine.graph()!;
    const first = [...r.ctx().playing];
    const loop = first.find((s) => route(r, s, graph) === 'loop');
    const layer = first.find((s) => route(r, s, graph) === 'midi');
    r.ctx().currentTime = 0.73;
    change(patch);
    await vi.advanceTimersByTimeAsync(40);
    await settle();
    expect(engine.state()).toMatchObject({ playing: mode, preparing: null, restarting: false });
    if (loop) expect(loop.stoppedAt).toBeNull();
    const fresh = r.ctx().sources.filter((s) => !first.includes(s));
    expect(fresh.map((s) => route(r, s, graph))).toEqual([...(midi ? ['midi'] : []), ...(click ? ['master'] : [])]);
    // 10 ms ahead, 0.71 s into the loop
    for (const s of fresh) expect(s.startedAt).toEqual({ when: expect.closeTo(0.74, 9), offset: expect.closeTo(0.71, 9) });
    if (layer) expect(layer.stoppedAt === null).toBe(!midi);
  });

  test.each<{ what: string; patch: Partial<AuditionInputs>; mode: AuditionMode }>([
    { what: 'the kit', patch: { kitKey: 'other' }, mode: 'groove' },
    { what: 'the groove (a note added)', patch: ADDED_NOTE, mode: 'both' },
    { what: 'a pad level', patch: { padLevels: { low: -6 } }, mode: 'both' },
    { what: 'the click switch', patch: { click: true }, mode: 'loop' },
  ])('with the plug-in, a change of $what while "$mode" plays only hands it a new loop of the same length: no stop, no start', async ({ patch, mode }) => {
    const { r, engine, change } = setup({ bridge: true });
    await engine.startAudition(mode);
    change(patch);
    await vi.advanceTimersByTimeAsync(40);
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewBuffer']);
    expect(r.messages[2].loopEndSec).toBe(r.messages[0].loopEndSec);
    expect(engine.state().playing).toBe(mode);
  });

  test('while the host\u2019s bar is awaited a change swaps the loop the plug-in holds, the arm stands, and the page starts with the new layer at the bar', async () => {
    const { r, engine, change } = setup({ bridge: true }, { hostPlaying: true });
    await engine.startAudition('groove');
    const rendered = vi.mocked(r.deps.resolveKit).mock.calls.length;
    change({ kitKey: 'other' });
    await vi.advanceTimersByTimeAsync(40);
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewArm', 'previewBuffer']);
    expect(vi.mocked(r.deps.resolveKit).mock.calls.length).toBe(rendered + 1);
    expect(engine.state().waitingForBar).toBe(true);
    r.events.dispatchEvent(new Event(PREVIEW_STARTED_EVENT));
    expect(r.ctx().playing.length).toBe(1);
    expect(types(r)).toEqual(['previewBuffer', 'previewArm', 'previewBuffer']);
  });

  test('A/B hopping faster than a kit loads: the render of a kit left meanwhile is dropped, and the newest kit is sent once', async () => {
    const { r, engine, change } = setup({ bridge: true });
    await engine.startAudition('groove');
    const other = later<KitBuffers>();
    const OTHER = { low: buffer(0.2, 48000, 0.5) };
    vi.mocked(r.deps.resolveKit).mockImplementationOnce(() => other.promise);
    change({ kitKey: 'B' });
    await vi.advanceTimersByTimeAsync(40); // B's kit loads...
    change({ kitKey: 'A' }); // ...and the user is back on A
    other.resolve(OTHER);
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay']);
    await vi.advanceTimersByTimeAsync(40);
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewBuffer']);
    // A sounds as it did: the kick at A's level, not B's
    const peak = (b: AudioBufferLike) => Math.max(...b.getChannelData(0));
    const mixes = vi.mocked(r.deps.encode).mock.calls.map(([b]) => b);
    expect(mixes.length).toBe(2);
    expect(peak(mixes[1])).toBeCloseTo(peak(mixes[0]), 6);
    expect(peak(mixes[0])).toBeCloseTo(0.25 * 0.9 * Math.pow(100 / 127, 1.5), 6);
    await vi.advanceTimersByTimeAsync(500);
    expect(types(r).length).toBe(3);
  });

  test('two pad level changes within 40 ms give one re-render, cross-faded into the running MIDI layer', async () => {
    const { r, engine, change } = setup();
    await engine.startAudition('both');
    const [loop, layer] = r.ctx().playing;
    const resolves = vi.mocked(r.deps.resolveKit).mock.calls.length;
    r.ctx().currentTime = 1;
    change({ padLevels: { low: -6 } });
    await vi.advanceTimersByTimeAsync(20);
    change({ padLevels: { low: -12 } });
    await vi.advanceTimersByTimeAsync(20);
    await settle();
    expect(vi.mocked(r.deps.resolveKit).mock.calls.length).toBe(resolves + 1);
    expect(loop.stoppedAt).toBeNull();
    expect(layer.stoppedAt).toBeCloseTo(1.01 + 0.03, 9);
    const fresh = r.ctx().playing.filter((s) => s !== loop && s !== layer);
    expect(fresh.length).toBe(1);
    expect(fresh[0].startedAt!.when).toBeCloseTo(1.01, 9);
    expect(fresh[0].startedAt!.offset).toBeCloseTo(0.98, 9);
    // the new layer fades in over 15 ms through its own gain
    expect((fresh[0].into as FakeGain).gain.events).toEqual([
      ['set', 0, 1.01],
      ['ramp', 1, 1.01 + 0.015],
    ]);
    // and stopping stops the new layer, not the old one again
    engine.stopAudition();
    expect(fresh[0].stoppedAt).not.toBeNull();
  });

  test('one re-render at a time: one made from levels that changed while it ran is dropped, and one more follows with the newest', async () => {
    const { r, engine, change } = setup({ bridge: true });
    await engine.startAudition('groove');
    const gate = later<Record<string, AudioBufferLike>>();
    vi.mocked(r.deps.resolveKit).mockImplementationOnce(() => gate.promise);
    change({ padLevels: { low: -6 } });
    await vi.advanceTimersByTimeAsync(40); // the first render waits for its kit
    change({ padLevels: { low: -7 } });
    await vi.advanceTimersByTimeAsync(40);
    change({ padLevels: { low: -8 } });
    await vi.advanceTimersByTimeAsync(200);
    expect(types(r).filter((t) => t === 'previewBuffer').length).toBe(1);
    gate.resolve(r.kit);
    await settle();
    expect(types(r).filter((t) => t === 'previewBuffer').length).toBe(1);
    await vi.advanceTimersByTimeAsync(40);
    await settle();
    expect(types(r).filter((t) => t === 'previewBuffer').length).toBe(2);
    await vi.advanceTimersByTimeAsync(500);
    expect(types(r).filter((t) => t === 'previewBuffer').length).toBe(2);
  });

  test('setting the start marker while playing restarts from the marker, not from where it was', async () => {
    const { r, engine } = setup();
    await engine.startAudition('groove');
    r.ctx().currentTime = 1.23;
    engine.setStartMarker(0.4);
    await settle();
    expect(engine.state().playing).toBe('groove');
    expect(r.ctx().playing.map((s) => s.startedAt!.offset)).toEqual([0.4]);
  });

  test('a new loop stops the audition and puts position and marker back to 0', async () => {
    const { r, engine, change } = setup();
    engine.setStartMarker(1);
    await engine.startAudition('loop');
    const retain = vi.fn();
    r.deps.retainStretches = retain;
    const next = buffer(3);
    change({ current: next });
    expect(r.ctx().playing).toEqual([]);
    expect(engine.state()).toMatchObject({ playing: null, startMarker: 0 });
    expect(engine.position()).toBe(0);
    expect(retain).toHaveBeenCalledWith(next);
  });

  test.each<{ what: string; act: (e: ReturnType<typeof setup>) => void }>([
    { what: 'a new loop', act: ({ change }) => change({ current: buffer(3) }) },
    { what: 'a press', act: ({ engine }) => engine.toggle('both') },
  ])('$what while the page plays fades every layer out over a few milliseconds instead of cutting it', async ({ act, ...rest }) => {
    const e = setup({}, { click: true });
    await e.engine.startAudition('both');
    const before = [...e.r.ctx().playing];
    expect(before.length).toBe(3);
    e.r.ctx().currentTime = 1.2;
    act(e);
    for (const s of before) {
      expect((s.into as FakeGain).gain.events, rest.what).toEqual([['target', 0, expect.closeTo(1.21, 9), 0.003]]);
      expect(s.stoppedAt, rest.what).toBeCloseTo(1.24, 9);
    }
  });

  test('a loop that goes away while playing still stops what plays', async () => {
    const { r, engine, change } = setup();
    await engine.startAudition('both');
    change({ current: null });
    expect(r.ctx().playing).toEqual([]);
    expect(engine.state().playing).toBeNull();
  });
});

describe('a mode, a marker or a tempo while the groove plays: what plays sounds until the new start takes over', () => {
  /** A state push, received now, that says the plug-in's loop stood at `posSec`. */
  const report = (r: Rig, posSec: number) => r.events.dispatchEvent(new CustomEvent(PREVIEW_POSITION_EVENT, { detail: { posSec, at: r.deps.now() } }));
  /** WAV text that tells mixes of the same length apart (the loop, the groove and both). */
  const byContent = (r: Rig) =>
    vi.mocked(r.deps.encode).mockImplementation((b: AudioBufferLike) => 'wav:' + b.length + ':' + b.getChannelData(0).reduce((a, v) => a + v, 0).toFixed(3));

  test.each<{ what: string; host: boolean; act: (e: ReturnType<typeof setup>) => Promise<unknown> | void; sent: string[]; offset: number | null }>([
    // "loop" at once goes on where it stands; the plug-in swaps its loop and goes on from there.
    { what: 'a switch to "both", host stopped', host: false, act: ({ engine }) => engine.chooseMode('both'), sent: ['previewBuffer', 'previewPlay'], offset: 0.25 },
    { what: 'a switch to "loop", host stopped', host: false, act: ({ engine }) => engine.chooseMode('loop'), sent: ['previewBuffer', 'previewPlay'], offset: 0.78 },
    // In a rolling host a start from the marker waits for the bar, with the groove playing up to it.
    { what: 'a switch to "both", host rolling', host: true, act: ({ engine }) => engine.chooseMode('both'), sent: ['previewBuffer', 'previewArm'], offset: 0.25 },
    { what: 'a switch to "loop", host rolling (it goes on where it stands)', host: true, act: ({ engine }) => engine.chooseMode('loop'), sent: ['previewBuffer', 'previewPlay'], offset: 0.78 },
    { what: 'the start marker, host stopped', host: false, act: ({ engine }) => engine.setStartMarker(1.5), sent: ['previewPlay'], offset: 1.5 },
    { what: 'the start marker, host rolling', host: true, act: ({ engine }) => engine.setStartMarker(1.5), sent: ['previewArm'], offset: 1.5 },
    // At 150 BPM the loop is 1.6 s long: 0.78 s of the original sits 0.624 s into it.
    { what: 'the tempo, host stopped', host: false, act: async ({ change }) => (change({ auditionTempo: 150 }), vi.advanceTimersByTimeAsync(220)), sent: ['previewBuffer', 'previewPlay'], offset: 0.78 / 1.25 },
    { what: 'the tempo, host rolling (no wait for the bar)', host: true, act: async ({ change }) => (change({ auditionTempo: 150 }), vi.advanceTimersByTimeAsync(220)), sent: ['previewBuffer', 'previewPlay'], offset: 0.78 / 1.25 },
  ])('$what: no stop, and the plug-in is sent $sent', async ({ host, act, sent, offset }) => {
    const e = setup({ bridge: true }, { hostPlaying: host });
    const { r, engine } = e;
    byContent(r);
    engine.setStartMarker(0.25);
    await engine.startAudition('groove');
    if (host) r.events.dispatchEvent(new Event(PREVIEW_STARTED_EVENT));
    const firstSent = r.messages.length;
    const before = [...r.ctx().playing];
    r.ctx().currentTime = 0.53;
    await act(e);
    await settle();
    const after = r.messages.slice(firstSent);
    expect(after.map((m) => m.type)).toEqual(sent);
    const start = after.at(-1)!;
    expect(start.offsetSec).toBeCloseTo(offset!, 9);
    expect(playState(engine.state())).toBe('on');
    if (sent.includes('previewArm')) {
      // The page plays on with the plug-in until the bar line starts the new loop.
      for (const s of before) expect(s.stoppedAt).toBeNull();
      expect(engine.state()).toMatchObject({ waitingForBar: true, restarting: true });
      r.ctx().currentTime = 1.2;
      report(r, 0.3);
      r.events.dispatchEvent(new Event(PREVIEW_STARTED_EVENT));
      expect(engine.state()).toMatchObject({ waitingForBar: false, restarting: false });
    }
    expect(types(r)).not.toContain('previewStop');
    // The page's layers of what played fade out as the new ones come in.
    const fresh = r.ctx().sources.filter((s) => !before.includes(s));
    expect(fresh.length).toBeGreaterThan(0);
    for (const s of before) expect(s.stoppedAt).toBeCloseTo(fresh[0].startedAt!.when + 0.03, 9);
  });

  test('a mode switch while the groove plays in the page graph: the new layers come in as the old fade out, at the start marker', async () => {
    const { r, engine } = setup();
    engine.setStartMarker(0.25);
    await engine.startAudition('groove');
    const [old] = r.ctx().playing;
    r.ctx().currentTime = 1.03;
    engine.chooseMode('both');
    expect(old.stoppedAt).toBeNull();
    expect(playState(engine.state())).toBe('on');
    await settle();
    const fresh = r.ctx().sources.filter((s) => s !== old);
    expect(fresh.map((s) => s.startedAt)).toEqual([
      { when: expect.closeTo(1.06, 9), offset: expect.closeTo(0.25, 9) },
      { when: expect.closeTo(1.06, 9), offset: expect.closeTo(0.25, 9) },
    ]);
    for (const s of fresh) expect((s.into as FakeGain).gain.events).toEqual([['set', 0, expect.closeTo(1.06, 9)], ['ramp', 1, expect.closeTo(1.075, 9)]]);
    expect(old.stoppedAt).toBeCloseTo(1.09, 9);
    expect(engine.state().playing).toBe('both');
  });

  test('with a count-in the plug-in plays on through the bar of clicks, and the new loop goes over with its start', async () => {
    const { r, engine } = setup({ bridge: true }, { countIn: true });
    byContent(r);
    await engine.startAudition('loop');
    await vi.advanceTimersByTimeAsync(2000);
    const firstSent = r.messages.length;
    engine.chooseMode('groove');
    await settle();
    expect(r.messages.slice(firstSent).map((m) => m.type)).toEqual(['previewShot']);
    await vi.advanceTimersByTimeAsync(2000);
    expect(r.messages.slice(firstSent).map((m) => m.type)).toEqual(['previewShot', 'previewBuffer', 'previewPlay']);
    expect(types(r)).not.toContain('previewStop');
  });

  test('a press while the new start is made stops both it and what plays, once', async () => {
    const { r, engine } = setup({ bridge: true });
    await engine.startAudition('loop');
    const [old] = r.ctx().playing;
    const slow = later<KitBuffers>();
    vi.mocked(r.deps.resolveKit).mockImplementationOnce(() => slow.promise);
    engine.chooseMode('groove');
    expect(old.stoppedAt).toBeNull();
    engine.toggle('groove');
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewStop']);
    expect(old.stoppedAt).not.toBeNull();
    expect(playState(engine.state())).toBe('idle');
    slow.resolve(r.kit);
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewStop']);
  });

  test('a new start that fails leaves nothing playing, in the page or the plug-in', async () => {
    const { r, engine } = setup({ bridge: true });
    await engine.startAudition('loop');
    vi.mocked(r.deps.resolveKit).mockImplementationOnce(() => Promise.reject(new Error('no kit')));
    engine.chooseMode('groove');
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewStop']);
    expect(r.ctx().playing).toEqual([]);
    expect(playState(engine.state())).toBe('idle');
  });

  test('a tempo change while the bar is awaited arms again at the new tempo, and never stops what the host plays', async () => {
    const { r, engine, change } = setup({ bridge: true }, { hostPlaying: true });
    await engine.startAudition('groove');
    change({ auditionTempo: 150 });
    await vi.advanceTimersByTimeAsync(220);
    await settle();
    expect(types(r)).toEqual(['previewBuffer', 'previewArm', 'previewBuffer', 'previewArm']);
    expect(r.messages[2].loopEndSec).toBeCloseTo(1.6, 9);
    expect(engine.state().waitingForBar).toBe(true);
  });

  test('after a take-over, reports that may have left the plug-in before it went on elsewhere are not taken for the new place', async () => {
    const { r, engine } = setup({ bridge: true });
    await engine.startAudition('groove');
    report(r, 0.2);
    vi.advanceTimersByTime(500);
    r.ctx().currentTime = 0.53;
    engine.setStartMarker(1.5);
    await settle();
    // A push from before the jump, then the page's own clock is what counts until pushes settle.
    report(r, 0.75);
    expect(engine.padPlayhead()).toBeCloseTo(1.5, 6);
    vi.advanceTimersByTime(200);
    r.ctx().currentTime = 0.73;
    report(r, 1.7);
    expect(engine.padPlayhead()).toBeCloseTo(1.7, 6);
  });
});

describe('a song section heard and the audition', () => {
  const MAP = { barSec: 2 } as SongMap;
  test('a section listened to while the groove plays stops the groove, and stopping the section leaves page and plug-in agreeing that nothing plays', async () => {
    const { r, engine } = setup({ bridge: true }, { raw: buffer(64), songMap: MAP });
    await engine.startAudition('groove');
    engine.listenSection('g:A', 0, 4);
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay', 'previewStop', 'previewShot']);
    expect(engine.state()).toMatchObject({ playing: null, listening: 'g:A' });
    expect(r.ctx().playing).toEqual([]);
    engine.listenSection('g:A', 0, 4);
    expect(types(r).at(-1)).toBe('previewStop');
    expect(engine.state()).toMatchObject({ playing: null, listening: null });
    expect(playState(engine.state())).toBe('idle');
  });

  test('a press while a section plays stops it; the next press starts the audition', async () => {
    const { r, engine } = setup({ bridge: true }, { raw: buffer(64), songMap: MAP });
    engine.listenSection('g:A', 0, 4);
    engine.toggle('loop');
    expect(engine.state().listening).toBeNull();
    expect(types(r)).toEqual(['previewShot', 'previewStop']);
    engine.toggle('loop');
    await settle();
    expect(engine.state().playing).toBe('loop');
  });

  test('starting a mode while a section plays ends the section and starts the mode', async () => {
    const { r, engine } = setup({ bridge: true }, { raw: buffer(64), songMap: MAP });
    engine.listenSection('g:A', 0, 4);
    await engine.startAudition('both');
    expect(engine.state()).toMatchObject({ listening: null, playing: 'both' });
    expect(types(r)).toEqual(['previewShot', 'previewStop', 'previewBuffer', 'previewPlay']);
  });

  test('a section whose cut cannot be made plays nothing and leaves nothing heard', () => {
    const { r, engine } = setup({ bridge: true }, { raw: buffer(64), songMap: MAP });
    vi.mocked(r.deps.cutSection).mockImplementationOnce(() => {
      throw new Error('no such bars');
    });
    engine.listenSection('g:Z', 40, 4);
    expect(r.messages).toEqual([]);
    expect(engine.state().listening).toBeNull();
    engine.listenSection('g:A', 0, 4);
    expect(engine.state().listening).toBe('g:A');
  });
});

describe('the newest start wins', () => {
  test('an older start whose stretch answers late stops silently', async () => {
    const { r, engine, change } = setup();
    change({ auditionTempo: 90 });
    const slow = later<AudioBufferLike>();
    vi.mocked(r.deps.stretchAt).mockImplementationOnce(() => slow.promise);
    const older = engine.startAudition('loop');
    expect(engine.state().preparing).toBe('loop');
    await engine.startAudition('both');
    slow.resolve(buffer(9));
    await older;
    expect(engine.state().playing).toBe('both');
    expect(r.ctx().sources.length).toBe(2);
  });

  test('pressing play during preparation cancels it', async () => {
    const { r, engine } = setup();
    const slow = later<AudioBufferLike>();
    vi.mocked(r.deps.stretchAt).mockImplementationOnce(() => slow.promise);
    const start = engine.startAudition('loop');
    engine.toggle('loop');
    expect(engine.state()).toMatchObject({ playing: null, preparing: null });
    slow.resolve(LOOP);
    await start;
    expect(r.ctx().sources).toEqual([]);
    expect(engine.state().playing).toBeNull();
  });

  test('a kit that fails to load ends the start quietly', async () => {
    const { r, engine } = setup({ bridge: true });
    vi.mocked(r.deps.resolveKit).mockRejectedValueOnce(new Error('no kit'));
    await engine.startAudition('groove');
    expect(engine.state()).toMatchObject({ playing: null, preparing: null });
    expect(r.messages).toEqual([]);
  });
});

describe('input that is no number', () => {
  test.each([
    { what: 'tempo', over: { tempo: NaN } },
    { what: 'infinite tempo', over: { tempo: Infinity } },
    { what: 'grid phase', over: { final: { ...FINAL, gridPhase: NaN } } },
    { what: 'audition tempo', over: { auditionTempo: Infinity } },
    { what: 'audition tempo over a zero tempo', over: { auditionTempo: 100, tempo: 0 } },
  ])('a bad $what still starts with finite times, offsets and buffer lengths', async ({ over }) => {
    const { r, engine } = setup({ bridge: true }, { click: true, countIn: true, ...over });
    await engine.startAudition('both');
    expect(engine.state().playing).toBe('both');
    for (const s of r.ctx().sources) {
      expect(Number.isFinite(s.startedAt!.when)).toBe(true);
      expect(Number.isFinite(s.startedAt!.offset)).toBe(true);
    }
    expect(r.deps.stretchAt).toHaveBeenLastCalledWith(LOOP, 1);
    const shot = r.messages.find((m) => m.type === 'previewShot')!;
    expect(shot.base64).toMatch(/^wav:\d+:48000$/);
    await vi.advanceTimersByTimeAsync(2100);
    expect(Number.isFinite(r.messages.at(-1)!.offsetSec as number)).toBe(true);
  });
});

describe('pad hits', () => {
  test.each([
    { velocity: 127, scaled: false },
    { velocity: 100, scaled: true },
  ])('velocity $velocity at 0 dB sends the sample as a one-shot, scaled: $scaled', async ({ velocity, scaled }) => {
    const { r, engine } = setup({ bridge: true });
    await engine.playPad('mid', velocity);
    expect(types(r)).toEqual(['previewShot']);
    expect(r.messages[0].fromSec).toBe(0);
    const sent = vi.mocked(r.deps.encode).mock.calls.at(-1)![0];
    if (scaled) {
      expect(sent).not.toBe(r.kit.mid);
      expect(sent.getChannelData(0)[0]).toBeCloseTo(0.25 * 0.9 * Math.pow(100 / 127, 1.5), 6);
    } else {
      expect(sent).toBe(r.kit.mid);
    }
    expect(engine.padPings().at(-1)).toMatchObject({ band: 'mid' });
    expect(engine.state().litPad).toBe('mid');
    await vi.advanceTimersByTimeAsync(140);
    expect(engine.state().litPad).toBeNull();
  });

  test('without the bridge a pad plays into the MIDI gain at once', async () => {
    const { r, engine } = setup();
    await engine.playPad('low');
    const s = r.ctx().sources[0];
    expect(s.into).toBe(engine.graph()!.midi);
    expect(s.startedAt).toEqual({ when: 0, offset: 0 });
  });

  test('a voice without a sample plays its fallback; one with neither is silent', async () => {
    const { r, engine } = setup({ bridge: true });
    await engine.playPad('clap', 127);
    expect(vi.mocked(r.deps.encode).mock.calls.at(-1)![0]).toBe(r.kit.mid);
    await engine.playPad('crash');
    expect(types(r)).toEqual(['previewShot']);
    expect(engine.padPings().map((p) => p.band)).toEqual(['clap']);
  });

  test('a note the native side already voiced only pings and lights its pad', async () => {
    const { r, engine } = setup({ bridge: true });
    await engine.playPad('high', 127, false, true);
    expect(r.messages).toEqual([]);
    expect(engine.padPings().at(-1)).toMatchObject({ band: 'high', amp: 0.9 });
    expect(engine.state().litPad).toBe('high');
  });

  test('a pad lit after another keeps its light past the first one\'s time', async () => {
    const { engine } = setup({ bridge: true });
    await engine.playPad('low');
    await vi.advanceTimersByTimeAsync(100);
    await engine.playPad('mid');
    await vi.advanceTimersByTimeAsync(60);
    expect(engine.state().litPad).toBe('mid');
  });
});

describe('what a pad play records', () => {
  test.each([
    { record: true, armed: true, playing: true, records: true },
    { record: true, armed: true, playing: false, records: false },
    { record: true, armed: false, playing: true, records: false },
    { record: false, armed: true, playing: true, records: false },
  ])('recording allowed: $record, Rec armed: $armed, playing: $playing: a note is written: $records', async ({ record, armed, playing, records }) => {
    const { r, engine } = setup({ bridge: true });
    engine.setRecArmed(armed);
    expect(engine.state().recArmed).toBe(armed);
    if (playing) {
      await engine.startAudition('groove');
      r.ctx().currentTime = 0.03 + 0.7;
    }
    await engine.playPad('mid', 90, record);
    if (records) expect(r.deps.addNote).toHaveBeenCalledWith(expect.closeTo(0.7, 9), 'mid', 90);
    else expect(r.deps.addNote).not.toHaveBeenCalled();
    // recorded or not, the pad sounds
    expect(types(r).at(-1)).toBe('previewShot');
  });

  test('a note the native side already voiced is recorded while Rec is armed, and only pings', async () => {
    const { r, engine } = setup({ bridge: true });
    engine.setRecArmed(true);
    await engine.startAudition('loop');
    const sent = r.messages.length;
    await engine.playPad('high', 64, true, true);
    expect(r.deps.addNote).toHaveBeenCalledWith(0, 'high', 64);
    expect(r.messages.length).toBe(sent);
  });
});

describe('the pad meters\u2019 feed', () => {
  test('the sample peaks are those of the kit last resolved for the current kit; a kit resolved for an older choice does not count', async () => {
    const other = { low: buffer(0.2, 48000, 0.5), mid: buffer(0.2, 48000, 0.125) };
    const { r, engine, change } = setup();
    expect(engine.state().samplePeaks).toEqual({});
    await engine.startAudition('groove');
    expect(engine.state().samplePeaks).toMatchObject({ low: 0.25, mid: 0.25, clap: 0.25, high: 0.25, open: 0.25 });

    const late = later<KitBuffers>();
    vi.mocked(r.deps.resolveKit).mockImplementationOnce(() => late.promise);
    // A pad played on a choice whose kit is not known yet waits for it.
    change({ kitKey: 'older' });
    void engine.playPad('low');
    vi.mocked(r.deps.resolveKit).mockResolvedValue(other);
    change({ kitKey: 'other' });
    await vi.advanceTimersByTimeAsync(180);
    await settle();
    expect(engine.state().samplePeaks).toEqual({ low: 0.5, mid: 0.125, clap: 0.125, sidestick: 0.125 });
    late.resolve(r.kit);
    await settle();
    expect(engine.state().samplePeaks).toEqual({ low: 0.5, mid: 0.125, clap: 0.125, sidestick: 0.125 });
  });

  test('the playhead is known while the groove plays, not while only the loop plays or a bar is awaited', async () => {
    const { r, engine, change } = setup({ bridge: true });
    await engine.startAudition('loop');
    expect(engine.padPlayhead()).toBeNull();
    await engine.startAudition('both');
    r.ctx().currentTime = 0.53;
    expect(engine.padPlayhead()).toBeCloseTo(0.5, 9);
    engine.stopAudition();
    change({ hostPlaying: true });
    await engine.startAudition('groove');
    expect(engine.state().waitingForBar).toBe(true);
    expect(engine.padPlayhead()).toBeNull();
  });
});

describe('listening to a song section', () => {
  const MAP = { barSec: 2 } as SongMap;
  test('at most 8 bars go as a one-shot; a second press stops; the key clears when the cut has played', async () => {
    const { r, engine } = setup({ bridge: true }, { raw: buffer(4), songMap: MAP });
    engine.listenSection('g:A', 4, 12);
    expect(r.deps.cutSection).toHaveBeenLastCalledWith(expect.anything(), MAP, 4, 8);
    expect(r.messages).toEqual([{ type: 'previewShot', base64: 'wav:' + 16 * 48000 + ':48000', fromSec: 0 }]);
    expect(engine.state().listening).toBe('g:A');
    engine.listenSection('g:A', 4, 12);
    expect(types(r)).toEqual(['previewShot', 'previewStop']);
    expect(engine.state().listening).toBeNull();

    engine.listenSection('f:7', 6, 2);
    await vi.advanceTimersByTimeAsync(4079);
    expect(engine.state().listening).toBe('f:7');
    await vi.advanceTimersByTimeAsync(1);
    expect(engine.state().listening).toBeNull();
  });

  test('another section replaces the one playing; without the bridge it plays straight to the output', async () => {
    const { r, engine } = setup({}, { raw: buffer(4), songMap: MAP });
    engine.listenSection('g:A', 0, 4);
    const first = r.ctx().sources[0];
    expect((first.into as FakeGain).outputs).toEqual([r.ctx().destination]);
    engine.listenSection('f:3', 2, 2);
    // faded out, not cut
    expect(first.stoppedAt).toBeCloseTo(0.01 + 0.03, 9);
    expect((first.into as FakeGain).gain.events).toEqual([['target', 0, 0.01, 0.003]]);
    expect(engine.state().listening).toBe('f:3');
  });

  test('without a song map nothing plays', () => {
    const { r, engine } = setup({ bridge: true });
    engine.listenSection('g:A', 0, 4);
    expect(r.messages).toEqual([]);
  });
});

describe('the audio context', () => {
  test('a settings change drops an idle context; the next use makes one with the setting of that moment', async () => {
    const { r, engine } = setup();
    await engine.startAudition('loop');
    engine.audioSettingsChanged();
    expect(r.ctx().closed).toBe(false);
    engine.stopAudition();
    engine.audioSettingsChanged();
    expect(r.contexts[0].closed).toBe(true);
    r.deps.latency = () => 'playback';
    await engine.startAudition('loop');
    expect(r.contexts.length).toBe(2);
    expect(r.ctx().latency).toBe('playback');
  });

  test('going away stops every source and closes the context', async () => {
    const { r, engine } = setup();
    await engine.startAudition('both');
    engine.dispose();
    expect(r.ctx().playing).toEqual([]);
    expect(r.ctx().closed).toBe(true);
  });
});

describe('Space', () => {
  const key = (over: Partial<Pick<KeyboardEvent, 'code' | 'repeat' | 'metaKey' | 'ctrlKey' | 'altKey'>> & { target?: unknown } = {}) =>
    ({ code: 'Space', repeat: false, metaKey: false, ctrlKey: false, altKey: false, target: { tagName: 'DIV' }, ...over }) as Parameters<typeof isSpaceToggle>[0];
  test.each([
    { what: 'Space on the page', e: key(), toggles: true },
    { what: 'a repeat', e: key({ repeat: true }), toggles: false },
    { what: 'Ctrl+Space', e: key({ ctrlKey: true }), toggles: false },
    { what: 'Meta+Space', e: key({ metaKey: true }), toggles: false },
    { what: 'Alt+Space', e: key({ altKey: true }), toggles: false },
    { what: 'another key', e: key({ code: 'KeyA' }), toggles: false },
    { what: 'Space in a text field', e: key({ target: { tagName: 'INPUT' } }), toggles: false },
    { what: 'Space in a select box', e: key({ target: { tagName: 'SELECT' } }), toggles: false },
    { what: 'Space in a text area', e: key({ target: { tagName: 'TEXTAREA' } }), toggles: false },
    { what: 'Space in editable content', e: key({ target: { tagName: 'DIV', isContentEditable: true } }), toggles: false },
  ])('$what toggles the audition: $toggles', ({ e, toggles }) => {
    expect(isSpaceToggle(e)).toBe(toggles);
  });
});

describe('the page on the plug-in\u2019s clock', () => {
  /** A state push, received now, that says the plug-in's loop stood at `posSec` when it was sent. */
  const report = (r: Rig, posSec: number) => r.events.dispatchEvent(new CustomEvent(PREVIEW_POSITION_EVENT, { detail: { posSec, at: r.deps.now() } }));

  test('at the host\u2019s bar the page starts where the plug-in reports its loop, not at the arm offset, and follows it', async () => {
    const { r, engine } = setup({ bridge: true }, { hostPlaying: true });
    await engine.startAudition('groove');
    // The push that reports the start came 70 ms after the bar line.
    report(r, 0.07);
    r.events.dispatchEvent(new Event(PREVIEW_STARTED_EVENT));
    // The page's sources begin 30 ms on, where the plug-in will be by then.
    expect(r.ctx().playing.map((s) => s.startedAt)).toEqual([{ when: 0.03, offset: expect.closeTo(0.1, 9) }]);
    vi.advanceTimersByTime(500);
    expect(engine.padPlayhead()).toBeCloseTo(0.57, 6);
  });

  test('a note recorded while the plug-in plays lands where the plug-in\u2019s loop stands, however late the page heard of the start', async () => {
    const { r, engine } = setup({ bridge: true });
    engine.setRecArmed(true);
    await engine.startAudition('groove');
    const t0 = r.deps.now();
    // The plug-in started 70 ms after the press; its reports reach the page 1 to 25 ms late.
    for (const [t, late] of [[200, 25], [300, 1], [400, 15]]) {
      vi.advanceTimersByTime(t0 + t - r.deps.now());
      report(r, (t - late - 70) / 1000);
    }
    vi.advanceTimersByTime(t0 + 730 - r.deps.now());
    // The page's own clock says otherwise: its audio context ran from the press.
    r.ctx().currentTime = 0.73;
    await engine.playPad('mid', 90, true, true);
    const [at] = vi.mocked(r.deps.addNote).mock.calls[0];
    // Where the plug-in is, to within the least late report.
    expect(Math.abs(at - 0.66)).toBeLessThanOrEqual(0.001 + 1e-9);
  });

  test.each<{ what: string; bridge: boolean }>([
    { what: 'the plug-in plays', bridge: true },
    { what: 'the page plays', bridge: false },
  ])('a note that reached the page 30 ms before the page could write it lands where the loop stood when it came ($what)', async ({ bridge }) => {
    const { r, engine } = setup({ bridge });
    engine.setRecArmed(true);
    await engine.startAudition('groove');
    // Both clocks stand 0.6 s into the loop: the plug-in's by its report, the page's by its context.
    if (bridge) report(r, 0);
    vi.advanceTimersByTime(600);
    r.ctx().currentTime = 0.63;
    await engine.playPad('mid', 90, true, true, { at: r.deps.now() - 30 });
    const [at] = vi.mocked(r.deps.addNote).mock.calls[0];
    expect(at).toBeCloseTo(0.57, 6);
  });

  test.each<{ what: string; bridge: boolean; written: number }>([
    // the loop plays at 1.5x: 0.4 s of the plug-in's loop is 0.6 s of the page's
    { what: 'written where the plug-in says its loop stood', bridge: true, written: 0.6 },
    { what: 'without the plug-in, where the page\u2019s loop stands', bridge: false, written: 0.53 * 1.5 - 0.03 * 1.5 },
  ])('a note the plug-in sounded at 0.4 s of its loop, heard of late: $what', async ({ bridge, written }) => {
    const { r, engine } = setup({ bridge }, { auditionTempo: 180 });
    engine.setRecArmed(true);
    await engine.startAudition('groove');
    if (bridge) report(r, 0);
    vi.advanceTimersByTime(500);
    r.ctx().currentTime = 0.53;
    await engine.playPad('mid', 90, true, true, { at: r.deps.now(), loopSec: 0.4 });
    const [at] = vi.mocked(r.deps.addNote).mock.calls[0];
    expect(at).toBeCloseTo(written, 6);
  });

  test('reports count only while this page\u2019s audition plays in the plug-in', async () => {
    const { r, engine } = setup({ bridge: true });
    report(r, 1.5);
    await engine.startAudition('loop');
    engine.stopAudition();
    report(r, 1.5);
    expect(engine.position()).toBe(0);
    const page = setup();
    await page.engine.startAudition('loop');
    page.r.ctx().currentTime = 0.53;
    report(page.r, 1.5);
    expect(page.engine.padPlayhead()).toBeNull();
    page.r.frame();
    expect(page.engine.position()).toBeCloseTo(0.5, 9);
  });
});

describe('a page that loads while the plug-in plays', () => {
  test.each<{ what: string; states: (boolean | null)[]; stops: number }>([
    { what: 'its first state says it plays', states: [null, true, true], stops: 1 },
    { what: 'its first state says it is silent, then it plays (this page\u2019s own pad)', states: [null, false, true], stops: 0 },
    { what: 'no plug-in', states: [null, null], stops: 0 },
  ])('$what: previewStop $stops time(s), and the page shows nothing playing', async ({ states, stops }) => {
    const { r, engine, change } = setup({ bridge: true });
    for (const s of states) change({ nativeAudition: s });
    expect(types(r).filter((t) => t === 'previewStop').length).toBe(stops);
    expect(playState(engine.state())).toBe('idle');
    // One press then starts one audition.
    await engine.startAudition('loop');
    expect(types(r).filter((t) => t !== 'previewBuffer' && t !== 'previewStop')).toEqual(['previewPlay']);
  });

  test('a page that is already auditioning leaves the plug-in playing', async () => {
    const { r, engine, change } = setup({ bridge: true });
    await engine.startAudition('loop');
    change({ nativeAudition: true });
    expect(types(r)).toEqual(['previewBuffer', 'previewPlay']);
    expect(engine.state().playing).toBe('loop');
  });
});
