// The listen buttons' glyph: a triangle to start, two bars while playing.
export function PlayPauseIcon({ playing }: { playing: boolean }) {
  return (
    <svg width="12" height="12" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      {playing ? (
        <>
          <rect x="6" y="5" width="4" height="14" />
          <rect x="14" y="5" width="4" height="14" />
        </>
      ) : (
        <path d="M7 4v16l13-8z" />
      )}
    </svg>
  );
}
