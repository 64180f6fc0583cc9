import { DETECTION } from './voices';
import type { Onset, VoiceId } from './types';
import { attackPeak, blockOf, lowerMedian, preLevel, ringWindow } from './ringMeasures';

/** Moves a hit from the closed hat (or from nothing) to a ringing voice. */
export function relabelFromHat(hit: Onset, voice: VoiceId): void {
  const at = hit.voices.indexOf('high');
  if (at >= 0) hit.voices[at] = voice;
  else if (!hit.voices.includes(voice)) hit.voices.push(voice);
  if (hit.band === 'high') hit.band = voice;
  const vels = hit.vels as Partial<Record<VoiceId, number>>;
  if (vels.high !== undefined) {
    vels[voice] = vels.high;
    delete vels.high;
  }
}

function byTime(hits: Onset[]): Onset[] {
  return [...hits].sort((a, b) => a.time - b.time);
}

/** Hits whose high band holds a long, steady ring: crash candidates. */
export function findCrashCandidates(
  hits: Onset[],
  sampleRate: number,
  h3: Float32Array,
  h3s: Float32Array,
  cymbalGain: number,
): Onset[] {
  const c = cymbalGain;
  let loudest = 0;
  for (const h of hits) loudest = Math.max(loudest, attackPeak(h3, blockOf(h.time, sampleRate)));
  const found: Onset[] = [];
  let lastBlock: number | null = null;
  for (const hit of byTime(hits)) {
    const i = blockOf(hit.time, sampleRate);
    if (lastBlock !== null && i - lastBlock < 30) continue;
    const early = ringWindow(h3s, i + 12, i + 44);
    const middle = ringWindow(h3s, i + 50, i + 120);
    if (!early || !middle) continue;
    const late = ringWindow(h3s, i + 120, i + 200);
    const e = early.floor;
    const m = middle.floor;
    const holds = late
      ? late.floor >= (DETECTION.CRASH_TAIL_HOLD / c) * e && late.floor <= DETECTION.CRASH_MAX_RISE * m
      : m >= (DETECTION.CRASH_HOLD_NO_TAIL / c) * e;
    // Every ratio test passes on silence (0 >= 0), so a crash must ring at all.
    if (
      m > 0 &&
      holds &&
      m >= (DETECTION.CRASH_MIN_VS_LOUDEST / c) * loudest &&
      m >= DETECTION.CRASH_STEP_UP * preLevel(h3s, i, 7).inWindow &&
      m >= (DETECTION.CRASH_HOLD / c) * e &&
      m <= DETECTION.CRASH_MAX_RISE * e
    ) {
      found.push(hit);
      lastBlock = i;
    }
  }
  return found;
}

/** Many crash candidates close together are one cymbal ridden, not crashes. */
export function isRiddenCrash(candidateTimes: readonly number[]): boolean {
  const n = candidateTimes.length;
  if (n < DETECTION.CRASH_RIDE_COUNT) return false;
  return (candidateTimes[n - 1] - candidateTimes[0]) / (n - 1) < DETECTION.CRASH_RIDE_SPACING_SEC;
}

/** Hat hits that keep ringing between strokes, played at a ride's pace. */
export function findRideHits(
  hits: Onset[],
  sampleRate: number,
  h3: Float32Array,
  h3s: Float32Array,
  crashTimes: readonly number[],
  rideGain: number,
): Onset[] {
  const hats = byTime(hits.filter((h) => h.voices.includes('high')));
  const ratios: { hit: Onset; ratio: number }[] = [];
  for (let k = 0; k + 1 < hats.length; k++) {
    const hit = hats[k];
    // A crash's own tail would read as a ride ring.
    if (crashTimes.some((t) => hit.time > t && hit.time - t < 1.5)) continue;
    const i = blockOf(hit.time, sampleRate);
    const a = i + 8;
    const b = blockOf(hats[k + 1].time, sampleRate) - 3;
    if (b - a < 4) continue;
    const hi = Math.min(h3s.length, b);
    if (hi <= a) continue;
    const peak = attackPeak(h3, i);
    if (!(peak > 0)) continue;
    let floor = Infinity;
    for (let j = a; j < hi; j++) if (h3s[j] < floor) floor = h3s[j];
    ratios.push({ hit, ratio: floor / peak });
  }
  const minFloor = DETECTION.RIDE_MIN_FLOOR / rideGain;
  if (ratios.length < DETECTION.RIDE_MIN_COUNT) return [];
  if (lowerMedian(ratios.map((r) => r.ratio)) < minFloor) return [];
  const rides = ratios.filter((r) => r.ratio >= minFloor).map((r) => r.hit);
  if (rides.length < DETECTION.RIDE_MIN_COUNT) return [];
  const spacings = rides
    .slice(1)
    .map((h, k) => h.time - rides[k].time)
    .sort((x, y) => x - y);
  const spacing = spacings[Math.floor(spacings.length / 2)];
  return spacing <= DETECTION.RIDE_MAX_SPACING_SEC * rideGain ? rides : [];
}

/** Hat hits that ring clearly longer than the loop's other hats. */
export function findOpenHats(hits: Onset[], sampleRate: number, h7: Float32Array, cymbalGain: number): Onset[] {
  const hats = byTime(hits.filter((h) => h.voices.includes('high')));
  if (hats.length < 2) return [];
  const measures = hats.map((hit, k) => {
    const i = blockOf(hit.time, sampleRate);
    const pre = preLevel(h7, i, 7);
    const attack = attackPeak(h7, i) - pre.now;
    let sustain = 0;
    if (attack > 0 && attack > 0.5 * pre.now) {
      const next = hats[k + 1];
      const end = next ? blockOf(next.time - 0.015, sampleRate) : h7.length;
      const w = ringWindow(h7, i + 12, Math.min(end, i + 44));
      sustain = w ? Math.max(0, w.mean - pre.inWindow) / attack : 0;
    }
    return { hit, attack, sustain };
  });
  const medianSustain = lowerMedian(measures.map((m) => m.sustain));
  const medianAttack = lowerMedian(measures.filter((m) => m.attack > 0).map((m) => m.attack));
  const open = measures.filter((m) => {
    const base = m.hit.voices.includes('mid')
      ? DETECTION.OPEN_MIN_SUSTAIN_WITH_SNARE
      : DETECTION.OPEN_MIN_SUSTAIN;
    return (
      m.attack >= DETECTION.OPEN_MIN_LEVEL * medianAttack &&
      m.sustain >= Math.max(base, DETECTION.OPEN_VS_LOOP * medianSustain) / cymbalGain
    );
  });
  // When most hats ring, the loop is played on a loose hat: keep them closed.
  const share = Math.min(1, DETECTION.OPEN_MAX_SHARE * Math.max(1, cymbalGain));
  return open.length <= share * hats.length ? open.map((m) => m.hit) : [];
}
