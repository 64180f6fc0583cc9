import { expect, test } from 'vitest';
import { errorText } from '../../src/ui/ErrorBoundary';

test.each([
  ['an error object gives its message and stack', Object.assign(new Error('boom'), { stack: 'at x' }), 'boom\nat x'],
  ['an error without a stack keeps the line break', Object.assign(new Error('boom'), { stack: undefined }), 'boom\n'],
  ['a thrown text is shown as it is', 'plain words', 'plain words'],
  ['a thrown number becomes text', 42, '42'],
])('%s', (_name, thrown, text) => {
  expect(errorText(thrown)).toBe(text);
});
