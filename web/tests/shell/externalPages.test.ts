import { describe, expect, test, vi } from 'vitest';
import { feedbackUrl, manualUrl, pageOpener } from '../../src/shell/externalPages';

function page(withBridge: boolean) {
  const emitted: unknown[] = [];
  const open = vi.fn();
  const win = { open, __JUCE__: withBridge ? { backend: { emitEvent: (id: string, p: unknown) => emitted.push([id, p]), addEventListener() {} } } : undefined } as unknown as Window;
  return { win, emitted, open };
}

describe('help pages', () => {
  test('the manual and feedback pages sit on their hosts, and are absent without one', () => {
    expect(manualUrl('https://web.example')).toBe('https://web.example/support/thimble-groove/');
    expect(feedbackUrl('https://maker.example')).toBe('https://maker.example/pages/plugin-feedback');
    expect(manualUrl('')).toBeNull();
    expect(feedbackUrl('')).toBeNull();
    expect(pageOpener(null)).toBeUndefined();
  });

  test('with the bridge the editor opens the page; a plain browser gets a new window without a way back', () => {
    const bridged = page(true);
    pageOpener('https://web.example/support/thimble-groove/', bridged.win)!();
    expect(bridged.emitted).toEqual([['tgToNative', { type: 'openExternal', url: 'https://web.example/support/thimble-groove/' }]]);
    expect(bridged.open).not.toHaveBeenCalled();

    const plain = page(false);
    pageOpener('https://maker.example/pages/plugin-feedback', plain.win)!();
    expect(plain.open).toHaveBeenCalledWith('https://maker.example/pages/plugin-feedback', '_blank', 'noopener,noreferrer');
  });
});
