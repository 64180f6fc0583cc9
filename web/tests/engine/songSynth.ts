// A song built from one-shots, with the sections and fills it is known to hold.
import { FS, hat, kick, snare } from './synth';
import type { AudioBufferLike } from '../../src/engine/types';

type Row = string; // 16 steps, 'x' played
export interface WrittenBar {
  kick: Row;
  snare: Row;
  hat: Row;
}

export const GROOVE_A: WrittenBar = {
  kick: 'x.........x.....',
  snare: '....x.......x...',
  hat: 'x.x.x.x.x.x.x.x.',
};
export const GROOVE_B: WrittenBar = {
  kick: 'x.....x.x..x....',
  snare: '....x.......x...',
  hat: 'x...x...x...x...',
};
export const FILL: WrittenBar = {
  kick: 'x...............',
  snare: '....x...x.x.xxxx',
  hat: 'x.x.x.x.........',
};
export const SILENT_BAR: WrittenBar = { kick: '', snare: '', hat: '' };

/** Mono-or-stereo buffer of the given bars at `bpm`, starting `leadSec` into the audio. */
export function renderSong(bars: WrittenBar[], bpm: number, leadSec = 0.1, channels = 1, tailSec = 1, fs = FS): AudioBufferLike {
  const step = 60 / bpm / 4;
  const length = Math.round((leadSec + bars.length * 16 * step + tailSec) * fs);
  const mono = new Float32Array(length);
  const shots = { kick: kick(fs), snare: snare(fs), hat: hat(fs) };
  bars.forEach((b, u) => {
    for (const drum of ['kick', 'snare', 'hat'] as const) {
      [...b[drum]].forEach((ch, s) => {
        if (ch !== 'x') return;
        const at = Math.round((leadSec + (u * 16 + s) * step) * fs);
        if (at < 0) return;
        const shot = shots[drum];
        for (let i = 0; i < shot.length && at + i < length; i++) mono[at + i] += shot[i];
      });
    }
  });
  const data = Array.from({ length: channels }, () => mono);
  return {
    sampleRate: fs,
    length,
    duration: length / fs,
    numberOfChannels: channels,
    getChannelData: (c: number) => data[c],
  };
}

export function repeat<T>(n: number, x: T): T[] {
  return new Array(n).fill(x);
}
