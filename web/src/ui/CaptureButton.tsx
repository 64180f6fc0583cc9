export function CaptureButton({ capturing, seconds, noInput = false, onPress }: { capturing: boolean; seconds: number; noInput?: boolean; onPress(): void }) {
  return (
    <button
      type="button"
      className={'tgf-hbtn' + (capturing ? ' is-capturing' : '')}
      data-tour="capture"
      title="Capture from the track — play your DAW; Thimble Groove records what it hears and cuts the loop"
      onClick={onPress}
    >
      <span className="tgf-cap-lamp" />
      {capturing ? 'Stop · ' + (noInput ? 'no input' : (Number(seconds) || 0).toFixed(1) + 's') : 'Capture'}
    </button>
  );
}
