// The page's folders stand on floors, from the groove engine at the ground to the screens at the
// top. A module may import from its own floor or any floor below it; an import that runs back up,
// or a chain of imports that comes back to where it started, is what this finds.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, normalize, relative, sep } from 'node:path';

/** Each top folder of web/src (or top file) and its floor; a higher number stands higher. */
export const FLOORS: Readonly<Record<string, number>> = {
  types: 0,
  engine: 0,
  formats: 1,
  shell: 2,
  kit: 3,
  samples: 3,
  library: 3,
  audition: 4,
  // MIDI input is heard through the audition, and records into what the audition plays: it
  // stands above it, and the audition takes nothing from it.
  midi: 5,
  extract: 5,
  remap: 5,
  views: 6,
  ui: 7,
  'main.tsx': 8,
  'vite-env.d.ts': 8,
};

/** One module's relative imports, as written. */
export interface ModuleImports {
  /** Path from web/src, with forward slashes. */
  path: string;
  specifiers: string[];
}

export interface Violation {
  kind: 'upward' | 'circle' | 'no floor';
  /** For "upward" and "no floor": the importing module; for "circle": the modules in the circle, in order. */
  modules: string[];
  detail: string;
}

const SOURCE = /\.(ts|tsx)$/;

// Static imports and re-exports, dynamic imports, and worker modules named by address.
const IMPORT_FORMS = [
  /\bimport\s+(?:type\s+)?(?:[\w*{}\s,$]+?\s+from\s+)?['"]([^'"]+)['"]/g,
  /\bexport\s+(?:type\s+)?(?:\*(?:\s+as\s+\w+)?|\{[^}]*\})\s+from\s+['"]([^'"]+)['"]/g,
  /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g,
  /\bnew\s+URL\(\s*['"](\.[^'"]+)['"]\s*,\s*import\.meta\.url\s*\)/g,
];

/** The relative specifiers a module's text imports (package imports are not the page's floors). */
export function importSpecifiers(text: string): string[] {
  const out = new Set<string>();
  for (const form of IMPORT_FORMS) for (const m of text.matchAll(form)) if (m[1].startsWith('.')) out.add(m[1]);
  return [...out];
}

/** Every .ts and .tsx module under `root`, with its relative imports. */
export function readModules(root: string): ModuleImports[] {
  const out: ModuleImports[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir).sort()) {
      const full = join(dir, entry);
      if (statSync(full).isDirectory()) walk(full);
      else if (SOURCE.test(entry)) out.push({ path: relative(root, full).split(sep).join('/'), specifiers: importSpecifiers(readFileSync(full, 'utf8')) });
    }
  };
  walk(root);
  return out;
}

const floorName = (path: string) => path.split('/')[0];

/** The module an import names, among the known ones; null for a file that is no module (a stylesheet). */
function resolve(from: string, specifier: string, known: ReadonlySet<string>): string | null {
  const bare = specifier.replace(/[?#].*$/, '');
  const base = normalize(join(dirname(from), bare)).split(sep).join('/');
  for (const candidate of [base, base + '.ts', base + '.tsx', base + '/index.ts', base + '/index.tsx']) if (known.has(candidate)) return candidate;
  return null;
}

/** Imports that run back up the floors, modules on no floor, and circles of imports. */
export function findViolations(modules: readonly ModuleImports[], floors: Readonly<Record<string, number>> = FLOORS): Violation[] {
  const known = new Set(modules.map((m) => m.path));
  const violations: Violation[] = [];
  const edges = new Map<string, string[]>();
  for (const m of modules) {
    const from = floors[floorName(m.path)];
    if (from === undefined) violations.push({ kind: 'no floor', modules: [m.path], detail: floorName(m.path) + ' stands on no floor' });
    const targets: string[] = [];
    for (const s of m.specifiers) {
      const target = resolve(m.path, s, known);
      if (target === null) continue;
      targets.push(target);
      const to = floors[floorName(target)];
      if (from !== undefined && to !== undefined && to > from) {
        violations.push({ kind: 'upward', modules: [m.path], detail: `${m.path} (${floorName(m.path)}) imports ${target} (${floorName(target)})` });
      }
    }
    edges.set(m.path, targets);
  }
  for (const circle of circles(edges)) violations.push({ kind: 'circle', modules: circle, detail: [...circle, circle[0]].join(' -> ') });
  return violations;
}

/** The groups of modules that reach each other through imports (Tarjan's strongly connected components), each in import order. */
function circles(edges: ReadonlyMap<string, readonly string[]>): string[][] {
  let counter = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const found: string[][] = [];
  const visit = (v: string) => {
    index.set(v, counter);
    low.set(v, counter++);
    stack.push(v);
    onStack.add(v);
    for (const w of edges.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) {
        low.set(v, Math.min(low.get(v)!, index.get(w)!));
      }
    }
    if (low.get(v) !== index.get(v)) return;
    const group: string[] = [];
    let w: string;
    do {
      w = stack.pop()!;
      onStack.delete(w);
      group.push(w);
    } while (w !== v);
    const selfImport = (edges.get(v) ?? []).includes(v);
    if (group.length > 1 || selfImport) found.push(group.reverse());
  };
  for (const v of edges.keys()) if (!index.has(v)) visit(v);
  return found;
}
