// Audio files made by sox and Debian's encoders for the browser decoding suites, and
// what each should decode to at 44.1 kHz.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

export interface DecodeCase {
  name: string;
  file: string;
  channels: number;
  seconds: number;
  /** Frames the decoded length may differ by (resampler edges, encoder delay and padding). */
  slack: number;
}

export const DECODE_CASES: DecodeCase[] = [
  { name: '16-bit WAV at 48 kHz, resampled to 44.1 kHz', file: 'stereo48.wav', channels: 2, seconds: 0.5, slack: 2 },
  { name: '16-bit WAV at 44.1 kHz', file: 'stereo44.wav', channels: 2, seconds: 0.5, slack: 0 },
  { name: '32-bit float WAV at 32 kHz', file: 'float32k.wav', channels: 1, seconds: 0.3, slack: 2 },
  { name: 'FLAC', file: 'mono44.flac', channels: 1, seconds: 0.25, slack: 0 },
  { name: 'MP3 (encoder delay and padding)', file: 'stereo44.mp3', channels: 2, seconds: 0.5, slack: 2 * 1152 },
  { name: 'Ogg Vorbis at 22.05 kHz', file: 'mono22.ogg', channels: 1, seconds: 0.4, slack: 1024 },
];

export function makeAudioFixtures(dir: string): void {
  const sox = (out: string, rate: number, channels: number, seconds: number, extra: string[]) =>
    execFileSync('sox', ['-n', '-r', String(rate), '-c', String(channels), ...extra, join(dir, out), 'synth', String(seconds), 'sine', '440', 'sine', '660', 'gain', '-6']);
  sox('stereo48.wav', 48000, 2, 0.5, ['-b', '16']);
  sox('stereo44.wav', 44100, 2, 0.5, ['-b', '16']);
  sox('float32k.wav', 32000, 1, 0.3, ['-b', '32', '-e', 'floating-point']);
  sox('mono44.wav', 44100, 1, 0.25, ['-b', '16']);
  execFileSync('flac', ['-s', '-f', '-o', join(dir, 'mono44.flac'), join(dir, 'mono44.wav')]);
  execFileSync('lame', ['-S', '-b', '128', join(dir, 'stereo44.wav'), join(dir, 'stereo44.mp3')]);
  sox('mono22.wav', 22050, 1, 0.4, ['-b', '16']);
  execFileSync('oggenc', ['-Q', '-o', join(dir, 'mono22.ogg'), join(dir, 'mono22.wav')]);
  execFileSync('sh', ['-c', `head -c 5000 /dev/urandom > "${join(dir, 'noise.bin')}"`]);
}

/** The module script that puts the engine's decoding, WAV and cut functions on the page. */
export const ENGINE_MODULE = `
  import * as decode from '/src/formats/decodeAudio.js';
  import * as wav from '/src/formats/wav.js';
  import * as cut from '/src/engine/loopCut.js';
  window.__engine = { ...decode, ...wav, ...cut };`;
