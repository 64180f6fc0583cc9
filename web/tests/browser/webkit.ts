// Drives Debian's MiniBrowser (the editor's engine, WebKitGTK) through WebKitWebDriver
// under a private Xvfb display, with plain WebDriver calls.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const DRIVER = '/usr/bin/WebKitWebDriver';

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => resolve(port));
    });
  });
}

function startXvfb(): Promise<{ display: string; proc: ChildProcess }> {
  return new Promise((resolve, reject) => {
    // Xvfb picks a free display itself and writes its number to fd 3.
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1440x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let out = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 15_000);
    proc.once('error', reject);
    proc.stdio[3]!.on('data', (d: Buffer) => {
      out += d.toString();
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve({ display: ':' + out.trim(), proc });
      }
    });
  });
}

async function waitForDriver(base: string): Promise<void> {
  const until = Date.now() + 15_000;
  while (Date.now() < until) {
    try {
      if ((await fetch(base + '/status')).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

export interface WebKitSession {
  goto(url: string): Promise<void>;
  /** Runs a function body in the page; `arguments[0]` etc. are the arguments. */
  run<T>(body: string, ...args: unknown[]): Promise<T>;
  waitFor(body: string, timeoutMs: number): Promise<void>;
  /** Real input through WebDriver actions (pointer, key and pause sources). */
  actions(sources: unknown[]): Promise<void>;
  /** The window's content as PNG bytes. */
  screenshot(): Promise<Buffer>;
  close(): Promise<void>;
}

export function requireWebKit(): void {
  for (const path of [MINIBROWSER, DRIVER, '/usr/bin/Xvfb']) {
    if (!existsSync(path)) throw new Error(`${path} is missing: tools/install-deps.sh installs webkit2gtk-driver, libwebkit2gtk-4.1-0 and xvfb`);
  }
}

export async function launchWebKit(): Promise<WebKitSession> {
  const xvfb = await startXvfb();
  const port = await freePort();
  const driver = spawn(DRIVER, ['--port=' + port, '--host=127.0.0.1'], {
    env: { ...process.env, DISPLAY: xvfb.display },
    stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${port}`;
  const stop = () => {
    driver.kill();
    xvfb.proc.kill();
  };
  try {
    await waitForDriver(base);
    const created = await call(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation', '--autoplay-policy=allow'] },
        },
      },
    });
    const id = created.sessionId as string;
    const s = `/session/${id}`;
    const session: WebKitSession = {
      goto: async (url) => void (await call(base, 'POST', s + '/url', { url })),
      run: async <T>(body: string, ...args: unknown[]) => (await call(base, 'POST', s + '/execute/sync', { script: body, args })) as T,
      waitFor: async (body, timeoutMs) => {
        const until = Date.now() + timeoutMs;
        for (;;) {
          if (await session.run<boolean>(body)) return;
          if (Date.now() > until) throw new Error('timed out waiting for: ' + body);
          await new Promise((r) => setTimeout(r, 200));
        }
      },
      actions: async (sources) => {
        await call(base, 'POST', s + '/actions', { actions: sources });
        await call(base, 'DELETE', s + '/actions');
      },
      screenshot: async () => Buffer.from((await call(base, 'GET', s + '/screenshot')) as string, 'base64'),
      close: async () => {
        try {
          await call(base, 'DELETE', s);
        } finally {
          stop();
        }
      },
    };
    return session;
  } catch (e) {
    stop();
    throw e;
  }
}

async function call(base: string, method: string, path: string, body?: unknown): Promise<any> {
  const res = await fetch(base + path, {
    method,
    headers: body ? { 'content-type': 'application/json' } : undefined,
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = (await res.json()) as { value: any };
  if (!res.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}
