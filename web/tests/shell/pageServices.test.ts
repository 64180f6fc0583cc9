import { describe, expect, test, vi } from 'vitest';
import { scaleForWindow } from '../../src/shell/uiScale';
import { guardBackspace } from '../../src/shell/backspaceGuard';
import { imageWidth } from '../../src/shell/imageWidth';
import { previewAudioUrl } from '../../src/shell/endpoints';
import { connectBridge, sameNativeState, type NativeState } from '../../src/shell/nativeEvents';
import { listenFileDrag } from '../../src/extract/drop';

describe('UI scale', () => {
  test.each([
    [1200, 852, 1200 / 1440],
    [1440, 988, 1],
    [600, 400, 0.5],
    [5000, 4000, 3],
    [2880, 988, 1],
  ])('a %i x %i window gives %f', (w, h, expected) => {
    expect(scaleForWindow(w, h, 1440, 988)).toBeCloseTo(expected, 6);
  });

  // A stand-in for the few DOM pieces the scale touches. A probe inside the page root is
  // reported with the page's scale applied, as engines report transformed rectangles, or
  // without it, as an engine that ignored the transform would.
  type Engine = 'transformed' | 'untransformed';
  function fakeWindow(width: number, height: number, engine: Engine = 'transformed') {
    const props = new Map<string, string>();
    const listeners: (() => void)[] = [];
    const scale = () => Number(props.get('--ui-scale') ?? 1);
    const style: any = { setProperty: (k: string, v: string) => props.set(k, v), removeProperty: (k: string) => props.delete(k) };
    const root = { appendChild: () => {} };
    const win: any = {
      innerWidth: width,
      innerHeight: height,
      addEventListener: (_t: string, fn: () => void) => listeners.push(fn),
      document: {
        documentElement: { style },
        getElementById: (id: string) => (id === 'root' ? root : null),
        body: { appendChild: () => {} },
        createElement: () => ({
          style: {},
          remove: () => {},
          getBoundingClientRect: () => ({ width: engine === 'transformed' ? 100 * scale() : 100 }),
        }),
      },
    };
    return { win, props, resize: (w: number, h: number) => ((win.innerWidth = w), (win.innerHeight = h), listeners.forEach((f) => f())) };
  }

  test.each([
    ['transformed', 1],
    ['untransformed', 1200 / 1440],
  ] as const)('with %s rectangles the scale follows resizes, ignores jitter, and only the first start counts', async (engine, rectFactor) => {
    vi.resetModules();
    const { startUiScale, currentUiScale, rectToPointerFactor } = await import('../../src/shell/uiScale');
    const page = fakeWindow(1200, 852, engine);
    startUiScale(1440, 988, page.win);
    expect(Number(page.props.get('--ui-scale'))).toBeCloseTo(0.8333, 4);
    // The page is scaled by its layout's transform, never by CSS zoom, which lays text out anew.
    expect(page.props.has('zoom')).toBe(false);
    expect(rectToPointerFactor()).toBeCloseTo(rectFactor, 6);
    page.resize(1201, 852); // 0.0007 change
    expect(currentUiScale()).toBeCloseTo(1200 / 1440, 6);
    page.resize(2880, 1976);
    expect(currentUiScale()).toBe(2);
    expect(page.props.get('--ui-scale')).toBe('2');
    expect(rectToPointerFactor()).toBeCloseTo(engine === 'transformed' ? 1 : 2, 6);
    const other = fakeWindow(600, 400);
    startUiScale(100, 100, other.win);
    expect(other.props.size).toBe(0);
  });
});

describe('Backspace guard', () => {
  const key = (k: string, target: unknown) => {
    const e = { key: k, target, preventDefault: vi.fn() };
    guardBackspace(e as unknown as KeyboardEvent);
    return e.preventDefault.mock.calls.length > 0;
  };
  test.each([
    ['Backspace on a button', 'Backspace', { tagName: 'BUTTON' }, true],
    ['Backspace on the body', 'Backspace', { tagName: 'BODY' }, true],
    ['Backspace in a text field', 'Backspace', { tagName: 'INPUT' }, false],
    ['Backspace in a text area', 'Backspace', { tagName: 'TEXTAREA' }, false],
    ['Backspace in a select', 'Backspace', { tagName: 'SELECT' }, false],
    ['Backspace in editable content', 'Backspace', { tagName: 'DIV', isContentEditable: true }, false],
    ['Delete on a button', 'Delete', { tagName: 'BUTTON' }, false],
  ])('%s is blocked: %s', (_name, k, target, blocked) => {
    expect(key(k, target)).toBe(blocked);
  });
});

describe('image width', () => {
  test.each([
    ['https://x/a.jpg?width=100', 112, 1.5, true, 'https://x/a.jpg?width=224'],
    ['https://x/a.jpg?q=1&width=100&h=2', 56, 3.2, true, 'https://x/a.jpg?q=1&width=168&h=2'],
    ['https://x/a.jpg?width=100', 160, undefined, true, 'https://x/a.jpg?width=160'],
    ['https://x/a.jpg?width=100', 200, undefined, false, 'https://x/a.jpg?width=400'],
    ['https://x/a.jpg?w=100', 200, 2, true, 'https://x/a.jpg?w=100'],
    ['https://x/a.jpg?width=big', 200, 2, true, 'https://x/a.jpg?width=big'],
  ])('%s at %i px', (url, w, dpr, hasWindow, expected) => {
    expect(imageWidth(url, w, dpr, hasWindow)).toBe(expected);
  });
  test('no address gives none', () => {
    expect(imageWidth('', 56, 1, true)).toBeNull();
  });
});

describe('content API addresses', () => {
  test('a preview address needs a base and keeps the id in one segment', () => {
    expect(previewAudioUrl('a/b', 'https://api.example')).toBe('https://api.example/assets/a%2Fb/preview-audio');
    expect(previewAudioUrl('12', '')).toBeNull();
  });
});

describe('native events', () => {
  function bridge() {
    const listeners = new Map<string, (p: unknown) => void>();
    const order: string[] = [];
    const backend = {
      addEventListener: (id: string, fn: (p: unknown) => void) => {
        order.push('listen ' + id);
        listeners.set(id, fn);
      },
      emitEvent: (id: string, payload: unknown) => order.push('emit ' + id + ' ' + JSON.stringify(payload)),
    };
    const win = new EventTarget() as unknown as Window;
    const seen: [string, unknown][] = [];
    for (const name of ['tg-preview-position', 'tg-preview-started', 'tg-midi-devices', 'tg-midi-in', 'tg-saved', 'dkfill-stretch-result']) {
      win.addEventListener(name, (e) => seen.push([name, (e as CustomEvent).detail ?? null]));
    }
    const states: NativeState[] = [];
    const saved: unknown[] = [];
    const restores: unknown[] = [];
    const answers: string[] = [];
    const ok = connectBridge(backend, win, {
      nativeState: (s) => states.push(s),
      saved: (s) => saved.push(s),
      restore: (r) => restores.push(r),
      noRestore: () => answers.push('none'),
      sourceRefused: (r) => answers.push('refused ' + r.name + ' ' + r.reason),
    });
    const fire = (id: string, p: unknown) => listeners.get(id)!(p);
    return { ok, order, seen, states, saved, restores, answers, fire, win };
  }

  test('every listener is registered, in order, before ready is sent', () => {
    const { ok, order } = bridge();
    expect(ok).toBe(true);
    expect(order).toEqual([
      'listen tgFromNative',
      'listen tgMidiDevices',
      'listen tgMidiIn',
      'listen tgSaved',
      'listen tgStretchResult',
      'listen tgRestore',
      'listen tgNoRestore',
      'listen tgSourceRefused',
      'listen tgFileDrag',
      'emit tgToNative {"type":"ready"}',
    ]);
  });

  test('the word on the restore and a refused source reach the root; malformed ones do not', () => {
    const { fire, answers } = bridge();
    fire('tgNoRestore', {});
    fire('tgNoRestore', 'none');
    fire('tgSourceRefused', { name: 'song.wav', reason: 'too large' });
    fire('tgSourceRefused', { name: 'song.wav' });
    expect(answers).toEqual(['none', 'refused song.wav too large']);
  });

  test('without a bridge nothing is registered or sent', () => {
    const none = { nativeState() {}, saved() {}, restore() {}, noRestore() {}, sourceRefused() {} };
    expect(connectBridge(null, new EventTarget() as unknown as Window, none)).toBe(false);
  });

  test('an armed audition that starts playing fires tg-preview-started once', () => {
    const { fire, seen, states } = bridge();
    const s = (over: Partial<NativeState>) => ({ capturing: false, seconds: 0, hostBpm: 0, captureId: 0, ...over });
    fire('tgFromNative', s({ previewArmed: true }));
    fire('tgFromNative', s({})); // no previewArmed: the armed state is remembered
    fire('tgFromNative', s({ previewArmed: false, previewPlaying: true }));
    fire('tgFromNative', s({ previewArmed: false, previewPlaying: true }));
    expect(seen.filter(([n]) => n === 'tg-preview-started')).toHaveLength(1);
    expect(states).toHaveLength(4);
  });

  test('where the plug-in\u2019s loop stands is relayed with the moment it arrived, ahead of the start it may announce', () => {
    const { fire, seen } = bridge();
    const s = (over: Partial<NativeState>) => ({ capturing: false, seconds: 0, hostBpm: 0, captureId: 0, ...over });
    fire('tgFromNative', s({ previewArmed: true }));
    const before = performance.now();
    fire('tgFromNative', s({ previewArmed: false, previewPlaying: true, previewPosSec: 0.07 }));
    fire('tgFromNative', s({ previewArmed: false, previewPlaying: true, previewPosSec: 'x' as unknown as number }));
    const relayed = seen.filter(([n]) => n === 'tg-preview-position' || n === 'tg-preview-started');
    expect(relayed.map(([n]) => n)).toEqual(['tg-preview-position', 'tg-preview-started']);
    const detail = relayed[0][1] as { posSec: number; at: number };
    expect(detail.posSec).toBe(0.07);
    expect(detail.at).toBeGreaterThanOrEqual(before);
    expect(detail.at).toBeLessThanOrEqual(performance.now());
  });

  test('a report the plug-in stamped is relayed with the moment of its stamp, on the page clock', () => {
    const { fire, seen } = bridge();
    const s = (over: Partial<NativeState>) => ({ capturing: false, seconds: 0, hostBpm: 0, captureId: 0, ...over });
    const stamped = performance.timeOrigin + performance.now() - 30;
    fire('tgFromNative', s({ previewPlaying: true, previewPosSec: 1.5, previewPosAt: stamped }));
    const detail = seen.find(([n]) => n === 'tg-preview-position')![1] as { posSec: number; at: number };
    expect(detail.posSec).toBe(1.5);
    expect(detail.at).toBeCloseTo(stamped - performance.timeOrigin, 3);
  });

  test('MIDI devices, MIDI notes, saves and stretch results are relayed as window events', () => {
    const { fire, seen, saved, win } = bridge();
    fire('tgMidiDevices', { host: 1 });
    fire('tgMidiIn', { note: 36, velocity: 100, played: true });
    fire('tgSaved', { ok: true, filename: 'a.mid', path: '/d/a.mid' });
    fire('tgStretchResult', { reqId: 4, error: 'too large' });
    expect(seen).toEqual([
      ['tg-midi-devices', { names: [], host: true }],
      ['tg-midi-in', { note: 36, velocity: 100, played: true }],
      ['tg-saved', { ok: true, filename: 'a.mid', path: '/d/a.mid' }],
      ['dkfill-stretch-result', { reqId: 4, error: 'too large' }],
    ]);
    expect((win as unknown as { __TG_MIDI__: unknown }).__TG_MIDI__).toEqual({ names: [], host: true });
    expect(saved).toEqual([{ ok: true, filename: 'a.mid', path: '/d/a.mid' }]);
  });

  test("a desktop file drag over the editor shows the page's drop veil until it leaves, and bad word changes nothing", () => {
    const { fire, win } = bridge();
    const veil: boolean[] = [];
    const stop = listenFileDrag(win, (over) => veil.push(over));
    fire('tgFileDrag', { over: true });
    fire('tgFileDrag', { over: 'yes' });
    fire('tgFileDrag', null);
    fire('tgFileDrag', { over: false });
    stop();
    fire('tgFileDrag', { over: true });
    expect(veil).toEqual([true, false]);
  });

  test('payloads that are not what their event carries reach no handler and no window event', () => {
    const { fire, seen, states, saved, restores } = bridge();
    fire('tgFromNative', null);
    fire('tgFromNative', { capturing: 'yes', seconds: 0, hostBpm: 0, captureId: 0 });
    fire('tgMidiDevices', 'Keys');
    fire('tgMidiIn', { note: 300, velocity: 100, played: true });
    fire('tgSaved', { ok: true });
    fire('tgStretchResult', [1, 2]);
    fire('tgRestore', { uiState: 5 });
    expect(seen).toEqual([]);
    expect(states).toEqual([]);
    expect(saved).toEqual([]);
    expect(restores).toEqual([]);
  });
});

describe('native state comparison', () => {
  const base: NativeState = { capturing: true, seconds: 1.5, hostBpm: 120, captureId: 2, previewPlaying: false, version: '0.1.43', peaks: [0.1, 0.5] };
  test.each([
    ['the same fields and levels', { ...base, peaks: [0.1, 0.5] }, true],
    ['another captured length', { ...base, seconds: 1.6 }, false],
    ['a new level', { ...base, peaks: [0.1, 0.5, 0.2] }, false],
    ['a changed level', { ...base, peaks: [0.1, 0.4] }, false],
    ['a field more', { ...base, hostPlaying: true }, false],
    ['a field less', (({ version: _v, ...rest }) => rest)(base), false],
    ['NaN where NaN was', { ...base, hostBpm: Number.NaN }, false],
  ])('%s: %s', (_name, other, same) => {
    expect(sameNativeState(base, other as NativeState)).toBe(same);
  });

  test('NaN equals NaN, so a state that keeps sending it is still the same', () => {
    const a = { ...base, hostBpm: Number.NaN };
    expect(sameNativeState(a, { ...a })).toBe(true);
  });
});
