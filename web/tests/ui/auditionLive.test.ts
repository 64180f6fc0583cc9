// The live audition values reach only the parts under their provider; a part placed outside
// it fails at once instead of showing a meter that never moves.
import { describe, expect, test } from 'vitest';
import { createElement as h } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { AuditionLive, usePadFeed, usePlayProgress } from '../../src/ui/extract/auditionLive';
import { createAuditionEngine } from '../../src/audition/engine';
import type { AuditionModel } from '../../src/ui/extract/useAudition';
import { MIX_DEFAULT } from '../../src/shell/settings';
import { rig } from '../audition/fakeAudio';

function audition(): AuditionModel {
  const engine = createAuditionEngine(rig().deps, MIX_DEFAULT);
  return { engine, state: engine.state() } as unknown as AuditionModel;
}

function Meter() {
  const feed = usePadFeed();
  return h('span', { 'data-pings': feed.pings.length, 'data-head': String(feed.playhead()) });
}

function Head() {
  return h('span', null, String(usePlayProgress(2)));
}

describe('the live audition values', () => {
  test.each([
    { part: 'a pad meter', probe: Meter },
    { part: 'a playhead', probe: Head },
  ])('$part outside the provider fails loudly', ({ probe }) => {
    expect(() => renderToStaticMarkup(h(probe))).toThrow(/outside its AuditionLive provider/);
  });

  test('under the provider the meters read the engine\u2019s own pings and playhead, and an idle audition shows no playhead', () => {
    const a = audition();
    a.engine.padPings().push({ band: 'low', amp: 0.9, at: 0 });
    const html = renderToStaticMarkup(h(AuditionLive, { audition: a, children: [h(Meter, { key: 1 }), h(Head, { key: 2 })] }));
    expect(html).toBe('<span data-pings="1" data-head="null"></span><span>null</span>');
  });
});
