// A file handed to the browser's own download, for a page without the native side.

/**
 * The browser reads the object address after the link's click has returned, some engines
 * only once the download has begun; releasing it at once can cancel the download.
 */
export const REVOKE_AFTER_MS = 60_000;

export function downloadFile(filename: string, bytes: Uint8Array, type: string, win: Window = window): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  const a = win.document.createElement('a');
  a.href = url;
  a.download = filename;
  a.style.display = 'none';
  win.document.body.appendChild(a);
  a.click();
  a.remove();
  win.setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS);
}
