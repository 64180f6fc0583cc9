// Where a saved file went, as the native side's answer names it. A download lands in the
// Downloads folder unless there is none, when the user chooses the place in a dialog.

/** The name of the folder that holds `path`, or none when the path names no folder. */
export function savedPlace(path: string | undefined): string | null {
  const parts = (path ?? '').split(/[\\/]+/).filter(Boolean);
  return parts.length >= 2 ? parts[parts.length - 2] : null;
}
