import { describe, expect, test } from 'vitest';
import { fileURLToPath } from 'node:url';
import { findViolations, importSpecifiers, readModules, type ModuleImports } from './floors';

const SRC = fileURLToPath(new URL('../../src', import.meta.url));

describe("the page's imports", () => {
  test('point down the floors and close no circle', () => {
    const modules = readModules(SRC);
    expect(modules.length).toBeGreaterThan(100);
    expect(findViolations(modules).map((v) => v.detail)).toEqual([]);
  });
});

describe('the floor check', () => {
  const mod = (path: string, ...specifiers: string[]): ModuleImports => ({ path, specifiers });

  test.each<{ name: string; modules: ModuleImports[]; found: string[] }>([
    { name: 'an import down the floors', modules: [mod('views/a.ts', '../engine/b'), mod('engine/b.ts')], found: [] },
    { name: 'an import on the same floor', modules: [mod('kit/a.ts', '../samples/b'), mod('samples/b.ts')], found: [] },
    { name: 'a stylesheet or a package', modules: [mod('ui/a.tsx', './a.css', 'react')], found: [] },
    { name: 'views taking from the screens', modules: [mod('views/a.ts', '../ui/controls/p'), mod('ui/controls/p.ts')], found: ['upward views/a.ts'] },
    { name: 'the shell taking from the workspace', modules: [mod('shell/a.ts', '../extract/drop.ts'), mod('extract/drop.ts')], found: ['upward shell/a.ts'] },
    { name: 'the audition taking from MIDI input', modules: [mod('audition/a.ts', '../midi/b'), mod('midi/b.ts')], found: ['upward audition/a.ts'] },
    { name: 'MIDI input taking from the audition', modules: [mod('midi/a.ts', '../audition/b'), mod('audition/b.ts')], found: [] },
    { name: 'a worker named by address, upward', modules: [mod('engine/a.ts', '../extract/w.ts?worker'), mod('extract/w.ts')], found: ['upward engine/a.ts'] },
    { name: 'a folder index', modules: [mod('formats/a.ts', '../ui'), mod('ui/index.tsx')], found: ['upward formats/a.ts'] },
    {
      name: 'a circle on one floor',
      modules: [mod('extract/a.ts', './b'), mod('extract/b.ts', './c'), mod('extract/c.ts', './a')],
      found: ['circle extract/a.ts,extract/b.ts,extract/c.ts'],
    },
    { name: 'a module importing itself', modules: [mod('engine/a.ts', './a')], found: ['circle engine/a.ts'] },
    { name: 'a folder on no floor', modules: [mod('stray/a.ts')], found: ['no floor stray/a.ts'] },
  ])('$name', ({ modules, found }) => {
    expect(findViolations(modules).map((v) => v.kind + ' ' + v.modules.join(','))).toEqual(found);
  });

  test('reads every form of import from module text', () => {
    const text = [
      "import { a, type B } from '../engine/a';",
      "import type {\n  C,\n  D,\n} from '../engine/c';",
      "import './style.css';",
      "import React from 'react';",
      "export { e } from './e';",
      "export * from './f';",
      "const g = await import('./g');",
      "new Worker(new URL('./h.worker.ts', import.meta.url), { type: 'module' });",
    ].join('\n');
    expect(importSpecifiers(text).sort()).toEqual(['../engine/a', '../engine/c', './e', './f', './g', './h.worker.ts', './style.css']);
  });
});
