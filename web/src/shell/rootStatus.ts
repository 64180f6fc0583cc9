// The status line and the loop picker's source tag, from the root's state.
import { savedPlace } from './savedPlace';

export interface SavedNotice {
  ok: boolean;
  filename: string;
  path?: string;
  /** Why it could not be saved, when the native side said. */
  reason?: string;
}

export interface StatusInputs {
  saved: SavedNotice | null;
  /** What became of the project's source: a restore that found no audio, a source it could not keep. */
  sessionNotice?: string | null;
  busy: boolean;
  capturing: boolean;
  loadId: number | null;
  hostBpm: number;
  /** The native side says no audio input can reach a capture (a standalone without an input device). */
  noAudioInput?: boolean;
  /** The native side plays an audition or a pad. */
  previewPlaying?: boolean;
  /** The native side says nothing it plays can be heard (a standalone without an output device). */
  noAudioOutput?: boolean;
  /** The page runs inside a host, whose transport and tempo it follows; not in the standalone. */
  inHost?: boolean;
}

export const NO_AUDIO_INPUT_TEXT = 'no audio input — choose an input device in the audio settings';
export const NO_AUDIO_OUTPUT_TEXT = 'no audio output — nothing you play is heard; choose an output device in the audio settings';
const NO_HOST_TEMPO_TEXT = 'play the DAW so the host tempo comes through';
const STANDALONE_TEXT = 'capture records what comes in at the audio input';

function savedText(saved: SavedNotice): string {
  if (!saved.ok) return "couldn't save " + saved.filename + (saved.reason ? ' (' + saved.reason + ')' : '');
  // A save through the dialog lands wherever the user chose, so the answer's path names the place.
  const place = savedPlace(saved.path);
  return place ? 'saved to ' + place + ' › ' + saved.filename : 'saved ' + saved.filename;
}

export function statusText(s: StatusInputs): string {
  if (s.saved) return savedText(s.saved);
  if (s.previewPlaying && s.noAudioOutput) return NO_AUDIO_OUTPUT_TEXT;
  if (s.sessionNotice) return s.sessionNotice;
  if (s.busy) return 'finding the loop…';
  if (s.capturing && s.noAudioInput) return NO_AUDIO_INPUT_TEXT;
  if (s.capturing) return 'listening to the track…';
  if (s.loadId != null && s.loadId < 0) return 'starter loop loaded — capture your track to steal its pocket';
  if (s.hostBpm > 0) return 'host tempo ' + Math.floor(s.hostBpm + 0.5) + ' BPM';
  // The standalone has no DAW to play.
  return s.inHost ? NO_HOST_TEMPO_TEXT : STANDALONE_TEXT;
}

export function loopTag(loadId: number | null, hasCaptureTake: boolean): string {
  const id = loadId ?? 0;
  if (id < 0) return 'Starter';
  if (id >= 1_000_000) return 'Larder';
  if (hasCaptureTake) return 'DAW';
  return 'File';
}

/**
 * Shows each saved notice for `lifetimeMs` after the latest one arrived: a newer notice
 * cancels the pending clear of the older one.
 */
export function savedNoticeKeeper(show: (notice: SavedNotice | null) => void, lifetimeMs = 8000): (notice: SavedNotice) => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return (notice) => {
    show(notice);
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      show(null);
    }, lifetimeMs);
  };
}
