// The first-run walk through the workspace. Targets name `data-tour` anchors; a step
// whose anchor is not on the screen shows its card without a spotlight.
export interface TourStep {
  title: string;
  body: string;
  target?: string;
}

export type TourAnchor = 'capture' | 'transients' | 'trim' | 'pocket' | 'midiout' | 'audition' | 'keys' | 'export';

export const tourTarget = (anchor: TourAnchor) => `[data-tour="${anchor}"]`;

export const TOUR_STEPS: readonly TourStep[] = [
  {
    title: 'Steal the pocket',
    body: 'Thimble Groove listens to a drum loop and hands you its groove as MIDI — every hit\u2019s timing and velocity, unquantized. The feel stays; the sounds become yours.',
  },
  {
    title: 'Get audio in',
    target: tourTarget('capture'),
    body: 'Three ways: CAPTURE FROM TRACK records whatever\u2019s playing through the plugin, drop any audio file onto the window, or pick a starter loop from the Try menu to explore right now.',
  },
  {
    title: 'Fix the detection',
    target: tourTarget('transients'),
    body: 'In TRANSIENTS, click a hit to re-assign its voice (kick → snare → hat), drag it up and down to set velocity, or shift-click to select and press Delete to remove it (Delete over a hovered hit works too). Click empty space to set where playback starts. The balance sliders in DETECT tune how eagerly each voice is heard.',
  },
  {
    title: 'Trim it yourself',
    target: tourTarget('trim'),
    body: 'Capture grabbed too much, or the auto-cut missed the end? TRIM opens the full source with draggable in/out handles — set the in point, hit a bar button (1/2/4/8) for an exact musical length, Apply. The original is always kept.',
  },
  {
    title: 'Reshape the feel',
    target: tourTarget('pocket'),
    body: 'THE POCKET shows every hit against the grid — drag a dot up to push it earlier, down to drag it later. In GROOVE DNA, click a step to mute every hit on it.',
  },
  {
    title: 'Edit the MIDI',
    target: tourTarget('midiout'),
    body: 'MIDI OUT is a real editor: click selects a note, shift-click and lasso build a selection, drag moves it (across lanes too), Delete removes, and double-click on empty space adds a hit.',
  },
  {
    title: 'Trust your ears',
    target: tourTarget('audition'),
    body: 'PLAY MIDI auditions the extracted groove through a real Fennel Works kit; PLAY BOTH layers it over the original in lockstep — if it sounds doubled, the pocket transferred. Spacebar toggles playback.',
  },
  {
    title: 'Play it in',
    target: tourTarget('keys'),
    body: 'The PREVIEW KEYS play the current kit — click them or hit the mapped notes on your MIDI controller (they flash with the groove too). Arm REC and play along while the loop runs to punch new hits into the MIDI, unquantized; CLICK and 1-BAR COUNT-IN keep you honest.',
  },
  {
    title: 'Take it home',
    target: tourTarget('export'),
    body: 'Pick your sampler\u2019s drum map, then drag the gold strip at the bottom straight onto your DAW timeline. The LARDER LIBRARY tab holds the full catalog.',
  },
];
