import { afterEach, expect, test, vi } from 'vitest';
import { downloadFile, REVOKE_AFTER_MS } from '../../src/shell/browserDownload';

afterEach(() => {
  vi.restoreAllMocks();
});

/** A window with just what a download link needs, recording what happens to the link. */
function fakeWindow() {
  const events: string[] = [];
  const timers: { ms: number; run: () => void }[] = [];
  const link = {
    href: '',
    download: '',
    style: { display: '' },
    click: () => events.push('click ' + link.download + ' ' + link.href),
    remove: () => events.push('remove'),
  };
  const win = {
    document: {
      createElement: (tag: string) => {
        expect(tag).toBe('a');
        return link;
      },
      body: { appendChild: () => events.push('append') },
    },
    setTimeout: (run: () => void, ms: number) => timers.push({ ms, run }),
  };
  return { win: win as unknown as Window, events, timers };
}

test('a download clicks a hidden link named after the file, and frees its address only after the wait', async () => {
  let made: Blob | null = null;
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    made = blob as Blob;
    return 'blob:one';
  });
  const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
  const { win, events, timers } = fakeWindow();

  downloadFile('beat-groove.mid', new Uint8Array([0x4d, 0x54, 0x68, 0x64]), 'audio/midi', win);

  expect(events).toEqual(['append', 'click beat-groove.mid blob:one', 'remove']);
  expect(made!.type).toBe('audio/midi');
  expect(new Uint8Array(await made!.arrayBuffer())).toEqual(new Uint8Array([0x4d, 0x54, 0x68, 0x64]));
  // Released at the click, the address could cancel a download that has not begun yet.
  expect(revoke).not.toHaveBeenCalled();
  expect(timers.map((t) => t.ms)).toEqual([REVOKE_AFTER_MS]);
  expect(REVOKE_AFTER_MS).toBeGreaterThanOrEqual(10_000);
  timers[0].run();
  expect(revoke).toHaveBeenCalledWith('blob:one');
});
