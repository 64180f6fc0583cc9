// The drum kits the feel bench plays its loops through: the built-in kit of resources/ and
// three openly licensed kits from Debian's archive (see README.md for their licences). Each
// one-shot is made mono at the loop's rate by sox (or rendered by fluidsynth) and cut to start
// at its first sound, so that a hit placed at a sample starts exactly there.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { readWavMono } from '../wavReader';

export type KitVoice = 'kick' | 'snare' | 'stick' | 'hat' | 'open' | 'htom' | 'mtom' | 'ftom' | 'crash';

export interface Kit {
  name: string;
  /** One-shots by voice, mono at the asked rate, each starting at its first sound. */
  shots: Record<KitVoice, Float32Array>;
}

const RESOURCES = resolve(__dirname, '../../resources');
const HYDROGEN = '/usr/share/hydrogen/data/drumkits';
const SOUNDFONT = '/usr/share/sounds/sf2/FluidR3_GM.sf2';

type FileKit = { name: string; dir: string; files: Record<KitVoice, string> };

const FILE_KITS: FileKit[] = [
  {
    name: 'built-in (session)',
    dir: RESOURCES,
    files: {
      kick: 'kick-7QJLqPNU.wav',
      snare: 'snare-XLNZRdyd.wav',
      // The session kit has no side stick: its snare stands in, played as softly as the stick is.
      stick: 'snare-XLNZRdyd.wav',
      hat: 'hat-zrbPMS1Y.wav',
      open: 'openhat-BEeYQJmP.wav',
      htom: 'htom-DKcSYbeQ.wav',
      mtom: 'mtom-CEC6uBLL.wav',
      ftom: 'ftom-CssopAw0.wav',
      crash: 'crash-kFKdaQpN.wav',
    },
  },
  {
    name: 'The Black Pearl (hydrogen-drumkits)',
    dir: join(HYDROGEN, 'The Black Pearl 1.0'),
    files: {
      kick: 'PearlKick-Hard.wav',
      snare: 'PearlSnare-Hard.wav',
      stick: 'PearlSideStick-Med.wav',
      hat: 'SabianHatClosed-Med.wav',
      open: 'SabianHatOpen-Med.wav',
      htom: 'PearlTom1-Hard.wav',
      mtom: 'PearlTom2-Hard.wav',
      ftom: 'PearlTomFloor-Hard.wav',
      crash: 'SabianCrash-Med.wav',
    },
  },
  {
    name: 'Colombo acoustic (hydrogen-drumkits)',
    dir: join(HYDROGEN, 'ColomboAcousticDrumkit'),
    files: {
      kick: 'bassdrum-4mics-br-stereo-normal3.flac',
      snare: 'snare-opaque-normal-mic-normal_shot2.flac',
      stick: 'stick-rim-9.flac',
      hat: 'hihat-closed-4.flac',
      open: 'hihat-open-4.flac',
      htom: 'tom-hi-1.flac',
      mtom: 'tom-mid-1.flac',
      ftom: 'tom-low-1.flac',
      crash: 'crash20i__crash.flac',
    },
  },
];

/** General MIDI drum notes of the soundfont kit. */
const GM_NOTES: Record<KitVoice, number> = { kick: 36, snare: 38, stick: 37, hat: 42, open: 46, htom: 50, mtom: 47, ftom: 43, crash: 49 };

export const KIT_NAMES = [...FILE_KITS.map((k) => k.name), 'FluidR3 GM (fluid-soundfont-gm, fluidsynth)'];

const VOICES = Object.keys(GM_NOTES) as KitVoice[];

/** Below this share of its peak a one-shot has not started yet (−60 dB). */
const START_SHARE = 0.001;

function run(cmd: string, args: string[]): void {
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr || r.error}`);
}

/** The one-shot from its first sound on, and at most `maxSec` long. */
function fromFirstSound(x: Float32Array, rate: number, maxSec = 2): Float32Array {
  let peak = 0;
  for (const v of x) peak = Math.max(peak, Math.abs(v));
  let at = 0;
  while (at < x.length && Math.abs(x[at]) < START_SHARE * peak) at++;
  return x.slice(at, Math.min(x.length, at + Math.round(maxSec * rate)));
}

function convert(src: string, out: string, rate: number): Float32Array {
  if (!existsSync(out)) run('sox', [src, '-b', '32', '-e', 'floating-point', '-c', '1', out, 'rate', '-v', String(rate)]);
  return readWavMono(out).mono;
}

/** A format 0 file with one drum note at tick 0 held for half a second at 120 BPM. */
function oneNoteMidi(note: number): Uint8Array {
  const track = [0x00, 0x99, note, 110, 0x83, 0x60, 0x89, note, 0, 0x00, 0xff, 0x2f, 0x00];
  const head = [0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0];
  const len = track.length;
  return Uint8Array.from([...head, 0x4d, 0x54, 0x72, 0x6b, 0, 0, (len >> 8) & 0xff, len & 0xff, ...track]);
}

function renderSoundfont(note: number, dir: string, rate: number): Float32Array {
  const out = join(dir, `gm-${note}-${rate}.wav`);
  if (!existsSync(out)) {
    const mid = join(dir, `gm-${note}.mid`);
    writeFileSync(mid, oneNoteMidi(note));
    // No reverb or chorus of the synthesiser's own: the bench adds its reverb where it wants one.
    run('fluidsynth', ['-ni', '-R', '0', '-C', '0', '-g', '0.6', '-r', String(rate), '-F', out, '-T', 'wav', '-O', 'float', SOUNDFONT, mid]);
  }
  return readWavMono(out).mono;
}

/** Every kit at one rate, its files prepared under `cacheDir` once. */
export function loadKits(rate: number, cacheDir: string): Kit[] {
  mkdirSync(cacheDir, { recursive: true });
  const kits: Kit[] = FILE_KITS.map((k, i) => {
    const shots = {} as Record<KitVoice, Float32Array>;
    for (const v of VOICES) shots[v] = fromFirstSound(convert(join(k.dir, k.files[v]), join(cacheDir, `k${i}-${v}-${rate}.wav`), rate), rate);
    return { name: k.name, shots };
  });
  const gm = {} as Record<KitVoice, Float32Array>;
  for (const v of VOICES) gm[v] = fromFirstSound(renderSoundfont(GM_NOTES[v], cacheDir, rate), rate);
  kits.push({ name: KIT_NAMES[KIT_NAMES.length - 1], shots: gm });
  return kits;
}
