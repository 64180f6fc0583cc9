// An animation-frame loop that ends itself once its work is done: an idle page must ask
// the engine for no frames at all, or it keeps the web process busy for nothing.

export interface FrameLoop {
  /** Starts the loop again because something may move; a running loop carries on as it was. */
  wake(): void;
  stop(): void;
}

/**
 * Runs `frame` once per animation frame. `frame` says whether anything still moves; after
 * `idleFrames` frames in a row with nothing moving the loop asks for no further frame
 * until it is woken.
 */
export function idleStoppingLoop(
  frame: () => boolean,
  idleFrames = 4,
  raf: (cb: () => void) => number = (cb) => requestAnimationFrame(cb),
  caf: (id: number) => void = (id) => cancelAnimationFrame(id),
): FrameLoop {
  let id: number | null = null;
  let idle = 0;
  const tick = () => {
    id = null;
    idle = frame() ? 0 : idle + 1;
    if (idle < idleFrames) id = raf(tick);
  };
  return {
    wake() {
      if (id !== null) return;
      idle = 0;
      id = raf(tick);
    },
    stop() {
      if (id !== null) caf(id);
      id = null;
    },
  };
}
