// Runs the engine's long jobs in a module worker so that pointer input and the meters keep
// answering. Each lane holds one job at a time: a newer job terminates the worker that runs
// an older one (the older promise rejects as abandoned), and a fresh worker takes the new one.
// Where no worker can start, the jobs run on the page between turns of the event loop.
import type { AnalysisResult, AudioBufferLike, DetectorOptions } from '../engine/types';
import type { SongMap } from '../engine/songMap';
import { asciiBase64Text, type Base64Text } from '../shell/sourceUpload';
import { runJob, shapeInSteps, shapeTransfer, type EngineJob, type EngineReply, type EngineRequest, type EngineResults } from './engineJobs';

/** The part of a Worker the lanes use, so tests can hand in their own. */
export interface WorkerLike {
  postMessage(message: EngineRequest, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((e: MessageEvent<EngineReply>) => void) | null;
  onerror: ((e: Event) => void) | null;
  onmessageerror: ((e: MessageEvent) => void) | null;
}

export type WorkerFactory = () => WorkerLike;

export class AbandonedError extends Error {
  constructor() {
    super('a newer request took over');
    this.name = 'AbandonedError';
  }
}

export const isAbandoned = (e: unknown): boolean => e instanceof AbandonedError;

const bufferKeys = new WeakMap<AudioBufferLike, number>();
let lastBufferKey = 0;
function keyOf(buffer: AudioBufferLike): number {
  let key = bufferKeys.get(buffer);
  if (key === undefined) {
    key = ++lastBufferKey;
    bufferKeys.set(buffer, key);
  }
  return key;
}

interface Pending {
  id: number;
  buffer: AudioBufferLike;
  job: EngineJob;
  resolve(result: unknown): void;
  reject(error: unknown): void;
}

const nextTurn = () => new Promise<void>((r) => setTimeout(r, 0));

export class EngineLane {
  private worker: WorkerLike | null = null;
  /** The buffer whose samples the current worker holds. */
  private workerKey: number | null = null;
  private pending: Pending | null = null;
  private lastId = 0;
  private broken: boolean;

  /**
   * `oneJobEach`: the worker goes once it has answered. It holds the samples it was sent, and
   * what it worked out from them, until it goes: for a job that is not asked again of the
   * same samples, keeping them would keep a song that is no longer shown.
   */
  constructor(
    private readonly factory: WorkerFactory | null,
    private readonly oneJobEach = false,
  ) {
    this.broken = factory === null;
  }

  /** True while jobs go to a worker; false once none could start. */
  get usesWorker(): boolean {
    return !this.broken;
  }

  run<K extends EngineJob['kind']>(buffer: AudioBufferLike, job: Extract<EngineJob, { kind: K }>): Promise<EngineResults[K]> {
    this.abandon();
    const id = ++this.lastId;
    if (this.broken) return this.direct(id, buffer, job) as Promise<EngineResults[K]>;
    return new Promise<EngineResults[K]>((resolve, reject) => {
      this.pending = { id, buffer, job, resolve: resolve as (r: unknown) => void, reject };
      void this.send(this.pending);
    });
  }

  /** Stops whatever runs and lets the worker go; a later job starts a new one. */
  dispose(): void {
    this.abandon();
    this.stopWorker();
  }

  /** Lets an idle worker go with the samples it holds; a job still running keeps it. */
  release(): void {
    if (!this.pending) this.stopWorker();
  }

  private async send(p: Pending): Promise<void> {
    try {
      const bufferKey = keyOf(p.buffer);
      const request: EngineRequest = { id: p.id, bufferKey, job: p.job };
      let transfer: Transferable[] = [];
      if (!this.worker || this.workerKey !== bufferKey) {
        request.buffer = await shapeInSteps(p.buffer, nextTurn);
        // A newer job took over while the samples were copied.
        if (this.pending !== p) return;
        transfer = shapeTransfer(request.buffer);
      }
      const worker = this.startWorker();
      this.workerKey = bufferKey;
      worker.postMessage(request, transfer);
    } catch (e) {
      if (this.pending === p) this.fail(e);
    }
  }

  private startWorker(): WorkerLike {
    if (this.worker) return this.worker;
    const worker = this.factory!();
    worker.onmessage = (e) => this.answer(e.data);
    worker.onerror = (e) => {
      // An error event means the worker itself failed (it could not load, say): the
      // jobs run on the page from now on.
      e.preventDefault?.();
      this.fail(e);
    };
    worker.onmessageerror = (e) => this.fail(e);
    this.worker = worker;
    this.workerKey = null;
    return worker;
  }

  private answer(reply: EngineReply): void {
    const p = this.pending;
    if (!p || !reply || reply.id !== p.id) return;
    this.pending = null;
    if (this.oneJobEach) this.stopWorker();
    if (reply.ok) p.resolve(reply.result);
    else p.reject(new Error(reply.error));
  }

  private fail(cause: unknown): void {
    console.error('the analysis worker failed; analysing on the page instead:', cause);
    this.broken = true;
    this.stopWorker();
    const p = this.pending;
    this.pending = null;
    if (p) this.direct(p.id, p.buffer, p.job).then(p.resolve, p.reject);
  }

  private abandon(): void {
    const p = this.pending;
    if (!p) return;
    this.pending = null;
    // The worker is busy with the older job: only a new one can start the newer job now.
    this.stopWorker();
    p.reject(new AbandonedError());
  }

  private stopWorker(): void {
    this.worker?.terminate();
    this.worker = null;
    this.workerKey = null;
  }

  private async direct(id: number, buffer: AudioBufferLike, job: EngineJob): Promise<unknown> {
    // One turn first, so the page draws before the work and a newer job can take over.
    await nextTurn();
    if (id !== this.lastId) throw new AbandonedError();
    return runJob(buffer, job);
  }
}

export interface EngineRunner {
  /** False where no worker exists at all: the caller then runs the engine itself, as before. */
  readonly hasWorker: boolean;
  /** The analysis goes to a worker; false once none could start. */
  readonly analysesInWorker: boolean;
  analyze(buffer: AudioBufferLike, bpm: number, gridDiv: number, options: DetectorOptions): Promise<AnalysisResult>;
  estimateTempo(buffer: AudioBufferLike): Promise<number | undefined>;
  analyzeSong(buffer: AudioBufferLike, bpm: number): Promise<SongMap>;
  /** The buffer as a 16-bit WAV file in base64, for the host project. */
  wavBase64(buffer: AudioBufferLike): Promise<Base64Text>;
  /** A load has ended: the samples its tempo and song map were worked out from are let go. */
  releaseLoad(): void;
  /** No buffer is shown: the samples of the last one analysed are let go. */
  releaseAnalysis(): void;
  dispose(): void;
}

/** A module worker for the page's build and the dev server alike; none where workers do not exist. */
export const pageWorkerFactory: WorkerFactory | null =
  typeof Worker === 'undefined'
    ? null
    : () => new Worker(new URL('./analysis.worker.ts', import.meta.url), { type: 'module' }) as unknown as WorkerLike;

/**
 * Three lanes: loading (tempo and song map), the analysis of the shown buffer, so that a
 * setting changed while a song is mapped does not stop the map, and the source's WAV for the
 * host project, which neither may stop.
 */
export function createEngineRunner(factory: WorkerFactory | null = pageWorkerFactory): EngineRunner {
  const load = new EngineLane(factory);
  const analysis = new EngineLane(factory);
  // Each source goes to the project once.
  const upload = new EngineLane(factory, true);
  return {
    hasWorker: factory !== null,
    get analysesInWorker() {
      return analysis.usesWorker;
    },
    analyze: (buffer, bpm, gridDiv, options) => analysis.run(buffer, { kind: 'analyze', bpm, gridDiv, options }),
    estimateTempo: (buffer) => load.run(buffer, { kind: 'tempo' }),
    analyzeSong: (buffer, bpm) => load.run(buffer, { kind: 'song', bpm }),
    wavBase64: async (buffer) => asciiBase64Text(await upload.run(buffer, { kind: 'wav' })),
    releaseLoad: () => load.release(),
    releaseAnalysis: () => analysis.release(),
    dispose() {
      load.dispose();
      analysis.dispose();
      upload.dispose();
    },
  };
}
