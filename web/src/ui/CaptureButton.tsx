export function CaptureButton({ capturing, seconds, onPress }: { capturing: boolean; seconds: number; onPress(): void }) {
  return (
    <button
      type="button"
      className={'tgf-hbtn' + (capturing ? ' is-capturing' : '')}
      data-tour="capture"
      title="Capture from the track — play your DAW; Thimble Groove records what it hears and cuts the loop"
      onClick={onPress}
    >
      <span className="tgf-cap-lamp" />
      {capturing ? 'Stop · ' + (Number(seconds) || 0).toFixed(1) + 's' : 'Capture'}
    </button>
  );
}
