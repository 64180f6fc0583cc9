// The help pages the menu and the tour open in the user's browser.
import { getBackend, sendToNative } from './bridge';
import { secureOrigin, WEB_HOST, webHostUrl } from './endpoints';

/** Origin of the maker's own site (a build setting, VITE_TG_MAKER_HOST): https only, else empty. */
export const MAKER_HOST: string = secureOrigin(import.meta.env?.VITE_TG_MAKER_HOST ?? '');

/** The user manual's address, or null when the build names no web host. */
export const manualUrl = (host: string = WEB_HOST) => webHostUrl('/support/thimble-groove/', host);

/** The feedback page's address, or null when the build names no maker's site. */
export const feedbackUrl = (host: string = MAKER_HOST) => webHostUrl('/pages/plugin-feedback', host);

/** Opens an address in the user's browser: through the editor, or as a new window of a plain browser. */
export function openExternalPage(url: string, win: Window = window): void {
  if (getBackend(win)) sendToNative({ type: 'openExternal', url }, win);
  else win.open(url, '_blank', 'noopener,noreferrer');
}

/** An action that opens the address, or none when there is no address to open. */
export function pageOpener(url: string | null, win?: Window): (() => void) | undefined {
  return url ? () => openExternalPage(url, win) : undefined;
}
