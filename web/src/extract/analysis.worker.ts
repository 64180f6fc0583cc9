// The analysis worker: the engine's long jobs run here, away from pointer input and the meters.
import { createJobHandler, replyTransfer, type EngineRequest } from './engineJobs';

const handle = createJobHandler();

self.onmessage = (e: MessageEvent<EngineRequest>) => {
  const reply = handle(e.data);
  try {
    self.postMessage(reply, { transfer: replyTransfer(reply) });
  } catch (err) {
    // A result that cannot be cloned still answers, so the page never waits forever.
    self.postMessage({ id: reply.id, ok: false, error: String(err) });
  }
};
