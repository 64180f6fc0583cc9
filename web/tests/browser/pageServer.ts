// Serves the built page the way the editor's resource provider does: any path is
// answered with the embedded file of the same last segment (the page build, then the
// assets in resources/), "capture.wav" with a capture chosen by the test, and the
// catalogue proxy as unreachable, or forwarding to a catalogue stub as the editor would.
import { createServer, type Server } from 'node:http';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join, extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { AddressInfo } from 'node:net';
import { DEMO_LOOPS } from '../../src/shell/loopList';

export const webDir = fileURLToPath(new URL('../../', import.meta.url));
export const distDir = join(webDir, 'dist');
export const resourcesDir = join(webDir, '..', 'resources');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.wav': 'audio/wav',
};

function filesByName(dir: string, into = new Map<string, string>()): Map<string, string> {
  if (!existsSync(dir)) return into;
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) filesByName(path, into);
    else if (!into.has(entry)) into.set(entry, path);
  }
  return into;
}

/** A 16-bit mono WAV that plays one of the demo loops `times` times over, as a capture would. */
export function repeatedTake(demoFile: string, times: number): Buffer {
  const wav = readFileSync(join(resourcesDir, demoFile));
  const pcm = wav.subarray(44, 44 + wav.readUInt32LE(40));
  const header = Buffer.from(wav.subarray(0, 44));
  header.writeUInt32LE(36 + pcm.length * times, 4);
  header.writeUInt32LE(pcm.length * times, 40);
  return Buffer.concat([header, ...Array.from({ length: times }, () => pcm)]);
}

/** Fails with a message that says how to get the page build the browser suites need. */
export function requirePageBuild(): void {
  if (!existsSync(join(distDir, 'plugin.html'))) {
    throw new Error(`no page build in ${distDir}: run "npm run build" in web/ (make test builds it first)`);
  }
}

// Uncaught errors and rejections of the page, for the scenarios to read back in any engine.
const ERROR_RECORDER =
  "window.__pageErrors = [];" +
  "addEventListener('error', function (e) { window.__pageErrors.push(String(e.message)); });" +
  "addEventListener('unhandledrejection', function (e) { window.__pageErrors.push(String(e.reason)); });";

// The tour covers the workspace on a first start; scenarios about other things begin past it.
const TOUR_KEY = 'larder.thimblegroove.tour';
const TOUR_DONE = `try { localStorage.setItem('${TOUR_KEY}', '1'); } catch (e) {}`;
const FIRST_RUN = `try { localStorage.removeItem('${TOUR_KEY}'); } catch (e) {}`;

export interface PageServer {
  url: string;
  requests: string[];
  /** What "capture.wav" answers: a take recorded from the host track. */
  capture: Buffer;
  /** What "restore.wav" answers: the source the host project keeps; null for none (404). */
  restore: Buffer | null;
  /** The catalogue's starter-loop document, or null for an unreachable catalogue. */
  starterLoops: unknown;
  /** Script text put into the document ahead of the page's own scripts, or null. */
  headScript: string | null;
  /** Serve the page as on its first start: the product tour opens. Otherwise it is marked done. */
  firstRun: boolean;
  close(): Promise<void>;
}

export interface PageServerOptions {
  /** The page build to serve (default: web/dist). */
  dist?: string;
  /** Where the catalogue proxy forwards to; without one the catalogue is unreachable. */
  catalogue?: { apiBase: string; versionsAddress: string };
}

/**
 * The editor's content proxy: the upstream address of a "larderapi/" or "larderdl/" path,
 * or null when the editor would not forward it.
 */
function upstreamOf(path: string, search: string, catalogue: NonNullable<PageServerOptions['catalogue']>): string | null {
  const local = path.replace(/^\/+/, '');
  if (local.startsWith('larderapi/')) {
    const query = search.replace(/^\?/, '');
    return catalogue.apiBase + local.slice('larderapi/'.length) + (query ? '?' + query : local === 'larderapi/releases' ? '?limit=200' : '');
  }
  return local === 'larderdl/versions.json' ? catalogue.versionsAddress : null;
}

async function forward(upstream: string, local: string, res: import('node:http').ServerResponse): Promise<void> {
  try {
    const answer = await fetch(upstream);
    // The editor passes on only successful answers; anything else fails in the page.
    if (!answer.ok) throw new Error('status ' + answer.status);
    const body = Buffer.from(await answer.arrayBuffer());
    res.writeHead(200, { 'content-type': local.includes('preview-audio') ? 'audio/mpeg' : 'application/json' }).end(body);
  } catch {
    res.writeHead(502, { 'content-type': 'text/plain' }).end('catalogue unreachable');
  }
}

export async function startPageServer(options: PageServerOptions = {}): Promise<PageServer> {
  const files = filesByName(resourcesDir, filesByName(options.dist ?? distDir));
  const state: PageServer = { url: '', requests: [], capture: repeatedTake('foundry-128-Fd3kR9wQ.wav', 2), restore: null, headScript: null, firstRun: false, starterLoops: null, close: async () => {} };
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    state.requests.push(url.pathname + url.search);
    const segments = url.pathname.split('/').filter(Boolean);
    if (state.starterLoops && url.pathname === '/larderapi/plugin/starterloops') {
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(state.starterLoops));
      return;
    }
    if (state.starterLoops && url.pathname.startsWith('/larderapi/plugin/starterloops/audio/')) {
      // Any starter loop's audio is one of the demo loops, played from the catalogue.
      res.writeHead(200, { 'content-type': 'audio/wav' }).end(readFileSync(join(resourcesDir, 'porchlight-94-Pq7aLm2x.wav')));
      return;
    }
    const upstream = options.catalogue ? upstreamOf(url.pathname, url.search, options.catalogue) : null;
    if (upstream) {
      void forward(upstream, url.pathname, res);
      return;
    }
    if (segments[0] === 'larderapi' || segments[0] === 'larderdl') {
      res.writeHead(502, { 'content-type': 'text/plain' }).end('catalogue unreachable');
      return;
    }
    const name = segments.length ? segments[segments.length - 1] : 'plugin.html';
    if (name === 'capture.wav') {
      res.writeHead(200, { 'content-type': 'audio/wav' }).end(state.capture);
      return;
    }
    if (name === 'restore.wav' && state.restore) {
      res.writeHead(200, { 'content-type': 'audio/wav' }).end(state.restore);
      return;
    }
    const path = files.get(name);
    if (!path) {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      return;
    }
    let body: Buffer = readFileSync(path);
    if (name === 'plugin.html') {
      const head = ERROR_RECORDER + (state.headScript ?? '') + (state.firstRun ? FIRST_RUN : TOUR_DONE);
      body = Buffer.from(body.toString('utf8').replace('<head>', '<head><script>' + head + '</script>'));
    }
    res.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' }).end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  state.url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/plugin.html`;
  state.close = () => new Promise((resolve) => server.close(() => resolve()));
  return state;
}

const DEMO_FILES = DEMO_LOOPS.map((l) => new URL(l.url).pathname.split('/').pop()!);

/** The requests for demo loop audio that the server has seen. */
export function demoRequests(server: PageServer): string[] {
  return server.requests.filter((r) => DEMO_FILES.some((f) => r.endsWith('/' + f)));
}
