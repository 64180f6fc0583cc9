import { describe, expect, test } from 'vitest';
import type { ToNativeMessage } from '../../src/shell/bridgeSchema';
import { createSessionSync, RESTORE_REQUEST_ID } from '../../src/shell/sessionSync';
import {
  asciiBase64Text,
  SINGLE_MESSAGE_MAX_CHARS,
  stringBase64Text,
  UPLOAD_CHUNK_CHARS,
  uploadMessages,
  type Base64Text,
  type SourceAudio,
} from '../../src/shell/sourceUpload';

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
    const messages = [...uploadMessages({ name: 'take', bpm: 92 }, stringBase64Text(text(length)), () => 'x' + ++n)];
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

  test('text held as ASCII codes is sent as the same text', () => {
    const t = text(2_500_001);
    const codes = Uint8Array.from(t, (c) => c.charCodeAt(0));
    const viaCodes = [...uploadMessages({ name: 'take', bpm: 92 }, asciiBase64Text(codes), () => 'x1')];
    expect(viaCodes).toEqual([...uploadMessages({ name: 'take', bpm: 92 }, stringBase64Text(t), () => 'x1')]);
  }, 30_000);

  test('a loop of the list goes by name alone; no tempo is 0', () => {
    expect([...uploadMessages({ name: 'Porchlight', bpm: null }, null, () => 'x1')]).toEqual([{ type: 'sourceAudio', demo: true, name: 'Porchlight', bpm: 0 }]);
  });

  test('the chunk length keeps every chunk whole base64 and the single-message limit lies above it', () => {
    expect(UPLOAD_CHUNK_CHARS % 4).toBe(0);
    expect(SINGLE_MESSAGE_MAX_CHARS).toBeGreaterThan(UPLOAD_CHUNK_CHARS);
  });
});

/** A source whose encoding is `slow` answers at its ['encoded'] step; one that `fails` answers with an error. */
type TestSource = Partial<SourceAudio> & { name: string; slow?: boolean; fails?: boolean; chars?: number };

type Step =
  | ['ready']
  | ['source', TestSource]
  | ['edits', string]
  | ['refused']
  /** The encoding of the source of this name ends. */
  | ['encoded', string]
  /** One turn of the event loop between the chunks of an upload. */
  | ['turn'];

/**
 * Runs the steps, each followed by whatever it sets off, and gives what went to the native
 * side, one short line per message.
 */
async function play(steps: Step[], listLoops: [number, string][] = []) {
  const sent: string[] = [];
  const errors: string[] = [];
  const encodings = new Map<string, () => void>();
  const turns: (() => void)[] = [];
  const wavsAsked: string[] = [];
  const sync = createSessionSync({
    send: (m) => {
      if (m.type === 'uiState') sent.push('uiState ' + m.json);
      else if (m.type === 'sourceAudio') sent.push('sourceAudio ' + m.name + (m.demo ? ' by name' : ' ' + m.wavBase64));
      else if (m.type === 'sourceAudioBegin') sent.push(`sourceAudioBegin ${m.id} ${m.name}`);
      else if (m.type === 'sourceAudioChunk') sent.push(`sourceAudioChunk ${m.id} ${m.data.slice(0, 12)}`);
      else if (m.type === 'sourceAudioEnd') sent.push(`sourceAudioEnd ${m.id}`);
      else sent.push(m.type);
    },
    isListLoop: (id, name) => listLoops.some(([i, n]) => i === id && n === name),
    nextTurn: () => new Promise<void>((r) => turns.push(r)),
    logError: (m) => errors.push(m),
  });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  for (const step of steps) {
    if (step[0] === 'ready') sync.readyAnswered();
    else if (step[0] === 'edits') sync.editState(step[1]);
    else if (step[0] === 'refused') sync.refused();
    else if (step[0] === 'encoded') encodings.get(step[1])!();
    else if (step[0] === 'turn') turns.shift()!();
    else {
      const { slow, fails, chars, ...over } = step[1];
      const name = over.name;
      // A long text starts with the source's name, so each chunk shows whose it is.
      const body = chars ? (name + ':').padEnd(chars, 'A') : 'wav-of-' + name;
      const wav = () => {
        wavsAsked.push(name);
        if (!slow) return fails ? Promise.reject(new Error('no worker')) : Promise.resolve(stringBase64Text(body));
        return new Promise<Base64Text>((resolve, reject) =>
          encodings.set(name, () => (fails ? reject(new Error('no worker')) : resolve(stringBase64Text(body)))),
        );
      };
      sync.source({ bpm: null, requestId: null, untouched: true, wav, ...over });
    }
    await settle();
  }
  return { sent, errors, wavsAsked, turnsWaiting: turns.length };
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
    ['a restored source goes again once a part of it has replaced it in the project',
      [['ready'], ['source', { name: 'Song', requestId: RESTORE_REQUEST_ID }], ['edits', 'R'], ['source', { name: 'Song', requestId: RESTORE_REQUEST_ID, untouched: false }], ['edits', 'P'], ['source', { name: 'Song', requestId: RESTORE_REQUEST_ID }], ['edits', 'M']],
      ['uiState R', 'sourceAudio Song wav-of-Song', 'uiState P', 'sourceAudio Song wav-of-Song', 'uiState M']],
    ['a restored source that is trimmed is new audio',
      [['ready'], ['source', { name: 'Take 3.wav', requestId: RESTORE_REQUEST_ID, untouched: false }], ['edits', 'T']],
      ['sourceAudio Take 3.wav wav-of-Take 3.wav', 'uiState T']],
    ['after a refused source its edits wait for the next source, and go even when equal to what was sent before',
      [['ready'], ['source', { name: 'big.wav' }], ['edits', 'E'], ['refused'], ['edits', 'E2'], ['source', { name: 'small.wav' }], ['edits', 'E']],
      ['sourceAudio big.wav wav-of-big.wav', 'uiState E', 'sourceAudio small.wav wav-of-small.wav', 'uiState E']],
  ])('%s', async (_name, steps, expected) => {
    expect((await play(steps)).sent).toEqual(expected);
  });

  test.each<[string, Partial<SourceAudio>, string]>([
    ['an untouched loop of the list goes by name', { requestId: -11 }, 'sourceAudio Porchlight by name'],
    ['a trimmed loop of the list goes as audio', { requestId: -11, untouched: false }, 'sourceAudio Porchlight wav-of-Porchlight'],
    ['a user file that shares the name goes as audio', { requestId: null }, 'sourceAudio Porchlight wav-of-Porchlight'],
    ['a catalogue loop that shares the name goes as audio', { requestId: 1_000_001 }, 'sourceAudio Porchlight wav-of-Porchlight'],
  ])('%s', async (_name, over, expected) => {
    const { sent, wavsAsked } = await play([['ready'], ['source', { name: 'Porchlight', ...over }]], [[-11, 'Porchlight']]);
    expect(sent).toEqual([expected]);
    // A loop that goes by name is never encoded.
    expect(wavsAsked).toEqual(expected.endsWith('by name') ? [] : ['Porchlight']);
  });
});

describe('what the project is sent while a source is encoded away from the page', () => {
  // Three chunks: 2,500,000 characters.
  const big = (name: string): TestSource => ({ name, chars: 2_500_000 });
  const upload = (id: string, name: string) => [
    `sourceAudioBegin ${id} ${name}`,
    `sourceAudioChunk ${id} ${(name + ':').padEnd(12, 'A')}`,
    `sourceAudioChunk ${id} AAAAAAAAAAAA`,
    `sourceAudioChunk ${id} AAAAAAAAAAAA`,
    `sourceAudioEnd ${id}`,
  ];
  test.each<[string, Step[], string[]]>([
    ['an edit state made while its source encodes goes after the source',
      [['ready'], ['source', { name: 'a', slow: true }], ['edits', 'E1'], ['edits', 'E2'], ['encoded', 'a']],
      ['sourceAudio a wav-of-a', 'uiState E2']],
    ['ready answered while the source encodes: the source goes once encoded, then its edits',
      [['source', { name: 'a', slow: true }], ['edits', 'E1'], ['ready'], ['encoded', 'a']],
      ['sourceAudio a wav-of-a', 'uiState E1']],
    ['a source encoded before ready waits for ready',
      [['source', { name: 'a', slow: true }], ['encoded', 'a'], ['edits', 'E1']],
      []],
    ['a source encoded before ready goes at ready, then its edits',
      [['source', { name: 'a', slow: true }], ['encoded', 'a'], ['edits', 'E1'], ['ready']],
      ['sourceAudio a wav-of-a', 'uiState E1']],
    ['a newer source supersedes an older still encoding: the older never goes, even when it ends last',
      [['ready'], ['source', { name: 'a', slow: true }], ['edits', 'Ea'], ['source', { name: 'b', slow: true }], ['edits', 'Eb'], ['encoded', 'b'], ['encoded', 'a']],
      ['sourceAudio b wav-of-b', 'uiState Eb']],
    ['an older source whose encoding ends while a newer one encodes does not go',
      [['ready'], ['source', { name: 'a', slow: true }], ['source', { name: 'b', slow: true }], ['encoded', 'a'], ['edits', 'Eb'], ['encoded', 'b']],
      ['sourceAudio b wav-of-b', 'uiState Eb']],
    ['before ready, only the newest of the sources encoded goes',
      [['source', { name: 'a', slow: true }], ['source', { name: 'b', slow: true }], ['encoded', 'a'], ['ready'], ['encoded', 'b']],
      ['sourceAudio b wav-of-b']],
    ['a loop of the list supersedes a source still encoding',
      [['ready'], ['source', { name: 'a', slow: true }], ['source', { name: 'Porchlight', requestId: -11 }], ['edits', 'Ep'], ['encoded', 'a']],
      ['sourceAudio Porchlight by name', 'uiState Ep']],
    ['the restored audio supersedes a source still encoding and is not sent back',
      [['source', { name: 'a', slow: true }], ['ready'], ['source', { name: 'Take 3.wav', requestId: RESTORE_REQUEST_ID }], ['edits', 'R'], ['encoded', 'a']],
      ['uiState R']],
    ['a large source goes a chunk a turn, and its edits after its end',
      [['ready'], ['source', big('a')], ['edits', 'E'], ['turn'], ['turn'], ['turn']],
      [...upload('x1', 'a'), 'uiState E']],
    ['a newer source stops a large one half sent; the newer one\'s own message drops it on the native side',
      [['ready'], ['source', big('a')], ['edits', 'Ea'], ['turn'], ['source', { name: 'b' }], ['edits', 'Eb'], ['turn']],
      [...upload('x1', 'a').slice(0, 2), 'sourceAudio b wav-of-b', 'uiState Eb']],
    ['a newer large source stops an older one half sent and goes whole under its own id',
      [['ready'], ['source', big('a')], ['turn'], ['source', big('b')], ['turn'], ['turn'], ['turn'], ['turn']],
      [...upload('x1', 'a').slice(0, 2), ...upload('x2', 'b')]],
    ['an edit state refused while a source goes waits for that source\'s end',
      [['ready'], ['source', { name: 'a' }], ['edits', 'Ea'], ['source', big('b')], ['refused'], ['edits', 'Eb'], ['turn'], ['turn'], ['turn']],
      ['sourceAudio a wav-of-a', 'uiState Ea', ...upload('x1', 'b'), 'uiState Eb']],
  ])('%s', async (_name, steps, expected) => {
    const { sent, turnsWaiting } = await play(steps, [[-11, 'Porchlight']]);
    expect(sent).toEqual(expected);
    expect(turnsWaiting).toBe(0);
  }, 30_000);

  test('a source that cannot be encoded is reported and sends nothing; its edits wait for the next source', async () => {
    const { sent, errors } = await play([['ready'], ['source', { name: 'a', fails: true }], ['edits', 'Ea'], ['source', { name: 'b' }], ['edits', 'Eb']]);
    expect(sent).toEqual(['sourceAudio b wav-of-b', 'uiState Eb']);
    expect(errors).toHaveLength(1);
  });

  test('an encoding that fails after a newer source took over is no error', async () => {
    const { sent, errors } = await play([['ready'], ['source', { name: 'a', slow: true, fails: true }], ['source', { name: 'b' }], ['encoded', 'a']]);
    expect(sent).toEqual(['sourceAudio b wav-of-b']);
    expect(errors).toEqual([]);
  });
});
