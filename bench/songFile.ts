// Writes the benchmarks' test song: 72.7 seconds of stereo 16-bit audio at 44.1 kHz, played
// on the built-in session kit at 120 BPM (hats, a groove with crashes and open hats, a ride
// section, tom fills, a break and an outro), so that every pass of the full kit has work.
// Usage: tsx bench/songFile.ts OUT.wav [TIMES] (the song played TIMES times over, once by default)
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeAudioBuffer } from '../web/src/engine/audioBuffer';
import { readWavBytes, writeWav } from '../web/src/formats/wav';

const RATE = 44100;
const BPM = 120;
const BARS = 36;
const LEAD_SEC = 0.1;
const TAIL_SEC = 0.6;
const RESOURCES = resolve(dirname(fileURLToPath(import.meta.url)), '../resources');

const SHOTS = {
  kick: 'kick-7QJLqPNU.wav',
  snare: 'snare-XLNZRdyd.wav',
  hat: 'hat-zrbPMS1Y.wav',
  open: 'openhat-BEeYQJmP.wav',
  crash: 'crash-kFKdaQpN.wav',
  ride: 'ride-DAGzUVCY.wav',
  htom: 'htom-DKcSYbeQ.wav',
  mtom: 'mtom-CEC6uBLL.wav',
  ftom: 'ftom-CssopAw0.wav',
} as const;
type Shot = keyof typeof SHOTS;

/** 16 sixteenths per bar: a row per drum, 'x' loud, 'o' soft. */
type Bar = Partial<Record<Shot, string>>;

const GROOVE: Bar = { kick: 'x.....x.x.......', snare: '....x.......x...', hat: 'x.x.x.x.x.x.x.o.' };
const GROOVE_OPEN: Bar = { ...GROOVE, hat: 'x.x.x.x.x.x.x...', open: '..............x.' };
const RIDE: Bar = { kick: 'x.......x.x.....', snare: '....x.......x...', ride: 'x.x.x.x.x.x.x.x.' };
const FILL: Bar = { kick: 'x...............', snare: '....x.o.', htom: '........x.x.....', mtom: '............x.x.', ftom: '..............xx' };
const HATS: Bar = { hat: 'x.o.x.o.x.o.x.o.' };
const BREAK: Bar = {};

function section(bar: Bar, count: number, withFill = true): Bar[] {
  return [...Array.from({ length: withFill ? count - 1 : count }, () => bar), ...(withFill ? [FILL] : [])];
}

const SONG: Bar[] = [
  ...section(HATS, 2, false),
  ...section(GROOVE, 4),
  ...section(GROOVE_OPEN, 8),
  ...section(RIDE, 8),
  ...section(BREAK, 2, false),
  ...section(GROOVE_OPEN, 8),
  ...section(GROOVE, 4, false),
];

function readShot(file: string): Float32Array {
  const b = readWavBytes(new Uint8Array(readFileSync(resolve(RESOURCES, file))));
  if (!b) throw new Error(`cannot read ${file}`);
  return b.getChannelData(0);
}

export function renderTestSong(): { left: Float32Array; right: Float32Array } {
  if (SONG.length !== BARS) throw new Error(`the song has ${SONG.length} bars, not ${BARS}`);
  const step = 60 / BPM / 4;
  const n = Math.round((LEAD_SEC + BARS * 16 * step + TAIL_SEC) * RATE);
  const left = new Float32Array(n);
  const right = new Float32Array(n);
  // Each drum sits a little left or right, as a drum bus would have it.
  const pan: Record<Shot, number> = { kick: 0, snare: 0.1, hat: 0.4, open: 0.4, crash: -0.5, ride: 0.5, htom: 0.3, mtom: 0, ftom: -0.3 };
  const shots = Object.fromEntries(Object.entries(SHOTS).map(([k, f]) => [k, readShot(f)])) as Record<Shot, Float32Array>;
  SONG.forEach((bar, u) => {
    if (u % 8 === 2) place('crash', u * 16, 0.8);
    for (const [drum, row] of Object.entries(bar) as [Shot, string][]) {
      [...row].forEach((c, s) => {
        if (c === 'x' || c === 'o') place(drum, u * 16 + s, c === 'x' ? 0.8 : 0.4);
      });
    }
  });
  function place(drum: Shot, sixteenth: number, gain: number): void {
    const at = Math.round((LEAD_SEC + sixteenth * step) * RATE);
    const shot = shots[drum];
    const l = gain * (1 - Math.max(0, pan[drum]));
    const r = gain * (1 + Math.min(0, pan[drum]));
    for (let i = 0; i < shot.length && at + i < n; i++) {
      left[at + i] += l * shot[i];
      right[at + i] += r * shot[i];
    }
  }
  return { left, right };
}

// Only when run as a command: the benchmarks and the golden cases import the song from here.
const out = process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url) ? process.argv[2] : undefined;
if (out) {
  const { left, right } = renderTestSong();
  const times = Math.max(1, Math.floor(Number(process.argv[3] ?? 1)) || 1);
  const repeat = (c: Float32Array) => {
    const all = new Float32Array(c.length * times);
    for (let i = 0; i < times; i++) all.set(c, i * c.length);
    return all;
  };
  writeFileSync(out, writeWav(makeAudioBuffer([repeat(left), repeat(right)], RATE)));
}
