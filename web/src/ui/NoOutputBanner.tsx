// Said over the loop while an audition or a pad plays and no audio output can carry it: the
// playhead and the meters move all the same, and would otherwise look like sound.
export function NoOutputBanner() {
  return (
    <div className="tgf-banner tgf-banner--alert" role="alert" data-testid="no-audio-output">
      <strong>No audio output</strong> — what plays here is heard nowhere. Choose an output device in the audio settings.
    </div>
  );
}
