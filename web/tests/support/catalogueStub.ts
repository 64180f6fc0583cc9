// A loopback stand-in for the maker's content API and web host, answering from the small
// fixtures beside this file. Tests point the page (and the editor's content proxy) at it:
//   content API base  <origin>/api/   (releases, packs, previews, starter loops, one-shots)
//   versions document <origin>/download/versions.json
// The audio is made here from the kit hits in resources/, so every loop really is at the
// tempo its entry claims.
import { createServer, type Server } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { AddressInfo } from 'node:net';

const fixtures = fileURLToPath(new URL('./catalogue/', import.meta.url));
const resources = fileURLToPath(new URL('../../../resources/', import.meta.url));

const HITS = { kick: 'kick-7QJLqPNU.wav', snare: 'snare-XLNZRdyd.wav', hat: 'hat-zrbPMS1Y.wav' } as const;
type Voice = keyof typeof HITS;

/** An answer that replaces the fixture's for one path (without its query). */
export interface Override {
  status?: number;
  type?: string;
  body: string | Buffer;
}

export interface CatalogueStub {
  origin: string;
  /** What the page's build and the editor's proxy take as the content API base. */
  apiBase: string;
  versionsAddress: string;
  /** Every request, path and query as received. */
  requests: string[];
  overrides: Map<string, Override>;
  close(): Promise<void>;
}

const fixture = (name: string) => readFileSync(join(fixtures, name), 'utf8');

function pcmOf(file: string): Int16Array {
  const wav = readFileSync(join(resources, file));
  const bytes = wav.readUInt32LE(40);
  return new Int16Array(wav.buffer.slice(wav.byteOffset + 44, wav.byteOffset + 44 + bytes));
}

function wavFile(samples: Int16Array, rate = 44100): Buffer {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + samples.byteLength, 4);
  header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(samples.byteLength, 40);
  return Buffer.concat([header, Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength)]);
}

/** Two bars of a plain rock beat at `bpm`: hats on eighths, kick on 1 and 3, snare on 2 and 4. */
export function drumLoopWav(bpm: number, bars = 2): Buffer {
  const rate = 44100;
  const eighth = (30 / bpm) * rate;
  const length = Math.round(eighth * 8 * bars);
  const mix = new Float32Array(length);
  const hits = Object.fromEntries(Object.entries(HITS).map(([v, f]) => [v, pcmOf(f)])) as Record<Voice, Int16Array>;
  const strike = (voice: Voice, at: number, gain: number) => {
    const s = hits[voice];
    for (let i = 0; i < s.length && at + i < length; i++) mix[at + i] += s[i] * gain;
  };
  for (let e = 0; e < 8 * bars; e++) {
    const at = Math.round(e * eighth);
    strike('hat', at, e % 2 ? 0.35 : 0.5);
    if (e % 4 === 0) strike('kick', at, 0.8);
    if (e % 4 === 2) strike('snare', at, 0.7);
  }
  const out = new Int16Array(length);
  for (let i = 0; i < length; i++) out[i] = Math.max(-32768, Math.min(32767, Math.round(mix[i])));
  return wavFile(out, rate);
}

/** A square cover with the pack's initials on a colour taken from its slug. */
function coverSvg(slug: string): string {
  let h = 0;
  for (const c of slug) h = (h * 31 + c.charCodeAt(0)) % 360;
  const initials = slug
    .split('-')
    .slice(0, 2)
    .map((w) => w.charAt(0).toUpperCase())
    .join('');
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><rect width="100" height="100" fill="hsl(${h} 45% 32%)"/><circle cx="50" cy="50" r="34" fill="none" stroke="hsl(${h} 60% 70%)" stroke-width="3"/><text x="50" y="60" font-family="sans-serif" font-size="28" font-weight="700" text-anchor="middle" fill="hsl(${h} 70% 88%)">${initials}</text></svg>`;
}

export async function startCatalogueStub(port = 0, onRequest?: (pathAndQuery: string, status: number) => void): Promise<CatalogueStub> {
  const packs = JSON.parse(fixture('packs.json')) as Record<string, { assets: { id: string; bpm?: number }[] }>;
  const starters = JSON.parse(fixture('starterloops.json')) as { loops: { file: string; bpm: number }[] };
  const shots = JSON.parse(fixture('oneshots.json')) as { samples: { slug: string; voice: Voice; file: string }[] };
  const loops = new Map<number, Buffer>();
  const loopAt = (bpm: number) => loops.get(bpm) ?? loops.set(bpm, drumLoopWav(bpm)).get(bpm)!;

  const stub: CatalogueStub = { origin: '', apiBase: '', versionsAddress: '', requests: [], overrides: new Map(), close: async () => {} };

  const answer = (path: string): Override | null => {
    const json = (name: string): Override => ({ type: 'application/json', body: fixture(name).replaceAll('{{origin}}', stub.origin) });
    const wav = (b: Buffer): Override => ({ type: 'audio/wav', body: b });
    // Ids and file names arrive as encoded path segments.
    const seg = path.split('/').filter(Boolean).map(decodeURIComponent);
    if (path === '/download/versions.json') return json('versions.json');
    if (seg[0] === 'art' && seg.length === 2) return { type: 'image/svg+xml', body: coverSvg(seg[1].replace(/\.svg$/, '')) };
    if (seg[0] !== 'api') return null;
    const [, a, b, c, d, ...rest] = seg;
    if (a === 'releases' && seg.length === 2) return json('releases.json');
    if (a === 'releases' && seg.length === 3 && packs[b]) return { type: 'application/json', body: JSON.stringify(packs[b]) };
    if (a === 'assets' && c === 'preview-audio' && seg.length === 4) {
      const asset = Object.values(packs)
        .flatMap((p) => p.assets)
        .find((x) => x.id === b);
      return asset ? wav(loopAt(asset.bpm ?? 100)) : null;
    }
    if (a === 'plugin' && b === 'starterloops' && seg.length === 3) return json('starterloops.json');
    if (a === 'plugin' && b === 'starterloops' && c === 'audio' && seg.length === 5) {
      const loop = starters.loops.find((l) => l.file === d);
      return loop ? wav(loopAt(loop.bpm)) : null;
    }
    if (a === 'plugin' && b === 'oneshots' && seg.length === 3) return json('oneshots.json');
    if (a === 'plugin' && b === 'oneshots' && c === 'audio' && seg.length === 7) {
      const [voice, file] = [rest[0], rest[1]];
      const shot = shots.samples.find((s) => s.slug === d && s.voice === voice && s.file === file);
      return shot ? wav(readFileSync(join(resources, HITS[shot.voice]))) : null;
    }
    return null;
  };

  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    stub.requests.push(url.pathname + url.search);
    let a: Override | null;
    try {
      a = stub.overrides.get(url.pathname) ?? answer(url.pathname);
    } catch {
      a = null; // a malformed escape in the path
    }
    onRequest?.(url.pathname + url.search, a ? (a.status ?? 200) : 404);
    if (!a) {
      res.writeHead(404, { 'content-type': 'application/json' }).end('{"error":"not found"}');
      return;
    }
    res.writeHead(a.status ?? 200, { 'content-type': a.type ?? 'application/json', 'access-control-allow-origin': '*' }).end(a.body);
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  stub.origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  stub.apiBase = stub.origin + '/api/';
  stub.versionsAddress = stub.origin + '/download/versions.json';
  stub.close = () =>
    new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    });
  return stub;
}
