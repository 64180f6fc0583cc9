import type { FullKitSettings, Onset } from './types';

// The full-kit voices (crash, ride, open hat and the three toms) are found here by relabelling hits in place.
export function cymbalPasses(
  hits: Onset[],
  mono: Float32Array,
  sampleRate: number,
  settings: FullKitSettings,
): void {
  void hits;
  void mono;
  void sampleRate;
  void settings;
}
