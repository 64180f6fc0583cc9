import { describe, expect, test, vi } from 'vitest';
import { AbandonedError, EngineLane, createEngineRunner, type WorkerLike } from '../../src/extract/engineClient';
import { createJobHandler, runJob, type EngineReply, type EngineRequest } from '../../src/extract/engineJobs';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { FS, mix, rockBeat } from '../engine/synth';

const loop = (bars: number, seed = 0) => {
  const samples = mix(Math.round(bars * 2 * FS), rockBeat(bars, 0.25 + seed * 0.01));
  return makeAudioBuffer([samples, samples.map((x) => x * 0.5)], FS);
};

/**
 * A worker that runs the real job handler in this process, answering only when `flush` is
 * called, with every message passed through the structured clone a real worker applies.
 */
function fakeWorkers() {
  const made: (WorkerLike & { requests: EngineRequest[]; terminated: boolean; flush(): void })[] = [];
  const factory = () => {
    const handle = createJobHandler();
    const queue: EngineRequest[] = [];
    const w = {
      requests: [] as EngineRequest[],
      terminated: false,
      onmessage: null as WorkerLike['onmessage'],
      onerror: null as WorkerLike['onerror'],
      onmessageerror: null as WorkerLike['onmessageerror'],
      postMessage(message: EngineRequest, transfer: Transferable[]) {
        const copy = structuredClone(message, { transfer });
        w.requests.push(copy);
        queue.push(copy);
      },
      terminate() {
        w.terminated = true;
      },
      flush() {
        while (queue.length > 0 && !w.terminated) {
          const reply: EngineReply = structuredClone(handle(queue.shift()!));
          w.onmessage?.({ data: reply } as MessageEvent<EngineReply>);
        }
      },
    };
    made.push(w);
    return w;
  };
  return { factory, made };
}

describe('the analysis worker', () => {
  test('gives the same analysis, tempo and song map as the direct call', async () => {
    const { factory, made } = fakeWorkers();
    const runner = createEngineRunner(factory);
    const b = loop(26);
    const options = { kit: 'full', sensitivity: 0.7 };
    const cases = [
      [runner.analyze(b, 120, 4, options), runJob(b, { kind: 'analyze', bpm: 120, gridDiv: 4, options })],
      [runner.estimateTempo(b), runJob(b, { kind: 'tempo' })],
    ] as const;
    made.forEach((w) => w.flush());
    for (const [viaWorker, direct] of cases) expect(await viaWorker).toEqual(direct);
    const song = runner.analyzeSong(b, 120);
    made.forEach((w) => w.flush());
    expect(await song).toEqual(runJob(b, { kind: 'song', bpm: 120 }));
  }, 60_000);

  test('a newer request abandons the older: its worker is terminated and only the newer answers', async () => {
    const { factory, made } = fakeWorkers();
    const lane = new EngineLane(factory);
    const b = loop(2);
    const older = lane.run(b, { kind: 'analyze', bpm: 120, gridDiv: 4, options: { sensitivity: 0.1 } });
    const newer = lane.run(b, { kind: 'analyze', bpm: 120, gridDiv: 4, options: { sensitivity: 0.9 } });
    await expect(older).rejects.toBeInstanceOf(AbandonedError);
    expect(made).toHaveLength(2);
    expect(made[0].terminated).toBe(true);
    made[1].flush();
    expect(await newer).toEqual(runJob(b, { kind: 'analyze', bpm: 120, gridDiv: 4, options: { sensitivity: 0.9 } }));
  });

  test('an idle worker keeps its samples: a second job on the same buffer sends none, a new buffer sends its own', async () => {
    const { factory, made } = fakeWorkers();
    const lane = new EngineLane(factory);
    const a = loop(2);
    const b = loop(2, 3);
    for (const [buffer, sensitivity] of [[a, 0.5], [a, 0.8], [b, 0.8]] as const) {
      const p = lane.run(buffer, { kind: 'analyze', bpm: 120, gridDiv: 4, options: { sensitivity } });
      made[0].flush();
      await p;
    }
    expect(made).toHaveLength(1);
    expect(made[0].requests.map((r) => r.buffer !== undefined)).toEqual([true, false, true]);
    // The page keeps its own samples: the worker's are copies.
    expect(a.getChannelData(0).length).toBe(a.length);
  });

  test('an error the worker answers rejects the request with its message; samples it never got are such an error', async () => {
    const lane = new EngineLane(() => {
      const w: WorkerLike = {
        onmessage: null,
        onerror: null,
        onmessageerror: null,
        postMessage: (m) => queueMicrotask(() => w.onmessage?.({ data: { id: m.id, ok: false, error: 'bad grid' } } as MessageEvent<EngineReply>)),
        terminate: () => undefined,
      };
      return w;
    });
    await expect(lane.run(loop(1), { kind: 'tempo' })).rejects.toThrow('bad grid');
    expect(createJobHandler()({ id: 9, bufferKey: 99, job: { kind: 'tempo' } })).toEqual({ id: 9, ok: false, error: 'no samples for this buffer' });
  });

  test.each([
    ['a worker that cannot start', () => {
      throw new Error('no workers here');
    }],
    ['a worker that fails to load', () => {
      const w: WorkerLike = {
        onmessage: null,
        onerror: null,
        onmessageerror: null,
        postMessage: () => queueMicrotask(() => w.onerror?.(new Event('error'))),
        terminate: () => undefined,
      };
      return w;
    }],
  ])('%s: the job runs on the page and gives the same result', async (_name, factory) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const lane = new EngineLane(factory);
    const b = loop(2);
    const job = { kind: 'analyze', bpm: 120, gridDiv: 4, options: {} } as const;
    expect(await lane.run(b, job)).toEqual(runJob(b, job));
    expect(lane.usesWorker).toBe(false);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });

  test('without workers, a newer request still abandons an older one that has not started', async () => {
    const lane = new EngineLane(null);
    const b = loop(2);
    const older = lane.run(b, { kind: 'tempo' });
    const newer = lane.run(b, { kind: 'tempo' });
    await expect(older).rejects.toBeInstanceOf(AbandonedError);
    expect(await newer).toEqual(runJob(b, { kind: 'tempo' }));
  });
});
