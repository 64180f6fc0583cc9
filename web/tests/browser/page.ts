// What the page scenarios do through any engine's driver: find controls where the pointer
// meets them under the page zoom, click and drag them, read texts, drop files.
import { expect } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserDriver } from './driver/driver';
import { waitLimit } from './driver/deadline';
import { webDir } from './pageServer';

/** Where the scenarios leave their screenshots for a person to look at (not kept in git). */
export const ARTIFACTS_DIR = join(webDir, 'test-artifacts');

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * An element by selector: the first match, the first whose exact (trimmed) text is given or
 * whose text holds a part of it, or the match at a place (from 0) among all of them.
 */
export type Target =
  | string
  | { selector: string; text: string }
  | { selector: string; contains: string }
  | { selector: string; nth: number };

interface TargetQuery {
  selector: string;
  text: string | null;
  contains: boolean;
  /** The place among the matches, or null for the first (and, counting, for all of them). */
  nth: number | null;
}

function queryOf(t: Target): TargetQuery {
  if (typeof t === 'string') return { selector: t, text: null, contains: false, nth: null };
  if ('nth' in t) return { selector: t.selector, text: null, contains: false, nth: t.nth };
  return 'text' in t ? { selector: t.selector, text: t.text, contains: false, nth: null } : { selector: t.selector, text: t.contains, contains: true, nth: null };
}

/** What a look for a target found: its box, whether it is what the pointer meets at its centre, and whether it held still. */
interface Sighting extends Box {
  hit: boolean;
  still: boolean;
}

/**
 * The element's box in pointer pixels, looked at twice a moment apart. A 100 px probe inside
 * the scaled page root tells whether the engine reports rectangles with the page's scale (as
 * both do) or without it; the box is checked against what the engine finds under its centre.
 * An element scrolled out of its panel's view is first scrolled into it, as a user would.
 */
function lookAt(t: TargetQuery): Promise<Sighting | null> {
  const find = () => {
    const els = Array.from(document.querySelectorAll(t.selector));
    const text = (e: Element) => (e.textContent ?? '').trim();
    return t.text === null ? els[t.nth ?? 0] : els.find((e) => (t.contains ? text(e).includes(t.text!) : text(e) === t.text));
  };
  const measure = (el: Element) => {
    el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const zoom = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')) || 1;
    const probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;left:0;top:0;width:100px;height:1px;visibility:hidden';
    (document.getElementById('root') ?? document.body).appendChild(probe);
    const k = (100 * zoom) / probe.getBoundingClientRect().width;
    probe.remove();
    const r = el.getBoundingClientRect();
    return { x: r.left * k, y: r.top * k, width: r.width * k, height: r.height * k };
  };
  const first = find();
  if (!first) return Promise.resolve(null);
  const before = measure(first);
  return new Promise((resolve) =>
    setTimeout(() => {
      const el = find();
      if (!el) return resolve(null);
      const box = measure(el);
      const under = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      const still = el === first && (['x', 'y', 'width', 'height'] as const).every((k) => Math.abs(box[k] - before[k]) < 0.5);
      resolve({ ...box, hit: !!under && (under === el || el.contains(under)), still });
    }, 50),
  );
}

/**
 * The element's box in pointer pixels, once it is there, uncovered at its centre and holding
 * still (a page that is still loading or laying out moves what a click would meet). After
 * `timeoutMs`, or the scenario's own time if longer, the check fails with what kept it from
 * being clicked.
 */
export async function boxOf(d: BrowserDriver, target: Target, timeoutMs = 30_000): Promise<Box> {
  const until = Date.now() + waitLimit(timeoutMs);
  let found: Sighting | null;
  for (;;) {
    found = await d.evaluate(lookAt, queryOf(target));
    if ((found?.hit && found.still) || Date.now() > until) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  expect(found, 'no element for ' + JSON.stringify(target)).not.toBeNull();
  expect(found!.hit, JSON.stringify(target) + ' is covered at its centre').toBe(true);
  expect(found!.still, JSON.stringify(target) + ' never held still').toBe(true);
  return { x: found!.x, y: found!.y, width: found!.width, height: found!.height };
}

export const centre = (b: Box) => ({ x: b.x + b.width / 2, y: b.y + b.height / 2 });

/** A real click at the element's centre. */
export async function click(d: BrowserDriver, target: Target): Promise<void> {
  const c = centre(await boxOf(d, target));
  await d.pointer([{ type: 'move', x: c.x, y: c.y }, { type: 'down' }, { type: 'up' }]);
}

/** A real press at a fraction across the element's width, at its vertical centre; gives the pointer's x. */
export async function pressAt(d: BrowserDriver, target: Target, fraction: number): Promise<number> {
  const b = await boxOf(d, target);
  // Whole pixels that stay inside the element, also at its very edges.
  const x = Math.min(Math.floor(b.x + b.width) - 1, Math.max(Math.ceil(b.x), Math.round(b.x + b.width * fraction)));
  await d.pointer([{ type: 'move', x, y: b.y + b.height / 2 }, { type: 'down' }, { type: 'up' }]);
  return x;
}

/** A real double click at the element's centre. */
export async function doubleClick(d: BrowserDriver, target: Target): Promise<void> {
  const c = centre(await boxOf(d, target));
  await d.doubleClick(c.x, c.y);
}

export function text(d: BrowserDriver, selector: string): Promise<string | null> {
  return d.evaluate((s: string) => document.querySelector(s)?.textContent ?? null, selector);
}

export function texts(d: BrowserDriver, selector: string): Promise<string[]> {
  return d.evaluate((s: string) => Array.from(document.querySelectorAll(s)).map((e) => e.textContent ?? ''), selector);
}

export function value(d: BrowserDriver, selector: string): Promise<string | null> {
  return d.evaluate((s: string) => (document.querySelector(s) as HTMLInputElement | null)?.value ?? null, selector);
}

export function attr(d: BrowserDriver, selector: string, name: string): Promise<string | null> {
  return d.evaluate((a: { s: string; n: string }) => document.querySelector(a.s)?.getAttribute(a.n) ?? null, { s: selector, n: name });
}

export function count(d: BrowserDriver, target: Target): Promise<number> {
  return d.evaluate((t: TargetQuery) => {
    const els = Array.from(document.querySelectorAll(t.selector));
    const text = (e: Element) => (e.textContent ?? '').trim();
    if (t.text === null) return t.nth === null ? els.length : Number(t.nth < els.length);
    return els.filter((e) => (t.contains ? text(e).includes(t.text!) : text(e) === t.text)).length;
  }, queryOf(target));
}

export function waitForText(d: BrowserDriver, selector: string, wanted: string, timeoutMs = 30_000): Promise<void> {
  return d.waitFor((a: { s: string; t: string }) => document.querySelector(a.s)?.textContent === a.t, { s: selector, t: wanted }, timeoutMs);
}

export function waitForSelector(d: BrowserDriver, selector: string, timeoutMs = 30_000): Promise<void> {
  return d.waitFor((s: string) => !!document.querySelector(s), selector, timeoutMs);
}

/** Focuses a text field, selects its text and types over it; Enter commits. */
export async function fill(d: BrowserDriver, selector: string, typed: string): Promise<void> {
  await d.evaluate((s: string) => {
    const el = document.querySelector(s) as HTMLInputElement;
    el.focus();
    el.select();
  }, selector);
  await d.type(typed);
}

/**
 * Chooses an option of a select by its value, as a pick in the engine's own option list
 * does: the value, then input and change. Both engines draw that list outside the page.
 */
export async function selectOption(d: BrowserDriver, selector: string, optionValue: string): Promise<void> {
  const ok = await d.evaluate(
    (a: { s: string; v: string }) => {
      const select = document.querySelector(a.s) as HTMLSelectElement | null;
      const option = select && Array.from(select.options).find((o) => o.value === a.v && !o.disabled);
      if (!select || select.disabled || !option) return false;
      select.focus();
      select.value = a.v;
      select.dispatchEvent(new Event('input', { bubbles: true }));
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    },
    { s: selector, v: optionValue },
  );
  expect(ok, `no enabled option "${optionValue}" in ${selector}`).toBe(true);
}

/** Sends a message from the fake bridge's native side to the page. */
export function fromNative(d: BrowserDriver, id: string, payload: unknown): Promise<void> {
  return d.evaluate((a: { id: string; payload: unknown }) => (window as unknown as { __fromNative(id: string, p: unknown): void }).__fromNative(a.id, a.payload), { id, payload });
}

/** What the page has sent to the fake bridge's native side, oldest first; only messages of one type if given. */
export function toNative<T = Record<string, unknown>>(d: BrowserDriver, type?: string): Promise<T[]> {
  return d.evaluate(
    (t: string | null) =>
      ((window as unknown as { __bridgeLog: { emit?: string; payload?: { type?: string } }[] }).__bridgeLog ?? [])
        .filter((e) => e.emit === 'tgToNative' && (t === null || e.payload?.type === t))
        .map((e) => e.payload as T),
    type ?? null,
  );
}

export type DropSource = { url: string } | { text: string } | { bytes: number[] };

/** Drops a file built in the page from a served file's bytes (or from text or bytes), as the OS would. */
export function dropFile(d: BrowserDriver, name: string, type: string, from: DropSource): Promise<void> {
  return d.evaluate(
    async (a: { name: string; type: string; from: DropSource }) => {
      const body =
        'url' in a.from ? await (await fetch(a.from.url)).blob() : 'text' in a.from ? new Blob([a.from.text]) : new Blob([new Uint8Array(a.from.bytes)]);
      const dt = new DataTransfer();
      dt.items.add(new File([body], a.name, { type: a.type }));
      const target = document.querySelector('.tgf-canvas')!;
      for (const t of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(t, { bubbles: true, cancelable: true, dataTransfer: dt }));
    },
    { name, type, from },
  );
}

/** The page's uncaught errors since it loaded (recorded by the page server's head script). */
export function pageErrors(d: BrowserDriver): Promise<string[]> {
  return d.evaluate(() => ((window as unknown as { __pageErrors?: string[] }).__pageErrors ?? []).slice());
}

/** The page's scale as the UI scale published it. */
export function uiScale(d: BrowserDriver): Promise<number> {
  return d.evaluate(() => Number(getComputedStyle(document.documentElement).getPropertyValue('--ui-scale')) || 1);
}

/** Saves the viewport, once the page's fonts are in, as `name` in the artifacts folder. */
export async function saveScreenshot(d: BrowserDriver, name: string): Promise<void> {
  mkdirSync(ARTIFACTS_DIR, { recursive: true });
  await d.evaluate(() => document.fonts.ready.then(() => true));
  writeFileSync(join(ARTIFACTS_DIR, name), await d.screenshot());
}
