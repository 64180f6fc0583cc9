import { describe, expect, test, vi } from 'vitest';
import type { ToNativeMessage } from '../../src/shell/bridgeSchema';
import { createSessionSync, RESTORE_REQUEST_ID } from '../../src/shell/sessionSync';
import { SINGLE_MESSAGE_MAX_CHARS, UPLOAD_CHUNK_CHARS, uploadMessages, type SourceAudio } from '../../src/shell/sourceUpload';

// A pattern whose period does not divide the chunk length, so chunks out of order or cut
// in the wrong place would not join back into the same text.
const text = (n: number) => 'ABCDEFG'.repeat(Math.ceil(n / 7)).slice(0, n);

describe('the upload of one source', () => {
  test.each<[string, number, number[]]>([
    ['a text of exactly 2,000,000 characters goes in one message', 2_000_000, []],
    ['one of 2,000,004 characters goes in two chunks', 2_000_004, [1_048_576, 951_428]],
    // A 60-second stereo capture at 44.1 kHz: 10,584,044 bytes of WAV, 14,112,060 characters.
    ['a 60-second capture goes in chunks of 1,048,576 characters', 14_112_060, [...Array(13).fill(1_048_576), 480_572]],
  ])('%s', (_name, length, chunks) => {
    let n = 0;
    const messages = uploadMessages({ name: 'take', bpm: 92, wav: () => text(length) }, false, () => 'x' + ++n);
    if (chunks.length === 0) {
      expect(messages).toEqual([{ type: 'sourceAudio', demo: false, name: 'take', bpm: 92, wavBase64: text(length) }]);
      return;
    }
    expect(messages[0]).toEqual({ type: 'sourceAudioBegin', id: 'x1', name: 'take', bpm: 92 });
    expect(messages.at(-1)).toEqual({ type: 'sourceAudioEnd', id: 'x1' });
    const parts = messages.slice(1, -1) as Extract<ToNativeMessage, { type: 'sourceAudioChunk' }>[];
    expect(parts.map((m) => [m.type, m.id, m.data.length])).toEqual(chunks.map((c) => ['sourceAudioChunk', 'x1', c]));
    expect(parts.map((m) => m.data).join('') === text(length)).toBe(true);
    // Megabytes of text are built and compared; a busy machine needs longer than the default.
  }, 30_000);

  test('a loop of the list goes by name alone, without encoding its audio; no tempo is 0', () => {
    const wav = vi.fn(() => 'UklGRg==');
    expect(uploadMessages({ name: 'Porchlight', bpm: null, wav }, true, () => 'x1')).toEqual([{ type: 'sourceAudio', demo: true, name: 'Porchlight', bpm: 0 }]);
    expect(wav).not.toHaveBeenCalled();
  });

  test('the chunk length keeps every chunk whole base64 and the single-message limit lies above it', () => {
    expect(UPLOAD_CHUNK_CHARS % 4).toBe(0);
    expect(SINGLE_MESSAGE_MAX_CHARS).toBeGreaterThan(UPLOAD_CHUNK_CHARS);
  });
});

type Step =
  | ['ready']
  | ['source', Partial<SourceAudio> & { name: string }]
  | ['edits', string]
  | ['refused'];

/** Runs the steps and gives what went to the native side, one short line per message. */
function play(steps: Step[], listLoops: [number, string][] = []): string[] {
  const sent: string[] = [];
  const sync = createSessionSync({
    send: (m) => {
      if (m.type === 'uiState') sent.push('uiState ' + m.json);
      else if (m.type === 'sourceAudio') sent.push('sourceAudio ' + m.name + (m.demo ? ' by name' : ' ' + m.wavBase64));
      else sent.push(m.type);
    },
    isListLoop: (id, name) => listLoops.some(([i, n]) => i === id && n === name),
  });
  for (const step of steps) {
    if (step[0] === 'ready') sync.readyAnswered();
    else if (step[0] === 'edits') sync.editState(step[1]);
    else if (step[0] === 'refused') sync.refused();
    else sync.source({ bpm: null, requestId: null, untouched: true, wav: () => 'wav-of-' + step[1].name, ...step[1] });
  }
  return sent;
}

describe('what the project is sent', () => {
  test.each<[string, Step[], string[]]>([
    ['nothing before the native side has answered ready; then the source first and its edits after',
      [['edits', 'E0'], ['source', { name: 'a.wav' }], ['edits', 'E1'], ['ready']],
      ['sourceAudio a.wav wav-of-a.wav', 'uiState E1']],
    ['no edit state before there is a source to pair it with',
      [['ready'], ['edits', 'E0'], ['edits', 'E1']],
      []],
    ['an edit state held for no source is not sent with the next one; the next source\'s own is',
      [['ready'], ['edits', 'E0'], ['source', { name: 'a.wav' }], ['edits', 'E1'], ['edits', 'E1'], ['edits', 'E2']],
      ['sourceAudio a.wav wav-of-a.wav', 'uiState E1', 'uiState E2']],
    ['the restored audio, unchanged, is not sent back; its edits are',
      [['ready'], ['source', { name: 'Take 3.wav', requestId: RESTORE_REQUEST_ID }], ['edits', 'R']],
      ['uiState R']],
    ['a restored source that is trimmed is new audio',
      [['ready'], ['source', { name: 'Take 3.wav', requestId: RESTORE_REQUEST_ID, untouched: false }], ['edits', 'T']],
      ['sourceAudio Take 3.wav wav-of-Take 3.wav', 'uiState T']],
    ['after a refused source its edits wait for the next source, and go even when equal to what was sent before',
      [['ready'], ['source', { name: 'big.wav' }], ['edits', 'E'], ['refused'], ['edits', 'E2'], ['source', { name: 'small.wav' }], ['edits', 'E']],
      ['sourceAudio big.wav wav-of-big.wav', 'uiState E', 'sourceAudio small.wav wav-of-small.wav', 'uiState E']],
  ])('%s', (_name, steps, expected) => {
    expect(play(steps)).toEqual(expected);
  });

  test.each<[string, Partial<SourceAudio>, string]>([
    ['an untouched loop of the list goes by name', { requestId: -11 }, 'sourceAudio Porchlight by name'],
    ['a trimmed loop of the list goes as audio', { requestId: -11, untouched: false }, 'sourceAudio Porchlight wav-of-Porchlight'],
    ['a user file that shares the name goes as audio', { requestId: null }, 'sourceAudio Porchlight wav-of-Porchlight'],
    ['a catalogue loop that shares the name goes as audio', { requestId: 1_000_001 }, 'sourceAudio Porchlight wav-of-Porchlight'],
  ])('%s', (_name, over, expected) => {
    expect(play([['ready'], ['source', { name: 'Porchlight', ...over }]], [[-11, 'Porchlight']])).toEqual([expected]);
  });
});
