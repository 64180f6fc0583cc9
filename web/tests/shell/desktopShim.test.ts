import { describe, expect, test, vi } from 'vitest';
import { installDesktopShim, type LarderDesktop } from '../../src/shell/desktopShim';

function page() {
  const sent: unknown[] = [];
  const clicks: { href: string; download: string }[] = [];
  const w: any = {
    atob: (s: string) => Buffer.from(s, 'base64').toString('binary'),
    Blob,
    URL: { createObjectURL: () => 'blob:export', revokeObjectURL: vi.fn() },
    setTimeout: () => 0,
    console: { warn: vi.fn() },
    document: {
      body: { appendChild: () => {} },
      createElement: () => {
        const a: any = { style: {}, remove: () => {} };
        a.click = () => clicks.push({ href: a.href, download: a.download });
        return a;
      },
    },
  };
  installDesktopShim(w);
  const inject = () => {
    w.__JUCE__ = { backend: { emitEvent: (id: string, payload: unknown) => sent.push([id, payload]) } };
  };
  return { w, desktop: w.larderDesktop as LarderDesktop, sent, clicks, inject };
}

describe('desktop shim', () => {
  test('bridge-only members appear as soon as the bridge is injected, not before', () => {
    const { desktop, inject } = page();
    expect(desktop.preview).toBeUndefined();
    expect(desktop.stretch).toBeUndefined();
    expect(desktop.kit).toBeUndefined();
    inject();
    expect(desktop.preview).toBeDefined();
    expect(typeof desktop.stretch).toBe('function');
    expect(desktop.kit).toBeDefined();
  });

  test('a bridge object without its backend counts as no bridge', () => {
    const { w, desktop } = page();
    w.__JUCE__ = {};
    expect(desktop.preview).toBeUndefined();
  });

  test.each([
    ['saveMidi', (d: LarderDesktop) => d.saveMidi({ filename: 'a.mid', base64: 'AA==' }), { type: 'saveExport', filename: 'a.mid', base64: 'AA==' }],
    ['stretch', (d: LarderDesktop) => d.stretch!({ reqId: 7, base64: 'QQ==', ratio: 1.5 }), { type: 'stretchAudio', reqId: 7, base64: 'QQ==', ratio: 1.5 }],
    ['preview.buffer', (d: LarderDesktop) => d.preview!.buffer({ base64: 'x', loopEndSec: 2 }), { type: 'previewBuffer', base64: 'x', loopEndSec: 2 }],
    ['preview.play', (d: LarderDesktop) => d.preview!.play({ offsetSec: 0.5 }), { type: 'previewPlay', offsetSec: 0.5 }],
    ['preview.arm', (d: LarderDesktop) => d.preview!.arm({ offsetSec: 1 }), { type: 'previewArm', offsetSec: 1 }],
    ['preview.shot', (d: LarderDesktop) => d.preview!.shot({ base64: 'y', fromSec: 0 }), { type: 'previewShot', base64: 'y', fromSec: 0 }],
    ['preview.padShot', (d: LarderDesktop) => d.preview!.padShot!({ note: 38, gain: 0.62, fromSec: 0 }), { type: 'previewShot', note: 38, gain: 0.62, fromSec: 0 }],
    ['preview.stop', (d: LarderDesktop) => (d.preview!.stop as (m?: unknown) => void)({ junk: 1 }), { type: 'previewStop' }],
    ['kit.sample', (d: LarderDesktop) => d.kit!.sample({ note: 36, base64: 'z', group: 0 }), { type: 'kitSample', note: 36, base64: 'z', group: 0 }],
    ['kit.clear', (d: LarderDesktop) => (d.kit!.clear as (m?: unknown) => void)({ junk: 1 }), { type: 'kitClear' }],
    ['kit.midi', (d: LarderDesktop) => d.kit!.midi({ on: true, velCurve: 1.45 }), { type: 'kitMidi', on: true, velCurve: 1.45 }],
  ])('%s sends one tgToNative message with type first and the fields in order', (_name, call, expected) => {
    const { desktop, sent, inject } = page();
    inject();
    call(desktop);
    expect(sent).toEqual([['tgToNative', expected]]);
    const [, payload] = sent[0] as [string, Record<string, unknown>];
    expect(Object.keys(payload)).toEqual(Object.keys(expected));
  });

  test("a type field in the argument replaces the message's type", () => {
    const { desktop, sent, inject } = page();
    inject();
    desktop.stretch!({ type: 'other', reqId: 1 } as never);
    expect(sent).toEqual([['tgToNative', { type: 'other', reqId: 1 }]]);
  });

  test('members read while the bridge existed send nothing once it is gone', () => {
    const { w, desktop, sent, inject } = page();
    inject();
    const preview = desktop.preview!;
    delete w.__JUCE__;
    preview.play({ offsetSec: 0 });
    expect(sent).toEqual([]);
  });

  test('without the bridge saveMidi downloads the file instead of dropping it', () => {
    const { desktop, clicks, sent } = page();
    desktop.saveMidi({ filename: 'groove.mid', base64: 'TVRoZA==' });
    expect(sent).toEqual([]);
    expect(clicks).toEqual([{ href: 'blob:export', download: 'groove.mid' }]);
  });

  test('a download of malformed base64 fails quietly', () => {
    const { w, desktop, clicks } = page();
    w.atob = () => {
      throw new Error('bad base64');
    };
    expect(() => desktop.saveMidi({ filename: 'x.mid', base64: '%%%' })).not.toThrow();
    expect(clicks).toEqual([]);
  });
});
