// What the audition needs of Web Audio. The browser's classes fit these shapes; the tests
// give stand-ins that record the graph and every start and stop.

export interface AudioParamLike {
  value: number;
  setValueAtTime(value: number, time: number): unknown;
  linearRampToValueAtTime(value: number, time: number): unknown;
  setTargetAtTime(value: number, time: number, timeConstant: number): unknown;
}

export interface AudioNodeLike {
  connect(destination: AudioNodeLike): unknown;
  disconnect(): void;
}

export interface GainNodeLike extends AudioNodeLike {
  readonly gain: AudioParamLike;
}

export interface AnalyserNodeLike extends AudioNodeLike {
  fftSize: number;
}

export interface BufferSourceLike extends AudioNodeLike {
  buffer: unknown;
  loop: boolean;
  start(when?: number, offset?: number): void;
  stop(when?: number): void;
}

export interface AudioContextLike {
  readonly currentTime: number;
  readonly sampleRate: number;
  readonly destination: AudioNodeLike;
  resume(): Promise<unknown>;
  close(): Promise<unknown>;
  createGain(): GainNodeLike;
  createAnalyser(): AnalyserNodeLike;
  createBufferSource(): BufferSourceLike;
}

/** The Console reads the meters from here. */
export interface MixGraph {
  context: AudioContextLike;
  loop: GainNodeLike;
  midi: GainNodeLike;
  master: GainNodeLike;
  analysers: { loop: AnalyserNodeLike; midi: AnalyserNodeLike; master: AnalyserNodeLike };
}

/** A MIDI layer that plays, with the gain it fades through when a new render replaces it. */
export interface LiveLayer {
  source: BufferSourceLike;
  gain: GainNodeLike;
}
