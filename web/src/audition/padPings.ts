// Recent pad plays, which the pad meters decay from. The meters sleep while nothing rings,
// so every play added here also wakes them.

export interface PadPing {
  band: string;
  amp: number;
  /** Milliseconds on the page clock. */
  at: number;
}

const pingListeners = new Set<() => void>();

/** Adds a pad play to the shared list and wakes the meters. */
export function addPadPing(pings: PadPing[], ping: PadPing): void {
  pings.push(ping);
  for (const wake of pingListeners) wake();
}

/** Hears every `addPadPing`; gives the function that stops listening. */
export function onPadPing(wake: () => void): () => void {
  pingListeners.add(wake);
  return () => pingListeners.delete(wake);
}
