// Embedded files are served by their last path segment, so assets that travel with the
// page are addressed relative to the script module wherever the page is served from.
export function besideScript(file: string): string {
  return new URL(file, import.meta.url).href;
}
