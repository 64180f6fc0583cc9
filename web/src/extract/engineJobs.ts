// The engine's long jobs as messages: what the page asks of the analysis worker and what it
// answers. The same function runs the jobs inside the worker and, where no worker can start,
// on the page itself, so both give the same results.
import { detectionInput, type DetectionInput } from '../engine/detectOnsets';
import { DISPLAY_BUCKETS, fitGrid, fitGridIn } from '../engine/grid';
import { analyzeSong, type SongMap } from '../engine/songMap';
import { estimateTempo, estimateTempoIn } from '../engine/tempo';
import type { AnalysisResult, AudioBufferLike, DetectorOptions } from '../engine/types';
import { base64Ascii } from '../formats/base64';
import { writeWav } from '../formats/wav';

export type EngineJob =
  | { kind: 'analyze'; bpm: number; gridDiv: number; options: DetectorOptions }
  | { kind: 'tempo' }
  | { kind: 'song'; bpm: number }
  | { kind: 'wav' };

export interface EngineResults {
  analyze: AnalysisResult;
  tempo: number | undefined;
  song: SongMap;
  /** The buffer as a 16-bit WAV file in base64, as ASCII codes. */
  wav: Uint8Array;
}

/**
 * A buffer's samples as they cross to the worker; sent once per buffer and worker. Each
 * channel comes in pieces of at most `COPY_STEP_SAMPLES`: the worker, not the page, makes
 * the song-sized arrays.
 */
export interface BufferShape {
  sampleRate: number;
  length: number;
  duration: number;
  channels: Float32Array[][];
}

export interface EngineRequest {
  id: number;
  /** Names the buffer the job reads; the samples come with the first job on it. */
  bufferKey: number;
  buffer?: BufferShape;
  job: EngineJob;
}

export type EngineReply = { id: number; ok: true; result: unknown } | { id: number; ok: false; error: string };

/**
 * Runs a job on a buffer. `detection`, when given, hands out the buffer's detection input,
 * kept from job to job: the tempo, the analysis at each setting and the song map then share
 * one walk over the samples and one band analysis per hit, with the very same results.
 */
export function runJob<K extends EngineJob['kind']>(
  buffer: AudioBufferLike,
  job: Extract<EngineJob, { kind: K }>,
  detection?: () => DetectionInput,
): EngineResults[K];
export function runJob(buffer: AudioBufferLike, job: EngineJob, detection?: () => DetectionInput): EngineResults[EngineJob['kind']] {
  switch (job.kind) {
    case 'analyze':
      return detection ? fitGridIn(detection(), job.bpm, job.gridDiv, job.options) : fitGrid(buffer, job.bpm, job.gridDiv, job.options);
    case 'tempo':
      return detection ? estimateTempoIn(detection()) : estimateTempo(buffer);
    case 'song':
      return analyzeSong(buffer, job.bpm, detection?.());
    case 'wav':
      return base64Ascii(writeWav(buffer));
  }
}

/**
 * Samples copied in one turn of the event loop: a few milliseconds' work even where fresh
 * memory is slow to come by.
 */
export const COPY_STEP_SAMPLES = 1 << 17;

/**
 * The samples of a buffer, copied so that the page keeps its own. A song's minutes of audio
 * are copied a piece at a time with `between` in between, so no single task holds the page.
 */
export async function shapeInSteps(buffer: AudioBufferLike, between: () => Promise<void>): Promise<BufferShape> {
  const channels: Float32Array[][] = [];
  const length = buffer.length;
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const from = buffer.getChannelData(c);
    const pieces: Float32Array[] = [];
    for (let at = 0; at < length; at += COPY_STEP_SAMPLES) {
      if (at > 0 || c > 0) await between();
      pieces.push(from.slice(at, Math.min(length, at + COPY_STEP_SAMPLES)));
    }
    channels.push(pieces);
  }
  return { sampleRate: buffer.sampleRate, length, duration: buffer.duration, channels };
}

/** Every piece of a shape, to hand over without a copy. */
export function shapeTransfer(shape: BufferShape): Transferable[] {
  return shape.channels.flatMap((pieces) => pieces.map((p) => p.buffer));
}

/** A buffer over received samples that reads as the page's buffer did. */
export function bufferFromShape(shape: BufferShape): AudioBufferLike {
  const channels = shape.channels.map((pieces) => {
    const whole = new Float32Array(shape.length);
    let at = 0;
    for (const p of pieces) {
      whole.set(p.subarray(0, Math.max(0, shape.length - at)), at);
      at += p.length;
    }
    return whole;
  });
  return {
    sampleRate: shape.sampleRate,
    length: shape.length,
    duration: shape.duration,
    numberOfChannels: channels.length,
    getChannelData(channel: number): Float32Array {
      const d = channels[channel];
      if (!d) throw new RangeError(`channel ${channel} out of range`);
      return d;
    },
  };
}

/** What a reply hands over without a copy: the encoded WAV text. */
export function replyTransfer(reply: EngineReply): Transferable[] {
  return reply.ok && reply.result instanceof Uint8Array ? [reply.result.buffer] : [];
}

/**
 * The worker's side: keeps the newest buffer it was sent, with its detection input once a
 * job has asked for it, and answers each request. The worker's copy of the samples never
 * changes, so the input stays good for as long as the buffer is held. A job that throws
 * answers with its error, as a failed call would; nothing escapes.
 */
export function createJobHandler(): (request: EngineRequest) => EngineReply {
  let held: { key: number; buffer: AudioBufferLike; input: DetectionInput | null } | null = null;
  return (request) => {
    try {
      if (request.buffer) held = { key: request.bufferKey, buffer: bufferFromShape(request.buffer), input: null };
      const current = held;
      if (!current || current.key !== request.bufferKey) return { id: request.id, ok: false, error: 'no samples for this buffer' };
      const detection = () => (current.input ??= detectionInput(current.buffer, { displayBuckets: DISPLAY_BUCKETS }));
      return { id: request.id, ok: true, result: runJob(current.buffer, request.job, detection) };
    } catch (e) {
      return { id: request.id, ok: false, error: e instanceof Error ? e.message : String(e) };
    }
  };
}
