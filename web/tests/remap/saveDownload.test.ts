import { describe, expect, test } from 'vitest';
import { base64ToBytes } from '../../src/formats/base64';
import { MAX_SAVE_BYTES, saveDownload } from '../../src/ui/remap/saveDownload';

function bridgeWindow() {
  const sent: { id: string; payload: any }[] = [];
  const win = { __JUCE__: { backend: { emitEvent: (id: string, payload: unknown) => sent.push({ id, payload }), addEventListener: () => {} } } } as unknown as Window;
  return { win, sent };
}

describe('saving through the bridge', () => {
  test('sends downloadFree with the name and the file as base64', () => {
    const { win, sent } = bridgeWindow();
    expect(saveDownload('Pack [AD2].zip', Uint8Array.from([0x50, 0x4b, 5, 6, 0xff]), win)).toBe('sent');
    expect(sent).toHaveLength(1);
    expect(sent[0].id).toBe('tgToNative');
    expect(sent[0].payload.type).toBe('downloadFree');
    expect(sent[0].payload.filename).toBe('Pack [AD2].zip');
    expect(Array.from(base64ToBytes(sent[0].payload.base64)!)).toEqual([0x50, 0x4b, 5, 6, 0xff]);
  });

  test('a file of 64 MiB or more is refused here, since the native side would drop it unanswered', () => {
    const { win, sent } = bridgeWindow();
    expect(saveDownload('big.zip', new Uint8Array(MAX_SAVE_BYTES), win)).toBe('too big');
    expect(sent).toEqual([]);
    expect(MAX_SAVE_BYTES).toBe(67_108_864);
  });
});
