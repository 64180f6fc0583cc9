// Debian's MiniBrowser (the editor's engine, WebKitGTK) under a private Xvfb display,
// driven by WebKitWebDriver through selenium-webdriver, behind the scenarios' driver interface.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { basename, join } from 'node:path';
import { createServer } from 'node:net';
import { Builder, By, Key, Origin, type WebDriver } from 'selenium-webdriver';
import { DEFAULT_VIEWPORT, type BrowserDriver, type PointerStep, type Viewport } from './driver';
import { answersKept } from './keptAnswers';
import { waitLimit } from './deadline';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const DRIVER = '/usr/bin/WebKitWebDriver';
// Room for the largest window the editor opens (twice the design size) plus the window frame.
const SCREEN = '3000x2200x24';
// A virtual display has no GPU: WebKit's GPU painting threads then draw through Mesa's software
// GL beside its compositor, and now and then crash the web process there (SkiaGPUWorker in
// swrast_dri.so), which ends the session ("page crash or hang") or loses a script's answer.
// Its CPU painting draws the same page.
const SOFTWARE_GL_SAFE = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' };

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

// The servers of every browser not yet closed. A start that outlived its scenario's limit, or a
// run cut short, must not leave them behind: they go with this process, also when the test
// runner ends it with a signal. Without its display the browser ends too.
const running = new Set<ChildProcess>();
const stopAll = () => {
  for (const p of running) p.kill();
  running.clear();
};
process.once('exit', stopAll);
process.once('SIGTERM', () => {
  stopAll();
  process.kill(process.pid, 'SIGTERM');
});

function startXvfb(): Promise<{ display: string; proc: ChildProcess }> {
  return new Promise((resolve, reject) => {
    // Xvfb picks a free display itself and writes its number to fd 3.
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', SCREEN, '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    running.add(proc);
    let out = '';
    proc.once('error', reject);
    proc.once('exit', (code, signal) => reject(new Error(`Xvfb ended before it reported a display (${code ?? signal})`)));
    proc.stdio[3]!.on('data', (d: Buffer) => {
      out += d.toString();
      if (out.includes('\n')) resolve({ display: ':' + out.trim(), proc });
    });
  });
}

/** Waits until the driver answers, or fails as soon as it has ended. */
async function waitForDriver(base: string, service: ChildProcess): Promise<void> {
  for (;;) {
    if (service.exitCode !== null || service.signalCode !== null) throw new Error(`WebKitWebDriver ended before it answered (${service.exitCode ?? service.signalCode})`);
    try {
      if ((await fetch(base + '/status')).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

export function requireWebKit(): void {
  for (const path of [MINIBROWSER, DRIVER, '/usr/bin/Xvfb']) {
    if (!existsSync(path)) throw new Error(`${path} is missing: tools/install-deps.sh installs webkit2gtk-driver, libwebkit2gtk-4.1-0 and xvfb`);
  }
}

// WebDriver names for the keys the scenarios press.
const KEYS: Record<string, string> = {
  Tab: Key.TAB,
  Enter: Key.ENTER,
  Escape: Key.ESCAPE,
  Backspace: Key.BACK_SPACE,
  Delete: Key.DELETE,
  ArrowLeft: Key.ARROW_LEFT,
  ArrowRight: Key.ARROW_RIGHT,
  ArrowUp: Key.ARROW_UP,
  ArrowDown: Key.ARROW_DOWN,
  Home: Key.HOME,
  End: Key.END,
  Shift: Key.SHIFT,
  Space: Key.SPACE,
  Control: Key.CONTROL,
};

function keyOf(name: string): string {
  const k = KEYS[name] ?? (name.length === 1 ? name : undefined);
  if (k === undefined) throw new Error('no WebDriver key for ' + name);
  return k;
}

// Records the download links the page clicks instead of following them: this engine
// reports no downloads to WebDriver, and would save them into the user's own folder. The
// link's bytes are read at once, before the page lets go of its object address.
function recordDownloadLinks(): void {
  type Saved = { name: string; bytes: Promise<{ base64: string } | { error: string }> };
  const w = window as unknown as { __downloads?: Saved[] };
  if (w.__downloads) return;
  const downloads: Saved[] = [];
  w.__downloads = downloads;
  const base64 = (b: ArrayBuffer) => {
    const bytes = new Uint8Array(b);
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
    if (!this.hasAttribute('download')) return click.call(this);
    const bytes = fetch(this.href)
      .then((r) => r.arrayBuffer())
      .then((b) => ({ base64: base64(b) }), (e) => ({ error: String(e) }));
    downloads.push({ name: this.download, bytes });
  };
}

/** The files a folder pick brings: every file under it, named from the folder's parent. */
function filesUnder(dir: string, rel = basename(dir)): { path: string; rel: string }[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? filesUnder(join(dir, e.name), rel + '/' + e.name) : [{ path: join(dir, e.name), rel: rel + '/' + e.name }],
  );
}

// Hands picked files to a file input the way the file dialog does: the files, then input and change.
function setPickedFiles(a: { selector: string; files: { name: string; rel: string; base64: string }[] }): void {
  const input = document.querySelector(a.selector) as HTMLInputElement;
  const dt = new DataTransfer();
  for (const f of a.files) {
    const file = new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name);
    Object.defineProperty(file, 'webkitRelativePath', { value: f.rel });
    dt.items.add(file);
  }
  input.files = dt.files;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

export async function launchWebKit(): Promise<BrowserDriver> {
  requireWebKit();
  const xvfb = await startXvfb();
  const port = await freePort();
  const service = spawn(DRIVER, ['--port=' + port, '--host=127.0.0.1'], {
    env: { ...process.env, DISPLAY: xvfb.display, ...SOFTWARE_GL_SAFE },
    stdio: 'ignore',
  });
  running.add(service);
  const base = `http://127.0.0.1:${port}`;
  const stop = () => {
    service.kill();
    xvfb.proc.kill();
    running.delete(service);
    running.delete(xvfb.proc);
  };
  let web: WebDriver;
  try {
    await waitForDriver(base, service);
    web = await new Builder()
      .usingServer(base)
      .disableEnvironmentOverrides()
      .withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation', '--autoplay-policy=allow'] },
      })
      .build();
    // A bare X server has no window manager to give the new window the keyboard focus, and
    // an engine without it matches no `:focus` and gets no keys: focus it as a desktop would.
    // The window is there once the session is.
    await promisify(execFile)('xdotool', ['search', '--sync', '--onlyvisible', '--class', 'MiniBrowser', 'windowfocus', '--sync'], {
      env: { ...process.env, DISPLAY: xvfb.display },
      timeout: 60_000,
    });
  } catch (e) {
    stop();
    throw e;
  }

  // WebDriver waits for a returned promise, so async page functions are awaited too.
  const run = answersKept(<R>(script: string, ...args: unknown[]) => web.executeScript<R>(script, ...args));

  const resize = async ({ width, height }: Viewport) => {
    // The window's frame and toolbar take their share: size the window, measure the
    // viewport, and correct by the difference.
    const win = web.manage().window();
    let rect = { width, height };
    const measure = () => run<{ w: number; h: number }>(() => ({ w: innerWidth, h: innerHeight }), null);
    for (let i = 0; i < 4; i++) {
      await win.setRect(rect);
      // A busy display applies the new size a moment after the driver answers.
      let inner = await measure();
      for (let wait = 0; wait < 20 && !(inner.w === width && inner.h === height); wait++) {
        await new Promise((r) => setTimeout(r, 50));
        inner = await measure();
      }
      if (inner.w === width && inner.h === height) return;
      const now = await win.getRect();
      rect = { width: now.width + width - inner.w, height: now.height + height - inner.h };
    }
    throw new Error(`the WebKit viewport does not reach ${width} x ${height}`);
  };

  // The next download link the page clicks in `trigger`, and its place in the record.
  const saved = async (trigger: () => Promise<void>) => {
    type Links = { __downloads: { name: string }[] };
    await run(recordDownloadLinks, null);
    const index = await run<number>(() => (window as unknown as Links).__downloads.length, null);
    await trigger();
    await driver.waitFor((n: number) => (window as unknown as Links).__downloads.length > n, index, 10_000);
    return { index, name: await run<string>((n: number) => (window as unknown as Links).__downloads[n].name, index) };
  };

  const driver: BrowserDriver = {
    engine: 'webkit',
    async open(url: string, viewport: Viewport = DEFAULT_VIEWPORT) {
      await web.get('about:blank');
      await resize(viewport);
      await web.get(url);
    },
    resize,
    evaluate: <R, A>(fn: (arg: A) => R | Promise<R>, arg?: A) => run<R>(fn, arg),
    async waitFor<A>(fn: (arg: A) => unknown, arg?: A, timeoutMs = 30_000) {
      const until = Date.now() + waitLimit(timeoutMs);
      for (;;) {
        // Under heavy load the driver now and then fails to hand back a script's answer; the
        // next poll asks again, and only a deadline reached ends the wait.
        let failed: unknown = null;
        try {
          if (await run<unknown>(fn, arg)) return;
        } catch (e) {
          failed = e;
        }
        if (Date.now() > until) throw failed ?? new Error('timed out waiting for: ' + fn.toString());
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    async pointer(steps: PointerStep[]) {
      let a = web.actions({ async: true });
      for (const s of steps) {
        if (s.type === 'move') a = a.move({ x: Math.round(s.x), y: Math.round(s.y), origin: Origin.VIEWPORT, duration: 20 });
        else if (s.type === 'down') a = a.press();
        else if (s.type === 'up') a = a.release();
        else a = a.pause(s.ms);
      }
      await a.perform();
      await web.actions().clear();
    },
    async doubleClick(x: number, y: number) {
      await web
        .actions({ async: true })
        .move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT })
        .doubleClick()
        .perform();
      await web.actions().clear();
    },
    async press(key: string) {
      const parts = key.split('+');
      const main = keyOf(parts.pop()!);
      const mods = parts.map(keyOf);
      let a = web.actions({ async: true });
      for (const m of mods) a = a.keyDown(m);
      a = a.keyDown(main).keyUp(main);
      for (const m of mods.reverse()) a = a.keyUp(m);
      await a.perform();
      await web.actions().clear();
    },
    async type(text: string) {
      await web.actions({ async: true }).sendKeys(text).perform();
    },
    async download(trigger: () => Promise<void>) {
      return (await saved(trigger)).name;
    },
    async downloadFile(trigger: () => Promise<void>) {
      const { name, index } = await saved(trigger);
      const bytes = await run<{ base64: string } | { error: string }>((n: number) => (window as unknown as { __downloads: { bytes: Promise<unknown> }[] }).__downloads[n].bytes, index);
      if ('error' in bytes) throw new Error(`the download ${name} could not be read: ${bytes.error}`);
      return { name, bytes: Buffer.from(bytes.base64, 'base64') };
    },
    async setInputFiles(selector: string, paths: string[]) {
      if (!paths.some((p) => statSync(p).isDirectory())) {
        await web.findElement(By.css(selector)).sendKeys(paths.join('\n'));
        return;
      }
      // WebKitWebDriver hands a folder over as one empty file: list it here, as the folder dialog would.
      const files = paths
        .flatMap((p) => (statSync(p).isDirectory() ? filesUnder(p) : [{ path: p, rel: '' }]))
        .map((f) => ({ name: basename(f.path), rel: f.rel, base64: readFileSync(f.path).toString('base64') }));
      await run(setPickedFiles, { selector, files });
    },
    async screenshot() {
      return Buffer.from(await web.takeScreenshot(), 'base64');
    },
    async close() {
      try {
        // A session the driver has lost may never answer its end.
        await Promise.race([web.quit(), new Promise((r) => setTimeout(r, 10_000))]);
      } finally {
        stop();
      }
    },
  };
  return driver;
}
