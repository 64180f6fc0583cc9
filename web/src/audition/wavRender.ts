// The WAV renders of the export choice: the loop, the groove through the kit, or both, at the
// loop's own tempo and length with the mix and pad levels of the moment.
import type { AudioBufferLike, Onset } from '../engine/types';
import type { PadLevels } from '../kit/padLevels';
import type { KitBuffers } from '../kit/resolveKit';
import type { MixLevels } from '../shell/settings';
import { limitPeak, toBuffer } from './buffers';
import { renderMidi } from './renderMidi';

export type WavRenderId = 'wav-loop' | 'wav-midi' | 'wav-both';

export const isWavRender = (id: string): id is WavRenderId => id === 'wav-loop' || id === 'wav-midi' || id === 'wav-both';

const LIMIT = 0.98;

/** The buffer itself at unity, else a copy with every channel scaled; no limiting. */
function scaled(buffer: AudioBufferLike, g: number): AudioBufferLike {
  if (Math.abs(g - 1) < 0.001) return buffer;
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c).map((v) => v * g));
  return toBuffer(channels, buffer.sampleRate);
}

export interface WavRenderInput {
  current: AudioBufferLike | null;
  /** The final analysis: edits, mutes and feel applied. */
  analysis: { onsets: readonly Pick<Onset, 'time' | 'velocity' | 'band' | 'voices' | 'vels'>[] } | null;
  /** The current kit, resolved. */
  kit: KitBuffers;
  padLevels: PadLevels;
  mix: MixLevels;
}

/** The audio of a WAV render (written as 16-bit PCM by the caller), or null when it cannot be made yet. */
export function renderWav(id: WavRenderId, input: WavRenderInput): AudioBufferLike | null {
  const { current, analysis, kit, padLevels, mix } = input;
  if (!current || current.length === 0) return null;
  if (id === 'wav-loop') return scaled(current, mix.loop * mix.master);
  if (!analysis) return null;
  const midi = renderMidi(analysis, current, kit, padLevels, 1);
  if (id === 'wav-midi') return scaled(midi, mix.midi * mix.master);
  const out = [0, 1].map((c) => {
    const loop = current.getChannelData(Math.min(c, current.numberOfChannels - 1));
    const layer = midi.getChannelData(c);
    const data = new Float32Array(current.length);
    for (let i = 0; i < data.length; i++) data[i] = (loop[i] * mix.loop + layer[i] * mix.midi) * mix.master;
    return data;
  });
  limitPeak(out, LIMIT);
  return toBuffer(out, current.sampleRate);
}
