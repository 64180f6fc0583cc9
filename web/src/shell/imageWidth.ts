// Asks the catalogue for artwork at the display's pixel density.

export function imageWidth(
  url: string | null | undefined,
  cssWidth: number,
  devicePixelRatio: number | undefined = typeof window === 'undefined' ? undefined : window.devicePixelRatio,
  hasWindow: boolean = typeof window !== 'undefined',
): string | null {
  if (!url) return null;
  const factor = !hasWindow ? 2 : Math.min(3, devicePixelRatio ? Math.ceil(devicePixelRatio) : 1);
  const target = Math.round(cssWidth * factor);
  return url.replace(/([?&]width=)\d+/, (_m, head: string) => head + target);
}
