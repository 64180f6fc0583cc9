import type { AudioBufferLike } from './types';
import { makePcmBuffer } from './pcmBuffer';
import { cutLoop } from './loopCut';
import { round } from './voices';
import { barStartSec, barTime, type SongMap } from './songMap';

// Bars are cut a little early so that a hit sitting right on the bar line keeps its attack.
const PRE_ROLL_SEC = 0.005;
const FADE_SEC = 0.003;

function toBuffer(channels: Float32Array[], sampleRate: number): AudioBufferLike {
  const made = makePcmBuffer(channels, sampleRate);
  if (made) return made;
  const data = channels.slice();
  return {
    sampleRate,
    length: data[0]?.length ?? 0,
    duration: (data[0]?.length ?? 0) / sampleRate,
    numberOfChannels: data.length,
    getChannelData: (c: number) => data[c] ?? new Float32Array(data[0]?.length ?? 0),
  };
}

function fadeOut(x: Float32Array, from: number, to: number, f: number): void {
  for (let i = 0; i < f && to - 1 - i >= from; i++) x[to - 1 - i] *= i / f;
}

function fadeIn(x: Float32Array, from: number, to: number, f: number): void {
  for (let i = 0; i < f && from + i < to; i++) x[from + i] *= i / f;
}

function wholeBars(n: number, fallback: number): number {
  return Number.isFinite(n) ? Math.floor(n) : fallback;
}

/** The audio of `count` bars from `startBar`, looping cleanly when it starts inside the audio. */
export function cutBars(buffer: AudioBufferLike, map: SongMap, startBar: number, count: number): AudioBufferLike {
  const s = wholeBars(startBar, 0);
  const n = Math.max(1, wholeBars(count, 1));
  const fs = buffer.sampleRate;
  const a = barTime(map, s) - PRE_ROLL_SEC;
  if (a < 0) {
    // The bar starts before the audio (an upbeat): pad with silence in front.
    const len = Math.max(1, round(n * map.barSec * fs));
    const lead = Math.min(len, round(-a * fs));
    const f = Math.min(len, round(FADE_SEC * fs));
    const channels: Float32Array[] = [];
    for (let c = 0; c < Math.max(1, buffer.numberOfChannels); c++) {
      const out = new Float32Array(len);
      if (c < buffer.numberOfChannels) {
        const src = buffer.getChannelData(c);
        out.set(src.subarray(0, Math.min(src.length, len - lead)), lead);
      }
      fadeOut(out, 0, len, f);
      channels.push(out);
    }
    return toBuffer(channels, fs);
  }
  const start = Math.max(0, barStartSec(map, s) - PRE_ROLL_SEC);
  const end = Math.max(start + 0.05, Math.min(buffer.duration, barTime(map, s + n) - PRE_ROLL_SEC));
  return cutLoop(buffer, start, end);
}

/** Every fill bar of the song back to back, one bar each. */
export function joinFills(buffer: AudioBufferLike, map: SongMap): AudioBufferLike {
  const fs = buffer.sampleRate;
  const slot = Math.max(0, round(map.barSec * fs));
  const len = Math.max(1, slot * map.fills.length);
  const f = Math.min(round(FADE_SEC * fs), Math.floor(slot / 2));
  const channels: Float32Array[] = [];
  for (let c = 0; c < Math.max(1, buffer.numberOfChannels); c++) {
    const out = new Float32Array(len);
    const src = c < buffer.numberOfChannels ? buffer.getChannelData(c) : new Float32Array(0);
    map.fills.forEach((fill, k) => {
      const from = round((barStartSec(map, fill.bar) - PRE_ROLL_SEC) * fs);
      const base = k * slot;
      for (let i = 0; i < slot; i++) {
        const j = from + i;
        out[base + i] = j >= 0 && j < src.length ? src[j] : 0;
      }
      fadeIn(out, base, base + slot, f);
      fadeOut(out, base, base + slot, f);
    });
    channels.push(out);
  }
  return toBuffer(channels, fs);
}
