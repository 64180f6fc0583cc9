// A module server over a folder of fixtures, for a whole suite of browser scenarios.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { startModuleServer, type ModuleServer } from './moduleServer';

export interface FixtureServer {
  /** The folder `make` filled; set once the suite has started. */
  readonly dir: string;
  readonly origin: string;
}

/**
 * A module server for the whole suite, over a fresh folder that `make` fills before it starts;
 * the folder goes when the suite ends.
 */
export function serveFixtures(prefix: string, make: (dir: string) => void): FixtureServer {
  let dir = '';
  let server: ModuleServer | undefined;
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), prefix));
    make(dir);
    server = await startModuleServer(dir);
  });
  afterAll(async () => {
    await server?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });
  return {
    get dir() {
      return dir;
    },
    get origin() {
      if (!server) throw new Error('the fixture server has not started');
      return server.origin;
    },
  };
}
