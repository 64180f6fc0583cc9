// Keeps the export honest while WAV renders come and go: every render is keyed by what it
// was made from, and only a render whose key is the current one is ever offered.
import type { MixLevels } from '../shell/settings';
import type { WavRenderId } from '../shell/endpoints';
import { isWavChoice } from './exportChoice';
import { MAX_EXPORT_BYTES, type ExportFile, type WavRenderResult } from './exportFile';

/** A short name for each object for as long as it lives, so that a key can tell two buffers apart. */
export function objectIds(): (o: object) => string {
  const ids = new WeakMap<object, string>();
  let next = 0;
  return (o) => {
    let id = ids.get(o);
    if (id === undefined) ids.set(o, (id = String(++next)));
    return id;
  };
}

export interface RenderInputs {
  choice: WavRenderId;
  /** Part of the key, so that a render never travels under another source's name. */
  fileName: string;
  current: object | null;
  /** The final analysis. */
  final: object | null;
  /** Changes exactly when the resolved kit would (the kit id and the custom pads' sounds). */
  kitKey: string;
  padLevels: Readonly<Record<string, number>>;
  mix: MixLevels;
}

const levelsText = (levels: Readonly<Record<string, number>>) =>
  Object.keys(levels)
    .sort()
    .map((v) => v + '=' + String(levels[v]))
    .join(',');

/**
 * What a render of these inputs is called; null when there is nothing to render (no buffer,
 * or no analysis for a render of the MIDI). The loop alone does not depend on the groove, the
 * kit or the pads, so edits leave its render in place.
 */
export function renderKey(i: RenderInputs, idOf: (o: object) => string): string | null {
  if (!i.current) return null;
  const head = [i.choice, i.fileName, 'buffer ' + idOf(i.current), 'mix ' + [i.mix.loop, i.mix.midi, i.mix.master].join(',')];
  if (i.choice === 'wav-loop') return head.join('|');
  if (!i.final) return null;
  return [...head, 'groove ' + idOf(i.final), 'kit ' + i.kitKey, 'pads ' + levelsText(i.padLevels)].join('|');
}

export interface KeyedRender {
  key: string;
  result: WavRenderResult;
}

export type ExportStatus =
  | { kind: 'ready'; file: ExportFile }
  /** A render of the current inputs is on its way. */
  | { kind: 'pending' }
  | { kind: 'tooBig' }
  | { kind: 'none' };

/** What the export holds now: the current render or file, or why there is none. */
export function exportStatus(a: {
  choice: string;
  grooveFile: ExportFile | null;
  wantedKey: string | null;
  render: KeyedRender | null;
  maxBytes?: number;
}): ExportStatus {
  const max = a.maxBytes ?? MAX_EXPORT_BYTES;
  if (isWavChoice(a.choice)) {
    if (a.wantedKey === null) return { kind: 'none' };
    if (!a.render || a.render.key !== a.wantedKey) return { kind: 'pending' };
    const r = a.render.result;
    if (!r) return { kind: 'none' };
    if ('tooBig' in r) return { kind: 'tooBig' };
    return r.file.bytes.length > max ? { kind: 'tooBig' } : { kind: 'ready', file: r.file };
  }
  if (!a.grooveFile) return { kind: 'none' };
  return a.grooveFile.bytes.length > max ? { kind: 'tooBig' } : { kind: 'ready', file: a.grooveFile };
}

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const browserTimers: Timers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export interface LatestRender<T> {
  /** Asks for the render of `key`; null asks for none. The same key twice in a row starts nothing. */
  request(key: string | null, job: () => T | Promise<T>): void;
  /** Drops the waiting or running render. */
  cancel(): void;
}

/**
 * Runs only the newest render, `delayMs` after its inputs last changed: a render asked for
 * while an older one waits or runs replaces it, and the older one's result is dropped. A job
 * that fails reports null, so the export never waits for it for ever.
 */
export function latestRender<T>(delayMs: number, done: (key: string, result: T | null) => void, timers: Timers = browserTimers): LatestRender<T> {
  let token = 0;
  let wanted: string | null = null;
  let timer: unknown = null;
  const stop = () => {
    if (timer !== null) timers.clear(timer);
    timer = null;
    token++;
  };
  return {
    request(key, job) {
      if (key === wanted) return;
      stop();
      wanted = key;
      if (key === null) return;
      const mine = token;
      timer = timers.set(() => {
        timer = null;
        void (async () => {
          let result: T | null = null;
          try {
            result = await job();
          } catch {
            result = null;
          }
          if (mine === token) done(key, result);
        })();
      }, delayMs);
    },
    cancel() {
      stop();
      wanted = null;
    },
  };
}

export interface ExportButton {
  text: string;
  disabled: boolean;
  /** Why the button cannot export, when it cannot. */
  reason: string | null;
}

/**
 * Why there is no groove to export, in the export box's own words: a song's map holds none
 * until a part of it is opened, and any other source has one once its loop is analysed.
 */
export function noGrooveReason(songMapShown: boolean): string {
  return songMapShown ? 'Open a groove, a fill or the whole song in the editor to export it' : 'The export appears once a loop is analysed';
}

/**
 * The Export button: "Export ." and the extension, disabled without a groove to export. It
 * never looks ready while it would do nothing: a render on its way, one too large to hand
 * over, or the want of a groove says so.
 */
export function exportButton(status: ExportStatus, extension: string, hasGroove: boolean, noGroove = noGrooveReason(false)): ExportButton {
  const text = 'Export .' + extension;
  if (!hasGroove) return { text, disabled: true, reason: noGroove };
  switch (status.kind) {
    case 'ready':
      return { text, disabled: false, reason: null };
    case 'pending':
      return { text: 'Rendering .' + extension + '…', disabled: true, reason: 'The audio is being rendered; the button comes back when it is ready.' };
    case 'tooBig':
      return { text: 'Too long for .' + extension, disabled: true, reason: 'This export would be larger than 64 MB, more than the editor takes.' };
    case 'none':
      return { text, disabled: true, reason: 'Nothing to export yet.' };
  }
}
