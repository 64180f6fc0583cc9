// Ends the run with every check that was run more than once, so that a check that passes
// only on a second attempt is never silent: its engine, how it ended and what failed first.
// The list is also written where tools/run-tests.sh shows it after every suite has run.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import type { Reporter, TestCase, TestModule } from 'vitest/node';

export interface RetriedCheck {
  /** The file, from the page's folder. */
  file: string;
  /** The suites and the test, as the run names them. */
  name: string;
  /** The browser engine the check ran in, or null for a check outside the browser suites. */
  engine: string | null;
  attempts: number;
  passed: boolean;
  /** The first line of the first failure's message. */
  firstFailure: string;
}

/** The engine a check ran in: the one its group names ("… in webkit"). */
export function engineOf(test: Pick<TestCase, 'fullName'>): string | null {
  const m = / in (chromium|webkit)(?: |$)/.exec(test.fullName);
  return m ? m[1] : null;
}

export function retriedChecks(modules: readonly TestModule[]): RetriedCheck[] {
  const out: RetriedCheck[] = [];
  for (const module of modules) {
    for (const test of module.children.allTests()) {
      const retries = test.diagnostic()?.retryCount ?? 0;
      if (retries === 0) continue;
      const result = test.result();
      const first = result.errors?.[0];
      out.push({
        file: module.relativeModuleId,
        name: test.fullName,
        engine: engineOf(test),
        attempts: retries + 1,
        passed: result.state === 'passed',
        firstFailure: (first?.message ?? '(no message)').split('\n')[0],
      });
    }
  }
  return out;
}

export function describeRetried(checks: readonly RetriedCheck[]): string {
  if (checks.length === 0) return '';
  const lines = [`${checks.length} check${checks.length === 1 ? ' was' : 's were'} run more than once:`];
  for (const c of checks) {
    const how = c.passed ? `passed only on attempt ${c.attempts}` : `failed all ${c.attempts} attempts`;
    lines.push(`  ${c.engine ?? '-'} | ${c.file} > ${c.name}`, `      ${how}; first failure: ${c.firstFailure}`);
  }
  return lines.join('\n') + '\n';
}

export class RetriedChecksReporter implements Reporter {
  /** `show` prints the list as the run ends; a run of the reporter's own check prints it nowhere. */
  constructor(
    private readonly listFile: string,
    private readonly show: (text: string) => void = (text) => process.stdout.write('\n' + text),
  ) {}

  onInit(): void {
    rmSync(this.listFile, { force: true });
  }

  onTestRunEnd(modules: readonly TestModule[]): void {
    const text = describeRetried(retriedChecks(modules));
    if (!text) return;
    mkdirSync(dirname(this.listFile), { recursive: true });
    writeFileSync(this.listFile, text);
    this.show(text);
  }
}
