import { execFile } from 'node:child_process';
import { tmpdir } from 'node:os';
import { resolve } from 'node:path';

export const ANALYZE_COMMAND = resolve(__dirname, '../../bench/analyze');

export interface AnalyzeRun {
  code: number;
  stdout: string;
  stderr: string;
}

/** Runs `bench/analyze` from an unrelated working directory, as a user would. */
export function runAnalyze(args: string[], timeoutMs = 90_000): Promise<AnalyzeRun> {
  return new Promise((done) => {
    execFile(ANALYZE_COMMAND, args, { cwd: tmpdir(), timeout: timeoutMs }, (err, stdout, stderr) => {
      done({ code: err ? (typeof err.code === 'number' ? err.code : 1) : 0, stdout, stderr });
    });
  });
}
