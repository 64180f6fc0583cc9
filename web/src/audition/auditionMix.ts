// What a start plays: the loop stretched to the rate and the groove rendered through the kit,
// the click over them, and for the native preview the one buffer they mix down to, with its
// WAV text. A start whose inputs match one made ahead sends that one as it is.
import type { AudioBufferLike } from '../engine/types';
import type { PadLevels } from '../kit/padLevels';
import type { KitBuffers } from '../kit/resolveKit';
import type { MixLevels } from '../shell/settings';
import { makeClickTrack } from './clickTrack';
import { mixDown, type AuditionMode } from './mixDown';
import { renderMidi } from './renderMidi';

export type FinalAnalysis = { onsets: Parameters<typeof renderMidi>[0]['onsets']; gridPhase?: number };

/** Everything that decides what a start sends; a start whose inputs differ in any of these makes its own. */
export interface MixKey {
  current: AudioBufferLike;
  rate: number;
  mode: AuditionMode;
  final: FinalAnalysis | null;
  kitKey: unknown;
  padLevels: PadLevels;
  click: boolean;
  tempo: number;
  levels: MixLevels;
}

export function sameKey(a: MixKey, b: MixKey): boolean {
  return (
    a.current === b.current &&
    a.rate === b.rate &&
    a.mode === b.mode &&
    a.final === b.final &&
    a.kitKey === b.kitKey &&
    a.padLevels === b.padLevels &&
    a.click === b.click &&
    a.tempo === b.tempo &&
    a.levels.loop === b.levels.loop &&
    a.levels.midi === b.levels.midi &&
    a.levels.master === b.levels.master
  );
}

/** The layers a native start sent, which live changes rewrite and mix down again. */
export interface MixRecord {
  mode: AuditionMode;
  buffers: AudioBufferLike[];
  click: AudioBufferLike | null;
}

/** A start's layers, and with the native preview the one mixed buffer and its WAV bytes. */
export interface MadeMix extends MixRecord {
  key: MixKey;
  /** The stretched loop the MIDI layer was rendered against, for re-renders while it plays. */
  template: { buffer: AudioBufferLike; rate: number } | null;
  mixed: { buffer: AudioBufferLike; base64: string } | null;
}

export interface MixDeps {
  stretchAt(buffer: AudioBufferLike, rate: number): Promise<AudioBufferLike>;
  resolveKit(): Promise<KitBuffers>;
  encode(buffer: AudioBufferLike): string;
}

const finite = (x: number, fallback: number) => (Number.isFinite(x) ? x : fallback);

/**
 * The layers a start plays, and with `withMix` the mix-down and its WAV bytes; null when
 * there are no layers or once `alive` says the start it was for is over.
 */
export async function makeMix(deps: MixDeps, key: MixKey, withMix: boolean, alive: () => boolean): Promise<MadeMix | null> {
  const { current, rate, mode, final } = key;
  const buffers: AudioBufferLike[] = [];
  let template: MadeMix['template'] = null;
  const stretched = await deps.stretchAt(current, rate);
  if (!alive()) return null;
  if (mode !== 'groove') buffers.push(stretched);
  if (mode !== 'loop' && final) {
    const kit = await deps.resolveKit();
    if (!alive()) return null;
    buffers.push(renderMidi(final, stretched, kit, key.padLevels, 1 / rate));
    template = { buffer: stretched, rate };
  }
  if (buffers.length === 0) return null;
  return finishMix(deps, buffers, template, key, withMix);
}

/** The click and the mix-down over layers already made. */
export function finishMix(deps: Pick<MixDeps, 'encode'>, buffers: AudioBufferLike[], template: MadeMix['template'], key: MixKey, withMix: boolean): MadeMix {
  const first = buffers[0];
  const beat = 60 / key.tempo / key.rate;
  const phase = finite(key.final?.gridPhase ?? 0, 0);
  const click = key.click ? makeClickTrack(first.sampleRate, first.duration, beat, phase / key.rate) : null;
  let mixed: MadeMix['mixed'] = null;
  if (withMix) {
    const buffer = mixDown(buffers, key.mode, click, key.levels);
    mixed = { buffer, base64: deps.encode(buffer) };
  }
  return { key, mode: key.mode, buffers, click, template, mixed };
}

/** The recorded layers mixed down again at the levels of this moment, as the native loop takes them. */
export function remix(record: MixRecord, levels: MixLevels): AudioBufferLike {
  return mixDown(record.buffers, record.mode, record.click, levels);
}
