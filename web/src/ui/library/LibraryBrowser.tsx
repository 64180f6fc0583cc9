// The Larder library: the catalogue's loop packs, their loops with previews, and a loop
// handed to the Extract workspace to take its groove.
import './library.css';
import { useEffect, useRef, useState } from 'react';
import { assetName, audioAssets, browseFailedText, libraryPacks, loopCount, packPath, RELEASES_PATH, type Asset, type Pack } from '../../library/catalogue';
import { CONTENT_API_BASE, previewAudioUrl } from '../../shell/endpoints';
import { imageWidth } from '../../shell/imageWidth';
import { WaveformStrip } from '../WaveformStrip';
import { usePreviewPlayer } from './usePreviewPlayer';

const PACK_FAILED = "Couldn't load that pack.";
const TAGLINE = 'drum loops to take a groove from';

async function getJson(url: string): Promise<unknown> {
  const res = await fetch(url);
  if (!res.ok) throw new Error('HTTP ' + res.status + ' for ' + url);
  return res.json();
}

const assetKey = (a: Asset) => String(a.id);

const PlayIcon = () => (
  <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
    <path d="M2 1l7 4-7 4z" fill="currentColor" />
  </svg>
);
const PauseIcon = () => (
  <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
    <rect x="1.5" y="1" width="2.5" height="8" fill="currentColor" />
    <rect x="6" y="1" width="2.5" height="8" fill="currentColor" />
  </svg>
);
const BackChevron = () => (
  <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
    <path d="M6.5 1.5 3 5l3.5 3.5" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);

export function LibraryBrowser({ onClose, onExtract }: { onClose(): void; onExtract(asset: Asset): void }) {
  const [packs, setPacks] = useState<Pack[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState<{ pack: Pack; assets: Asset[] } | null>(null);
  const [busy, setBusy] = useState(false);
  const shown = useRef(true);
  const player = usePreviewPlayer();

  useEffect(() => {
    shown.current = true;
    getJson(RELEASES_PATH)
      .then((body) => shown.current && setPacks(libraryPacks(body)))
      .catch((e) => {
        console.error('larder browse failed:', e);
        if (shown.current) setError(browseFailedText(CONTENT_API_BASE));
      });
    return () => {
      shown.current = false;
    };
  }, []);

  const openPack = async (pack: Pack) => {
    setBusy(true);
    try {
      const path = packPath(pack.id);
      if (path === null) throw new Error('pack without a usable id');
      const assets = audioAssets(await getJson(path));
      if (assets === null) throw new Error('pack without assets');
      if (shown.current) setOpen({ pack, assets });
    } catch {
      if (shown.current) setError(PACK_FAILED);
    } finally {
      if (shown.current) setBusy(false);
    }
  };

  const extract = (asset: Asset) => {
    player.pause();
    onExtract(asset);
  };

  return (
    <div className="fp-browser">
      <div className="fp-head">
        {open ? (
          <>
            <button type="button" className="fp-key" title="Back to all packs" onClick={() => setOpen(null)}>
              <BackChevron />
              Larder
            </button>
            <span className="fp-sep">›</span>
            <strong className="fp-head-title">{open.pack.title}</strong>
          </>
        ) : (
          <span className="fp-head-brand">
            <span className="fp-gold">The Larder</span> <span className="fp-head-sub">Fennel Works's library · {TAGLINE}</span>
          </span>
        )}
        <span className="fp-flex" />
        <button type="button" className="fp-key" aria-label="Close the Larder library" onClick={onClose}>
          Close
        </button>
      </div>
      <div className="fp-body fp-scroll">
        {error && <div className="fp-message">{error}</div>}
        {!error && !packs && <div className="fp-message">Opening the Larder…</div>}
        {open ? (
          <PackView pack={open.pack} assets={open.assets} playing={player.playing} onPlay={(a, url) => player.toggle(assetKey(a), url)} onExtract={extract} />
        ) : (
          packs && (
            <div className="fp-grid">
              {packs.map((p, i) => (
                <button
                  key={i + ':' + String(p.id)}
                  type="button"
                  className="fp-cover"
                  disabled={busy}
                  title={p.title + (p.artist ? ' — ' + p.artist : '')}
                  onClick={() => void openPack(p)}
                >
                  <span className="fp-cover-art">{p.artworkUrlSm && <img src={imageWidth(p.artworkUrlSm, 200) ?? undefined} alt="" draggable={false} />}</span>
                  <span className="fp-cover-title">{p.title}</span>
                  {p.artist && <span className="fp-cover-artist">{p.artist}</span>}
                </button>
              ))}
            </div>
          )
        )}
      </div>
    </div>
  );
}

function PackView({
  pack,
  assets,
  playing,
  onPlay,
  onExtract,
}: {
  pack: Pack;
  assets: Asset[];
  playing: string | null;
  onPlay(a: Asset, url: string): void;
  onExtract(a: Asset): void;
}) {
  return (
    <div className="fp-pack">
      <div className="fp-pack-head">
        <span className="fp-pack-art">{pack.artworkUrlSm && <img src={imageWidth(pack.artworkUrlSm, 112) ?? undefined} alt="" draggable={false} />}</span>
        <div>
          <div className="fp-pack-title">{pack.title}</div>
          <div className="fp-pack-sub">
            {pack.artist ? pack.artist + ' · ' : ''}
            {loopCount(assets.length)}
          </div>
        </div>
      </div>
      {assets.length === 0 ? (
        <div className="fp-message">No audio loops in this pack.</div>
      ) : (
        <div className="fp-strips">
          {assets.map((a, i) => {
            const on = playing === assetKey(a);
            const url = previewAudioUrl(a.id);
            const peaks = a.waveform?.peaks;
            const tone = a.waveform?.tone;
            return (
              <div key={i + ':' + String(a.id)} className="fp-strip" data-on={on ? 'true' : 'false'}>
                <button
                  type="button"
                  className="fp-key fp-key--icon"
                  aria-label={on ? 'Pause preview' : 'Play preview'}
                  data-on={on ? 'true' : 'false'}
                  disabled={url === null}
                  onClick={() => url && onPlay(a, url)}
                >
                  {on ? <PauseIcon /> : <PlayIcon />}
                </button>
                <span className="fp-strip-name">{assetName(a)}</span>
                <span className="fp-strip-wave">
                  {Array.isArray(peaks) && peaks.length > 0 && <WaveformStrip peaks={peaks} tone={Array.isArray(tone) ? tone : null} bars={72} height={22} />}
                </span>
                <span className="fp-well fp-lcd fp-bpm">{a.bpm ? a.bpm + ' BPM' : '—'}</span>
                <button type="button" className="fp-key" data-on="true" title="Extract groove — loads it into the phrase" onClick={() => onExtract(a)}>
                  Extract groove
                </button>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
