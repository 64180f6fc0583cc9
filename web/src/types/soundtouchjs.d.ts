// The parts of the SoundTouch script port that the page's plain tempo stretch uses.
declare module 'soundtouchjs' {
  export class SoundTouch {
    tempo: number;
    rate: number;
    pitch: number;
  }

  /** Delivers interleaved stereo frames from `position` on; answers how many it wrote. */
  export interface SoundTouchSource {
    extract(target: Float32Array, numFrames: number, position: number): number;
  }

  export class SimpleFilter {
    constructor(sourceSound: SoundTouchSource, pipe: SoundTouch, callback?: () => void);
    /** Writes up to numFrames interleaved stereo frames; answers how many. */
    extract(target: Float32Array, numFrames: number): number;
  }
}
