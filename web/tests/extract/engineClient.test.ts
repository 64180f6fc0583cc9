import { describe, expect, test, vi } from 'vitest';
import { AbandonedError, EngineLane, createEngineRunner, type WorkerLike } from '../../src/extract/engineClient';
import { bufferFromShape, COPY_STEP_SAMPLES, createJobHandler, replyTransfer, runJob, shapeInSteps, shapeTransfer, type EngineJob, type EngineReply, type EngineRequest } from '../../src/extract/engineJobs';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { wavToBase64 } from '../../src/formats/wav';
import { FS, mix, rockBeat } from '../engine/synth';

const loop = (bars: number, seed = 0) => {
  const samples = mix(Math.round(bars * 2 * FS), rockBeat(bars, 0.25 + seed * 0.01));
  return makeAudioBuffer([samples, samples.map((x) => x * 0.5)], FS);
};

/**
 * Workers that run the real job handler in this process, with every message passed through
 * the structured clone a real worker applies. They answer a turn later, or, held, only when
 * `flush` is called.
 */
function fakeWorkers(held = false) {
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
        if (!held) setTimeout(() => w.flush(), 0);
      },
      terminate() {
        w.terminated = true;
      },
      flush() {
        while (queue.length > 0 && !w.terminated) {
          const answer = handle(queue.shift()!);
          const reply: EngineReply = structuredClone(answer, { transfer: replyTransfer(answer) });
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
    for (const [viaWorker, direct] of cases) expect(await viaWorker).toEqual(direct);
    expect(await runner.analyzeSong(b, 120)).toEqual(runJob(b, { kind: 'song', bpm: 120 }));
    // Analysis and loading each have a worker of their own, and the song went to the loading one.
    expect(made.map((w) => w.requests.length)).toEqual([1, 2]);
  }, 60_000);

  test('encodes the WAV for the host project to the very text the page would make, on a lane of its own', async () => {
    const { factory, made } = fakeWorkers();
    const runner = createEngineRunner(factory);
    const b = loop(3);
    const song = runner.analyzeSong(b, 120);
    const text = await runner.wavBase64(b);
    const expected = wavToBase64(b);
    expect(text.length).toBe(expected.length);
    expect(text.slice(0, text.length) === expected).toBe(true);
    // Pieces cut anywhere join back into the same text.
    const cut = Math.floor(expected.length / 3);
    expect(text.slice(0, cut) + text.slice(cut, expected.length) === expected).toBe(true);
    await song;
    expect(made.length).toBe(2);
  }, 60_000);

  test('what a worker holds goes when it is no longer shown: the upload after each job, the load and the analysis when told', async () => {
    const { factory, made } = fakeWorkers();
    const runner = createEngineRunner(factory);
    const song = loop(26);
    const part = loop(4, 2);
    // A song is mapped and handed to the project, and a part of it is analysed.
    await runner.estimateTempo(song);
    await runner.analyzeSong(song, 120);
    await runner.wavBase64(song);
    await runner.analyze(part, 120, 4, {});
    const [load, upload, analysis] = made;
    expect([load.terminated, upload.terminated, analysis.terminated]).toEqual([false, true, false]);
    // The load has ended, and the map is shown again instead of the part.
    runner.releaseLoad();
    runner.releaseAnalysis();
    expect([load.terminated, analysis.terminated]).toEqual([true, true]);
    // The next job of any lane starts a worker of its own and sends its samples.
    expect(await runner.estimateTempo(song)).toEqual(runJob(song, { kind: 'tempo' }));
    expect(made).toHaveLength(4);
    expect(made[3].requests[0].buffer).toBeDefined();
  }, 60_000);

  test('a lane let go while its job runs keeps the job', async () => {
    const { factory, made } = fakeWorkers(true);
    const lane = new EngineLane(factory);
    const b = loop(2);
    const running = lane.run(b, { kind: 'tempo' });
    await vi.waitFor(() => expect(made[0]?.requests).toHaveLength(1));
    lane.release();
    expect(made[0].terminated).toBe(false);
    made[0].flush();
    expect(await running).toEqual(runJob(b, { kind: 'tempo' }));
  });

  test('a newer request abandons the older: its worker is terminated and only the newer answers', async () => {
    const { factory, made } = fakeWorkers(true);
    const lane = new EngineLane(factory);
    const b = loop(2);
    const older = lane.run(b, { kind: 'analyze', bpm: 120, gridDiv: 4, options: { sensitivity: 0.1 } });
    await vi.waitFor(() => expect(made[0]?.requests).toHaveLength(1));
    const newer = lane.run(b, { kind: 'analyze', bpm: 120, gridDiv: 4, options: { sensitivity: 0.9 } });
    await expect(older).rejects.toBeInstanceOf(AbandonedError);
    expect(made[0].terminated).toBe(true);
    await vi.waitFor(() => expect(made).toHaveLength(2));
    await vi.waitFor(() => expect(made[1]?.requests).toHaveLength(1));
    made[1].flush();
    expect(await newer).toEqual(runJob(b, { kind: 'analyze', bpm: 120, gridDiv: 4, options: { sensitivity: 0.9 } }));
  });

  test('jobs on one held buffer share its detection and answer as direct calls would, and a new buffer starts afresh', async () => {
    const handle = createJobHandler();
    const a = loop(6);
    const b = loop(6, 3);
    const sent = async (buffer: typeof a) => structuredClone(await shapeInSteps(buffer, async () => undefined));
    const jobs: EngineJob[] = [
      { kind: 'tempo' },
      { kind: 'analyze', bpm: 120, gridDiv: 4, options: { kit: 'full' } },
      // The dark-hat fallback and a switched-off voice change a run's hits: the next run must not see it.
      { kind: 'analyze', bpm: 120, gridDiv: 4, options: { kit: 'groove', sensitivity: 0.9, voices: { hat: false } } },
      { kind: 'song', bpm: 120 },
      { kind: 'analyze', bpm: 96, gridDiv: 3, options: { kit: 'full', tomGain: 2 } },
    ];
    let id = 0;
    for (const [key, buffer] of [[1, a], [2, b]] as const) {
      const shape = await sent(buffer);
      for (const [k, job] of jobs.entries()) {
        const reply = handle({ id: ++id, bufferKey: key, buffer: k === 0 ? shape : undefined, job });
        expect(reply).toEqual({ id, ok: true, result: runJob(buffer, job) });
      }
    }
  }, 60_000);

  test('an idle worker keeps its samples: a second job on the same buffer sends none, a new buffer sends its own', async () => {
    const { factory, made } = fakeWorkers();
    const lane = new EngineLane(factory);
    const a = loop(2);
    const b = loop(2, 3);
    for (const [buffer, sensitivity] of [[a, 0.5], [a, 0.8], [b, 0.8]] as const) {
      await lane.run(buffer, { kind: 'analyze', bpm: 120, gridDiv: 4, options: { sensitivity } });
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

describe('the samples sent to the worker', () => {
  test.each([
    ['shorter than a copy step', 1000],
    ['a step and a bit, in steps', COPY_STEP_SAMPLES + 17],
    ['exactly two steps', 2 * COPY_STEP_SAMPLES],
  ])('%s: are the buffer\'s own, copied', async (_name, length) => {
    const left = Float32Array.from({ length }, (_, i) => Math.sin(i * 0.01));
    const right = left.map((x) => -x / 3);
    const b = makeAudioBuffer([left, right], FS);
    let turns = 0;
    const shape = await shapeInSteps(b, async () => {
      turns++;
    });
    expect([shape.sampleRate, shape.length, shape.duration]).toEqual([FS, length, b.duration]);
    const bytes = (x: Float32Array) => Buffer.from(x.buffer, x.byteOffset, x.byteLength);
    const pieces = Math.ceil(length / COPY_STEP_SAMPLES);
    expect(shape.channels.map((c) => c.length)).toEqual([pieces, pieces]);
    expect(shape.channels.flat().every((p) => p.length <= COPY_STEP_SAMPLES && p.buffer !== left.buffer && p.buffer !== right.buffer)).toBe(true);
    const received = bufferFromShape(structuredClone(shape, { transfer: shapeTransfer(shape) }));
    expect([0, 1].map((c) => bytes(received.getChannelData(c)).equals(bytes([left, right][c])))).toEqual([true, true]);
    expect(received.length).toBe(length);
    // One piece a turn, the first of the second channel included.
    expect(turns).toBe(2 * pieces - 1);
  });
});
