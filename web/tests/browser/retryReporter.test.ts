// The list of checks run more than once, from a real run: a small suite of its own whose
// checks pass at once, pass only on their second attempt, or never pass, run with one retry.
import { afterEach, expect, test } from 'vitest';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createVitest } from 'vitest/node';
import { RetriedChecksReporter } from './retryReporter';

let dir = '';
let shown: string[] = [];
afterEach(() => {
  shown = [];
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// Globals only: the suite lives outside the page's folder, where no package resolves.
const SUITE = `
const { existsSync, writeFileSync } = require('node:fs');
const once = (name) => {
  const mark = process.env.TG_MARKS + '/' + name;
  if (existsSync(mark)) return;
  writeFileSync(mark, '');
  throw new Error(name + ' failed its first attempt');
};
describe('the pads in webkit', () => {
  test('light at once', () => {});
  test('light on the second look', () => once('pads'));
});
describe('the keys in chromium', () => {
  test('never light', () => { throw new Error('no key lit'); });
});
test('a check of no engine passes on its second attempt', () => once('plain'));
`;

test('a run ends with every check that was run more than once: its engine, how it ended and its first failure', async () => {
  dir = mkdtempSync(join(tmpdir(), 'tg-retried-'));
  writeFileSync(join(dir, 'flaky.test.cjs'), SUITE);
  const list = join(dir, 'out', 'retried-checks.txt');
  process.env.TG_MARKS = dir;
  const vitest = await createVitest(
    'test',
    { config: false, root: dir, include: ['flaky.test.cjs'], globals: true, retry: 1, watch: false, reporters: [new RetriedChecksReporter(list, (text) => shown.push(text))] },
    { logLevel: 'silent' },
  );
  try {
    await vitest.start();
  } finally {
    await vitest.close();
  }

  // What the run printed as it ended is the list it wrote, kept out of this run's own output.
  expect(shown).toEqual([readFileSync(list, 'utf8')]);
  expect(readFileSync(list, 'utf8').split('\n')).toEqual([
    '3 checks were run more than once:',
    '  webkit | flaky.test.cjs > the pads in webkit > light on the second look',
    '      passed only on attempt 2; first failure: pads failed its first attempt',
    '  chromium | flaky.test.cjs > the keys in chromium > never light',
    '      failed all 2 attempts; first failure: no key lit',
    '  - | flaky.test.cjs > a check of no engine passes on its second attempt',
    '      passed only on attempt 2; first failure: plain failed its first attempt',
    '',
  ]);
});

test('a run where every check passed at its first attempt leaves no list, not even an old one', async () => {
  dir = mkdtempSync(join(tmpdir(), 'tg-retried-'));
  writeFileSync(join(dir, 'steady.test.cjs'), "test('holds', () => {});");
  const list = join(dir, 'retried-checks.txt');
  writeFileSync(list, 'from an earlier run');
  const vitest = await createVitest(
    'test',
    { config: false, root: dir, include: ['steady.test.cjs'], globals: true, retry: 1, watch: false, reporters: [new RetriedChecksReporter(list, (text) => shown.push(text))] },
    { logLevel: 'silent' },
  );
  try {
    await vitest.start();
  } finally {
    await vitest.close();
  }
  expect(existsSync(list)).toBe(false);
  expect(shown).toEqual([]);
});
