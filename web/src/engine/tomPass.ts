import { biquadFilter, blockLength, blockRms } from './frontEnd';
import { TOM_BAND_HIGH_PASS_HZ, TOM_BAND_LOW_PASS_HZ, type TomBand } from './ringEnvelopes';
import { DETECTION, round } from './voices';
import type { Onset, VoiceId } from './types';
import { attackPeak, blockOf, preLevel, ringWindow } from './ringMeasures';
import { ringPitchOf, type RingPitch } from './ringPitch';

export type TomVoice = 'htom' | 'mtom' | 'ftom';

interface TomEntry {
  hit: Onset;
  sustain: number;
  hz: number;
  clarity: number;
}

/**
 * Groups toms by pitch: sorted ascending, a pitch more than the cluster ratio
 * above the previous member starts a new cluster, so a slow climb of small
 * steps stays one drum.
 */
export function clusterByPitch<T>(items: readonly T[], hzOf: (item: T) => number): T[][] {
  const sorted = [...items].sort((a, b) => hzOf(a) - hzOf(b));
  const clusters: T[][] = [];
  for (const item of sorted) {
    const current = clusters[clusters.length - 1];
    if (current && hzOf(item) / hzOf(current[current.length - 1]) <= DETECTION.TOM_CLUSTER_RATIO) current.push(item);
    else clusters.push([item]);
  }
  return clusters;
}

function nameByPitch(hz: number): TomVoice {
  if (hz < 95) return 'ftom';
  if (hz < 140) return 'mtom';
  return 'htom';
}

/**
 * Tom voice of each cluster (clusters ordered low to high). Three or more
 * clusters spread floor..high by rank; one or two are named by their pitch,
 * and two that land on the same name are pushed apart.
 */
export function nameTomClusters(clusters: readonly (readonly number[])[]): TomVoice[] {
  if (clusters.length >= 3) {
    return clusters.map((_, k) => (k === 0 ? 'ftom' : k === clusters.length - 1 ? 'htom' : 'mtom'));
  }
  const names = clusters.map((c) => {
    const sorted = [...c].sort((a, b) => a - b);
    return nameByPitch(sorted[Math.floor(0.5 * (sorted.length - 1))]);
  });
  if (names.length === 2 && names[0] === names[1]) {
    return names[0] === 'ftom' ? ['ftom', 'mtom'] : ['mtom', 'htom'];
  }
  return names;
}

function relabelToTom(hit: Onset, tom: TomVoice): void {
  const vels = hit.vels as Partial<Record<VoiceId, number>>;
  const vel = hit.voices.includes('low') ? (vels.low ?? vels.mid) : (vels.mid ?? vels.low);
  hit.voices = hit.voices.filter((v) => v !== 'low' && v !== 'mid');
  hit.voices.push(tom);
  if (hit.band === 'low' || hit.band === 'mid') hit.band = tom;
  delete vels.low;
  delete vels.mid;
  if (vel !== undefined) vels[tom] = vel;
}

/** The tom body band of a mono signal and its block envelope. */
export function tomBand(mono: Float32Array, sampleRate: number): TomBand {
  const low = biquadFilter(mono, 'lp', TOM_BAND_LOW_PASS_HZ, sampleRate);
  const signal = biquadFilter(low, 'hp', TOM_BAND_HIGH_PASS_HZ, sampleRate);
  return {
    length: signal.length,
    samples: (from, to) => signal.slice(from, to),
    env: blockRms(signal, blockLength(sampleRate)),
    pitches: new Map(),
  };
}

/**
 * Finds toms among the kick and snare hits: a body (60..400 Hz) that keeps
 * ringing at a clear pitch in the tom range. Changes the hits in place. The
 * band may be handed in instead of the mono signal when it was taken already
 * (the full-kit passes take it together with their own envelopes).
 */
export function tomPass(hits: Onset[], source: Float32Array | TomBand, sampleRate: number, tomGain: number): void {
  const candidates = hits
    .filter((h) => h.voices.includes('low') || h.voices.includes('mid'))
    .sort((a, b) => a.time - b.time);
  if (candidates.length < 2) return;

  const g = tomGain;
  const blockLen = blockLength(sampleRate);
  const band = source instanceof Float32Array ? tomBand(source, sampleRate) : source;
  const env = band.env;
  const blocks = env.length;

  const measured: { hit: Onset; sustain: number; block: number }[] = [];
  for (let c = 0; c < candidates.length; c++) {
    const hit = candidates[c];
    const i = blockOf(hit.time, sampleRate);
    const pre = preLevel(env, i, 5);
    const attack = attackPeak(env, i) - pre.now;
    if (!(attack > 0)) continue;
    const next = candidates[c + 1];
    const end = next ? blockOf(next.time - 0.015, sampleRate) : blocks;
    const w = ringWindow(env, i + 12, Math.min(end, i + 40));
    if (!w || w.mean === 0) continue;
    measured.push({ hit, sustain: Math.max(0, w.mean - pre.inWindow) / attack, block: i });
  }
  if (measured.length < 2) return;

  const sustains = measured.map((m) => m.sustain).sort((a, b) => a - b);
  const q = sustains[Math.floor(0.25 * (sustains.length - 1))];
  const threshold =
    Math.min(DETECTION.TOM_MAX_THRESHOLD, Math.max(DETECTION.TOM_MIN_SUSTAIN, DETECTION.TOM_VS_LOOP * q)) / g;

  const toms: TomEntry[] = [];
  for (const m of measured) {
    const own = m.hit.voices.includes('low')
      ? threshold
      : Math.max(threshold, DETECTION.TOM_MIN_SUSTAIN_FROM_SNARE / g);
    // A hit below its threshold cannot be a tom whatever its pitch, so the
    // costly pitch measure is left out for it.
    if (m.sustain < own) continue;
    const at40 = pitchAt(band, sampleRate, m.block * blockLen + round(0.04 * sampleRate));
    const at120 = pitchAt(band, sampleRate, m.block * blockLen + round(0.12 * sampleRate));
    const pitch = at120.clarity > at40.clarity ? at120 : at40;
    const entry: TomEntry = { hit: m.hit, sustain: m.sustain, hz: pitch.hz, clarity: pitch.clarity };
    if (isTom(entry, own, g)) toms.push(entry);
  }
  if (toms.length === 0) return;

  const clusters = clusterByPitch(toms, (t) => t.hz);
  const names = nameTomClusters(clusters.map((c) => c.map((t) => t.hz)));
  clusters.forEach((members, k) => {
    for (const t of members) relabelToTom(t.hit, names[k]);
  });
}

function pitchAt(band: TomBand, sampleRate: number, start: number): RingPitch {
  let pitch = band.pitches.get(start);
  if (!pitch) band.pitches.set(start, (pitch = ringPitchOf(band.samples, band.length, sampleRate, start)));
  return pitch;
}

function isTom(e: TomEntry, threshold: number, g: number): boolean {
  if (e.hz < DETECTION.TOM_MIN_HZ || e.hz > DETECTION.TOM_MAX_HZ) return false;
  if (e.sustain > DETECTION.TOM_LONG_RING && e.clarity < DETECTION.TOM_LONG_RING_MIN_CLARITY / g) return false;
  if (e.sustain >= threshold && e.clarity >= DETECTION.TOM_MIN_CLARITY / g) return true;
  return e.sustain >= DETECTION.TOM_STRONG_RATIO * threshold && e.clarity >= DETECTION.TOM_STRONG_MIN_CLARITY / g;
}
