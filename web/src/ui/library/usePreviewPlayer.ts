// The library's one preview player: a single audio element shared by every loop, so only
// one preview sounds at a time.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface PreviewPlayer {
  /** Key of the loop whose preview plays, or null. */
  playing: string | null;
  /** Plays `url` under `key`, or pauses when `key` is the one playing. */
  toggle(key: string, url: string): void;
  pause(): void;
}

const TYPING = new Set(['INPUT', 'SELECT', 'TEXTAREA']);

export function usePreviewPlayer(): PreviewPlayer {
  const audio = useRef<HTMLAudioElement | null>(null);
  const sourceKey = useRef<string | null>(null);
  const playingRef = useRef<string | null>(null);
  const attempt = useRef(0);
  const [playing, setPlayingState] = useState<string | null>(null);

  const setPlaying = useCallback((key: string | null) => {
    playingRef.current = key;
    setPlayingState(key);
  }, []);

  const element = useCallback(() => {
    if (!audio.current) {
      const el = new Audio();
      el.loop = true;
      // A source that cannot be loaded or decoded ends its preview.
      el.addEventListener('error', () => setPlaying(null));
      audio.current = el;
    }
    return audio.current;
  }, [setPlaying]);

  const start = useCallback(
    (el: HTMLAudioElement, key: string | null) => {
      const n = ++attempt.current;
      setPlaying(key);
      let started: Promise<void> | undefined;
      try {
        started = el.play();
      } catch {
        started = Promise.reject(new Error('play refused'));
      }
      // Only the latest start may clear the mark: an older one is rejected whenever it
      // is interrupted by a newer source or a pause.
      void started?.catch(() => {
        if (attempt.current === n) setPlaying(null);
      });
    },
    [setPlaying],
  );

  const pause = useCallback(() => {
    attempt.current++;
    audio.current?.pause();
    setPlaying(null);
  }, [setPlaying]);

  const toggle = useCallback(
    (key: string, url: string) => {
      if (playingRef.current === key) return pause();
      const el = element();
      el.src = url;
      el.loop = true;
      sourceKey.current = key;
      start(el, key);
    },
    [element, pause, start],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.code !== 'Space' && e.key !== ' ') || e.repeat) return;
      const target = e.target as Element | null;
      if (target && TYPING.has(target.tagName)) return;
      const el = audio.current;
      if (!el || !el.getAttribute('src')) return;
      e.preventDefault();
      e.stopPropagation();
      if (playingRef.current !== null) pause();
      else start(el, sourceKey.current);
    };
    // Captured on the window so the workspace underneath never sees the key.
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [pause, start]);

  // Leaving the library stops the preview.
  useEffect(() => () => audio.current?.pause(), []);

  return { playing, toggle, pause };
}
