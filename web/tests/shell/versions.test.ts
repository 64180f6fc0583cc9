import { describe, expect, test, vi } from 'vitest';
import { compareVersions, fetchVersions, openPluginsPage, pluginsPageUrl, versionsAddresses } from '../../src/shell/versions';
import { secureOrigin } from '../../src/shell/endpoints';

describe('comparing versions', () => {
  test.each([
    ['0.1.44', '0.1.43', true],
    ['0.2.0', '0.1.99', true],
    ['1.0.0', '0.9.9', true],
    ['0.1.43', '0.1.43', false],
    // Numeric, not text order: 9 is less than 43.
    ['0.1.9', '0.1.43', false],
    ['0.1.10', '0.1.9', true],
    ['0.1.43', '0.1.44', false],
    ['010.0.0', '9.0.0', true],
    // Not three plain-digit parts: never newer, on either side.
    ['0.2', '0.1.43', false],
    ['0.1.44.1', '0.1.43', false],
    ['1e3.0.0', '0.1.43', false],
    ['0x1.0.0', '0.0.0', false],
    ['0.1.-1', '0.0.0', false],
    ['1..0', '0.0.0', false],
    ['', '0.1.43', false],
    ['0.1.44', '', false],
    ['0.1.44', '0.1.x', false],
    [' 0.1.44', '0.1.43', false],
    ['0.1.44\n', '0.1.43', false],
    ['0.1.4 4', '0.1.43', false],
    [0.2, '0.1.43', false],
    [null, '0.1.43', false],
    ['0.1.44', undefined, false],
  ])('%j against %j: %s', (a, b, newer) => {
    expect(compareVersions(a, b)).toBe(newer);
  });
});

type Answer = { ok?: boolean; type?: string; body?: string } | 'refused';

function fakeFetch(answers: Record<string, Answer>) {
  const asked: string[] = [];
  const fn = async (url: string) => {
    asked.push(url);
    const a = answers[url];
    if (!a || a === 'refused') throw new TypeError('Failed to fetch');
    return {
      ok: a.ok ?? true,
      headers: { get: (name: string) => (name.toLowerCase() === 'content-type' ? (a.type ?? 'application/json') : null) },
      text: async () => a.body ?? '',
    };
  };
  return { fn, asked };
}

const PROXY = 'larderdl/versions.json';
const DIRECT = 'https://web.example/download/versions.json';

describe('fetching the versions document', () => {
  const good = { body: '{"thimblegroove":"0.1.44"}' };
  test.each<[string, Answer, Answer, Record<string, unknown>, string[]]>([
    ['the proxy answers', good, 'refused', { thimblegroove: '0.1.44' }, [PROXY]],
    ['the proxy passes on an error page as it is', { body: '<html>502</html>', type: 'text/html' }, good, { thimblegroove: '0.1.44' }, [PROXY, DIRECT]],
    ['the proxy labels a broken body as JSON', { body: '{"thimble' }, good, { thimblegroove: '0.1.44' }, [PROXY, DIRECT]],
    ['the proxy has no answer', 'refused', good, { thimblegroove: '0.1.44' }, [PROXY, DIRECT]],
    ['the proxy answers unsuccessfully', { ok: false, body: '{}' }, good, { thimblegroove: '0.1.44' }, [PROXY, DIRECT]],
    ['both fail', 'refused', { ok: false }, {}, [PROXY, DIRECT]],
    ['the document is a list', { body: '["0.1.44"]' }, good, {}, [PROXY]],
    ['the document is a number', { body: '7' }, good, {}, [PROXY]],
  ])('%s', async (_name, proxy, direct, expected, asked) => {
    const f = fakeFetch({ [PROXY]: proxy, [DIRECT]: direct });
    expect(await fetchVersions([PROXY, DIRECT], f.fn)).toEqual(expected);
    expect(f.asked).toEqual(asked);
  });

  test('without a secure web host only the proxy is asked', () => {
    expect(versionsAddresses('https://web.example')).toEqual([PROXY, DIRECT]);
    expect(versionsAddresses('')).toEqual([PROXY]);
  });
});

describe('the web host and the plug-ins page', () => {
  test.each([
    ['https://web.example', 'https://web.example'],
    ['https://web.example/', 'https://web.example'],
    ['https://web.example:8443', 'https://web.example:8443'],
    ['http://web.example', ''],
    ['web.example', ''],
    ['', ''],
    ['https://', ''],
    ['https://web.example/shop', ''],
    ['https://user@web.example', ''],
    ['https://web example', ''],
    ['javascript:alert(1)//https://x', ''],
  ])('%j counts as the host %j', (setting, host) => {
    expect(secureOrigin(setting)).toBe(host);
  });

  test('the plug-ins page is the host with "/?plugins", and nothing without a host', () => {
    expect(pluginsPageUrl('https://web.example')).toBe('https://web.example/?plugins');
    expect(pluginsPageUrl('')).toBeNull();
  });

  function page(withBridge: boolean) {
    const emitted: unknown[] = [];
    const open = vi.fn();
    const win = { open, __JUCE__: withBridge ? { backend: { emitEvent: (id: string, p: unknown) => emitted.push([id, p]), addEventListener() {} } } : undefined } as unknown as Window;
    return { win, emitted, open };
  }

  test('with the bridge the editor opens the page; without it a new window without a way back', () => {
    const bridged = page(true);
    openPluginsPage(bridged.win, 'https://web.example');
    expect(bridged.emitted).toEqual([['tgToNative', { type: 'openExternal', url: 'https://web.example/?plugins' }]]);
    expect(bridged.open).not.toHaveBeenCalled();

    const plain = page(false);
    openPluginsPage(plain.win, 'https://web.example');
    expect(plain.open).toHaveBeenCalledWith('https://web.example/?plugins', '_blank', 'noopener,noreferrer');
  });

  test('without a web host nothing is opened', () => {
    const bridged = page(true);
    openPluginsPage(bridged.win, '');
    expect(bridged.emitted).toEqual([]);
    expect(bridged.open).not.toHaveBeenCalled();
  });
});
