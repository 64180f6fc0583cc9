// Serves single source modules of the page to a browser without a build: each
// request for /src/<path>.js is the TypeScript file transpiled on the fly (relative
// imports get their .js; an imported JSON file becomes a module whose default export is
// its value, as the bundler makes it), /files/<name> comes from a folder the test fills,
// and / is an empty page on the same origin.
import { createServer, type Server } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { AddressInfo } from 'node:net';
import ts from 'typescript';

const srcDir = fileURLToPath(new URL('../../src/', import.meta.url));

function transpiled(path: string): string {
  const out = ts.transpileModule(readFileSync(path, 'utf8'), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  }).outputText;
  return out.replace(/(from\s+['"])(\.{1,2}\/[^'"]+?)(['"])/g, (_m, a: string, p: string, b: string) => `${a}${p}.js${b}`);
}

// Resolves a request path inside a folder, refusing anything that climbs out of it.
function inside(dir: string, rel: string): string | null {
  const path = normalize(join(dir, rel));
  return path.startsWith(dir.endsWith(sep) ? dir : dir + sep) && existsSync(path) ? path : null;
}

export interface ModuleServer {
  origin: string;
  close(): Promise<void>;
}

export async function startModuleServer(filesDir: string): Promise<ModuleServer> {
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const p = decodeURIComponent(url.pathname);
    try {
      if (p === '/') {
        res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>engine</title>');
      } else if (p.startsWith('/src/') && p.endsWith('.json.js')) {
        const file = inside(srcDir, p.slice(5, -3));
        if (!file) res.writeHead(404).end();
        else res.writeHead(200, { 'content-type': 'text/javascript' }).end(`export default ${JSON.stringify(JSON.parse(readFileSync(file, 'utf8')))};`);
      } else if (p.startsWith('/src/') && p.endsWith('.js')) {
        const file = inside(srcDir, p.slice(5, -3) + '.ts');
        if (!file) res.writeHead(404).end();
        else res.writeHead(200, { 'content-type': 'text/javascript' }).end(transpiled(file));
      } else if (p.startsWith('/files/')) {
        const file = inside(filesDir, p.slice(7));
        if (!file) res.writeHead(404).end();
        else res.writeHead(200, { 'content-type': 'application/octet-stream' }).end(readFileSync(file));
      } else res.writeHead(404).end();
    } catch (e) {
      res.writeHead(500, { 'content-type': 'text/plain' }).end(String(e));
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
