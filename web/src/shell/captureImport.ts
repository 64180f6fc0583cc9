// Turning a finished capture from the host track into a loop, and re-cutting it.

import type { AudioBufferLike } from '../engine/types';

export interface LoopSuggestion {
  startSec: number;
  endSec: number;
  bars: number;
}

export type Cut = 2 | 4 | 8 | 'full';

export interface LoadRequest {
  id: number;
  name: string;
  /** Encoded file bytes or decoded audio. */
  data: ArrayBuffer | AudioBufferLike;
  bpm?: number | null;
}

export interface CaptureTake {
  id: number;
  buffer: AudioBufferLike;
  bpm: number;
  suggestion: LoopSuggestion | null;
}

/** What the import needs from the page's engine and the network; injected so it can be tested. */
export interface CaptureTools {
  fetchBytes(url: string): Promise<ArrayBuffer>;
  decode(bytes: ArrayBuffer): Promise<AudioBufferLike>;
  estimateTempo?(buffer: AudioBufferLike): number | null | undefined;
  findLoop(buffer: AudioBufferLike, bpm: number, barCounts?: readonly number[]): LoopSuggestion | null;
  cut(buffer: AudioBufferLike, startSec: number, endSec: number): AudioBufferLike;
}

export const captureUrl = (id: number) => 'capture.wav?id=' + id;

export function isNewCapture(captureId: unknown, lastHandled: number): captureId is number {
  return typeof captureId === 'number' && Number.isFinite(captureId) && captureId !== 0 && captureId !== lastHandled;
}

export function captureTempo(hostBpm: number | undefined, estimate: () => number | null | undefined): number {
  if (typeof hostBpm === 'number' && hostBpm > 0) return hostBpm;
  try {
    const e = estimate();
    if (typeof e === 'number' && Number.isFinite(e) && e > 0) return e;
  } catch {
    // an estimate that fails leaves the fallback tempo
  }
  return 120;
}

export function captureName(id: number, suggestion: LoopSuggestion | null): string {
  return suggestion ? 'DAW capture ' + id + ' · auto-loop ' + suggestion.bars + ' bars' : 'DAW capture ' + id;
}

export interface CaptureResult {
  take: CaptureTake;
  cut: Cut;
  request: LoadRequest;
}

/** Fetches, decodes and cuts one capture; null when the fetch or the decode failed. */
export async function importCapture(id: number, hostBpm: number | undefined, tools: CaptureTools): Promise<CaptureResult | null> {
  let buffer: AudioBufferLike;
  try {
    buffer = await tools.decode(await tools.fetchBytes(captureUrl(id)));
  } catch {
    return null;
  }
  const bpm = captureTempo(hostBpm, () => tools.estimateTempo?.(buffer));
  let suggestion: LoopSuggestion | null = null;
  try {
    suggestion = tools.findLoop(buffer, bpm) ?? null;
  } catch {
    suggestion = null;
  }
  const data = suggestion ? tools.cut(buffer, suggestion.startSec, suggestion.endSec) : buffer;
  return {
    take: { id, buffer, bpm, suggestion },
    cut: suggestion ? (suggestion.bars as Cut) : 'full',
    request: { id, name: captureName(id, suggestion), data, bpm },
  };
}

const SLACK_SEC = 0.05;
const barsSeconds = (bars: number, bpm: number) => bars * (60 / bpm) * 4;

/** Whether an n-bar re-cut fits in the take at all. */
export function recutEnabled(take: Pick<CaptureTake, 'bpm' | 'buffer'>, cut: Cut): boolean {
  if (cut === 'full') return true;
  const bpm = take.bpm || 120;
  return barsSeconds(cut, bpm) <= take.buffer.duration + SLACK_SEC;
}

/** The window an n-bar re-cut takes when the loop finder finds nothing at that length. */
export function fallbackWindow(take: CaptureTake, bars: number): { startSec: number; endSec: number } | null {
  const start = take.suggestion ? take.suggestion.startSec : 0;
  const length = barsSeconds(bars, take.bpm);
  if (!(start + length <= take.buffer.duration + SLACK_SEC)) return null;
  return { startSec: start, endSec: Math.min(start + length, take.buffer.duration) };
}

/** The load request of a re-cut, or null when the take has no window of that length. */
export function recutRequest(take: CaptureTake, cut: Cut, tools: Pick<CaptureTools, 'findLoop' | 'cut'>): LoadRequest | null {
  if (cut === 'full') {
    return { id: take.id + 0.1, name: 'DAW capture ' + take.id + ' (full take)', data: take.buffer, bpm: take.bpm };
  }
  let found: LoopSuggestion | null = null;
  try {
    found = tools.findLoop(take.buffer, take.bpm, [cut]) ?? null;
  } catch {
    found = null;
  }
  const win = found ?? fallbackWindow(take, cut);
  if (!win) return null;
  return {
    id: take.id + cut / 100,
    name: 'DAW capture ' + take.id + ' · ' + cut + ' bars',
    data: tools.cut(take.buffer, win.startSec, win.endSec),
    bpm: take.bpm,
  };
}
