// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks), written by hand so
// that Node tools and the page share one implementation.
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const ENCODE = new Uint8Array(64);
const DECODE = new Int16Array(256).fill(-1);
for (let i = 0; i < 64; i++) {
  ENCODE[i] = ALPHABET.charCodeAt(i);
  DECODE[ALPHABET.charCodeAt(i)] = i;
}

// The text is made from the encoded bytes a slice at a time, so no single step builds
// a string of the whole file; the slice is a multiple of 4 so slices join cleanly.
const TEXT_SLICE = 1 << 20;
// The output is pure ASCII, for which every engine's UTF-8 decoder has a fast path.
const ascii = new TextDecoder('utf-8');

export function bytesToBase64(bytes: Uint8Array): string {
  return asciiText(base64Ascii(bytes));
}

/** Base64 of the bytes as its ASCII codes: a song's text can cross to another thread this way without a copy. */
export function base64Ascii(bytes: Uint8Array): Uint8Array {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o] = ENCODE[v >> 18];
    out[o + 1] = ENCODE[(v >> 12) & 63];
    out[o + 2] = ENCODE[(v >> 6) & 63];
    out[o + 3] = ENCODE[v & 63];
    o += 4;
  }
  const rest = n - i;
  if (rest > 0) {
    const v = (bytes[i] << 16) | (rest > 1 ? bytes[i + 1] << 8 : 0);
    out[o] = ENCODE[v >> 18];
    out[o + 1] = ENCODE[(v >> 12) & 63];
    out[o + 2] = rest > 1 ? ENCODE[(v >> 6) & 63] : 61;
    out[o + 3] = 61;
  }
  return out;
}

/** A piece of base64 ASCII codes as text. */
export function asciiText(codes: Uint8Array): string {
  const parts: string[] = [];
  for (let s = 0; s < codes.length; s += TEXT_SLICE) parts.push(ascii.decode(codes.subarray(s, s + TEXT_SLICE)));
  return parts.join('');
}

function isAsciiSpace(c: number): boolean {
  return c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0c || c === 0x0d;
}

// Accepts exactly what the browser's atob accepts (ASCII white space ignored, padding
// optional); anything else gives null.
export function base64ToBytes(text: string): Uint8Array | null {
  if (typeof text !== 'string') return null;
  const codes = new Uint8Array(text.length);
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (isAsciiSpace(c)) continue;
    if (c > 255) return null;
    codes[n++] = c;
  }
  if (n % 4 === 0 && n > 0 && codes[n - 1] === 61) {
    n--;
    if (codes[n - 1] === 61) n--;
  }
  if (n % 4 === 1) return null;
  const out = new Uint8Array(Math.floor((n * 3) / 4));
  let acc = 0;
  let bits = 0;
  let o = 0;
  for (let i = 0; i < n; i++) {
    const v = DECODE[codes[i]];
    if (v < 0) return null;
    acc = ((acc << 6) | v) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = (acc >> bits) & 0xff;
    }
  }
  return out;
}
