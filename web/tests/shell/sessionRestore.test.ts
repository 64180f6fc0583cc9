import { describe, expect, test, vi } from 'vitest';
import type { RestoreMessage } from '../../src/shell/bridgeSchema';
import { DEMO_LOOPS, type LoopItem } from '../../src/shell/loopList';
import { missingLoopText, restoreSource, unreadableSourceText, type RestoreDeps } from '../../src/shell/sessionRestore';

const STARTERS: LoopItem[] = [
  { name: 'Starter One', bpm: 90, url: 'larderapi/plugin/starterloops/audio/one.wav' },
  { name: 'Starter Two', bpm: 100, url: 'larderapi/plugin/starterloops/audio/two.wav' },
];

function deps(list: readonly LoopItem[] = STARTERS, failing: string[] = []) {
  const fetched: string[] = [];
  const d: RestoreDeps = {
    fetchBytes: async (url) => {
      fetched.push(url);
      if (failing.includes(url)) throw new Error('HTTP 404 for ' + url);
      return new TextEncoder().encode(url).buffer as ArrayBuffer;
    },
    loopList: async () => list,
  };
  return { d, fetched };
}

const msg = (over: Partial<RestoreMessage>): RestoreMessage => ({ uiState: '{"gridDiv":4}', name: 'Take 3.wav', bpm: 104, demo: false, ...over });

describe('finding the restored audio', () => {
  test.each<[string, Partial<RestoreMessage>, readonly LoopItem[], string]>([
    ['a user source is the stored WAV', {}, STARTERS, 'restore.wav'],
    ['a starter loop is found by name in the list', { demo: true, name: 'Starter Two' }, STARTERS, STARTERS[1].url],
    ['a demo loop is found among the demo loops when the starter list replaced them', { demo: true, name: DEMO_LOOPS[2].name }, STARTERS, DEMO_LOOPS[2].url],
  ])('%s', async (_name, over, list, url) => {
    const { d, fetched } = deps(list);
    const r = await restoreSource(msg(over), d, vi.fn());
    expect(fetched).toEqual([url]);
    expect(r.ok).toBe(true);
  });

  test('a loop of the list waits for the list: the starter loops that arrive late are searched', async () => {
    let arrive!: (l: readonly LoopItem[]) => void;
    const list = new Promise<readonly LoopItem[]>((r) => (arrive = r));
    const { d, fetched } = deps();
    const pending = restoreSource(msg({ demo: true, name: 'Starter One' }), { ...d, loopList: () => list }, vi.fn());
    await Promise.resolve();
    expect(fetched).toEqual([]);
    arrive(STARTERS);
    expect((await pending).ok).toBe(true);
    expect(fetched).toEqual([STARTERS[0].url]);
  });

  test('a loop that is in no list loads nothing, so its edits land on no other loop', async () => {
    const { d, fetched } = deps();
    const r = await restoreSource(msg({ demo: true, name: 'Gone Loop' }), d, vi.fn());
    expect(r).toEqual({ ok: false, text: missingLoopText('Gone Loop') });
    expect(fetched).toEqual([]);
  });

  test.each<[string, Partial<RestoreMessage>, string, string]>([
    ['the stored WAV cannot be fetched', {}, 'restore.wav', unreadableSourceText('Take 3.wav')],
    ['the list loop cannot be fetched', { demo: true, name: 'Starter One' }, STARTERS[0].url, missingLoopText('Starter One')],
  ])('when %s the page says so and logs it', async (_name, over, failing, text) => {
    const log = vi.fn();
    const r = await restoreSource(msg(over), deps(STARTERS, [failing]).d, log);
    expect(r).toEqual({ ok: false, text });
    expect(log).toHaveBeenCalledWith('session restore failed:', expect.any(Error));
  });
});

describe('the load request and its edit state', () => {
  test('the request takes the restore id, the name and a tempo only when one is known', async () => {
    for (const [bpm, expected] of [[104, 104], [0, null], [-3, null]] as const) {
      const r = await restoreSource(msg({ bpm }), deps().d, vi.fn());
      if (!r.ok) throw new Error('not restored');
      expect(r.request).toMatchObject({ id: 500000, name: 'Take 3.wav', bpm: expected });
      expect(r.editState).toEqual({ gridDiv: 4 });
    }
  });

  test.each(['{"gridDiv":', '[1,2]', '"text"', 'null', ''])('a malformed edit state %j still loads the source, without edits', async (uiState) => {
    const log = vi.fn();
    const r = await restoreSource(msg({ uiState }), deps().d, log);
    expect(r.ok && r.request.id).toBe(500000);
    expect(r.ok && r.editState).toBeNull();
    expect(log).toHaveBeenCalledWith('session restore failed:', expect.anything());
  });
});
