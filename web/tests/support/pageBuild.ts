// A build of the page whose endpoints point at a catalogue stub, made into a fresh folder
// (the ordinary build in web/dist names no catalogue at all).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = fileURLToPath(new URL('../../', import.meta.url));

/** A secure web host for the page: never reached by the tests, only named in what it opens. */
export const TEST_WEB_HOST = 'https://larder.invalid';

export interface PageBuild {
  dir: string;
  remove(): void;
}

export async function buildPageFor(contentApiBase: string, webHost: string = TEST_WEB_HOST): Promise<PageBuild> {
  const dir = mkdtempSync(join(tmpdir(), 'tg-page-'));
  const vite = join(webDir, 'node_modules', 'vite', 'bin', 'vite.js');
  const out = await new Promise<{ code: number | null; log: string }>((resolve) => {
    const child = spawn(process.execPath, [vite, 'build', '--outDir', dir, '--emptyOutDir', '--logLevel', 'warn'], {
      cwd: webDir,
      env: { ...process.env, VITE_TG_CONTENT_API_BASE: contentApiBase, VITE_TG_WEB_HOST: webHost },
    });
    let log = '';
    child.stdout.on('data', (d) => (log += d));
    child.stderr.on('data', (d) => (log += d));
    child.on('close', (code) => resolve({ code, log }));
  });
  if (out.code !== 0) {
    rmSync(dir, { recursive: true, force: true });
    throw new Error('the page build for the catalogue stub failed:\n' + out.log);
  }
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
