// The update check: the latest published versions, compared with the running one.

import { getBackend, sendToNative } from './bridge';
import { WEB_HOST, webHostUrl } from './endpoints';

export type Versions = Record<string, unknown>;

export const VERSIONS_PROXY_PATH = 'larderdl/versions.json';

/** Where the versions document is asked for, in order: the native proxy, then the web host. */
export function versionsAddresses(host: string = WEB_HOST): string[] {
  const direct = webHostUrl('/download/versions.json', host);
  return direct ? [VERSIONS_PROXY_PATH, direct] : [VERSIONS_PROXY_PATH];
}

// Only plain decimal digits: Number() would also read "1e3", "0x1", "-1" and "" as numbers.
const VERSION = /^(\d+)\.(\d+)\.(\d+)$/;

function versionParts(v: unknown): number[] | null {
  if (typeof v !== 'string') return null;
  const m = VERSION.exec(v);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

/** True when `a` is a newer version than `b`; false for anything that is not major.minor.patch. */
export function compareVersions(a: unknown, b: unknown): boolean {
  const pa = versionParts(a);
  const pb = versionParts(b);
  if (!pa || !pb) return false;
  for (let i = 0; i < 3; i++) if (pa[i] !== pb[i]) return pa[i] > pb[i];
  return false;
}

type FetchLike = (url: string) => Promise<{ ok: boolean; headers: { get(name: string): string | null }; text(): Promise<string> }>;

/**
 * The first versions document that one of the addresses answers with, or an empty object.
 * A proxy that passes on a server's error page, or no answer at all, moves on to the next.
 */
export async function fetchVersions(addresses: readonly string[] = versionsAddresses(), fetchFn: FetchLike = (u) => fetch(u)): Promise<Versions> {
  for (const url of addresses) {
    try {
      const res = await fetchFn(url);
      if (!res.ok || !(res.headers.get('content-type') ?? '').includes('json')) continue;
      const doc: unknown = JSON.parse(await res.text());
      return typeof doc === 'object' && doc !== null && !Array.isArray(doc) ? (doc as Versions) : {};
    } catch {
      // the next address, if any
    }
  }
  return {};
}

/** The plug-ins page, or null when the build names no secure web host to open. */
export function pluginsPageUrl(host: string = WEB_HOST): string | null {
  return webHostUrl('/?plugins', host);
}

/** Opens the plug-ins page in the user's browser: through the editor, or a new window. */
export function openPluginsPage(win: Window = window, host: string = WEB_HOST): void {
  const url = pluginsPageUrl(host);
  if (!url) return;
  if (getBackend(win)) sendToNative({ type: 'openExternal', url }, win);
  else win.open(url, '_blank', 'noopener,noreferrer');
}
