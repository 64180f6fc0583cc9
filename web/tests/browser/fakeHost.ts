// A stand-in for a host whose transport rolls, and for the plug-in inside it, behind the fake
// bridge: it plays the loop the page hands it (in time only: it keeps where the loop stands),
// starts an armed loop on its own bar lines, keeps the loop's place when a new loop arrives,
// and pushes the native state every 100 ms as the editor does, so that the page hears of a
// start on the bar only at the push after it. What it did, and where its loop stood when a
// note reached the page, go into `__fakeHost.log`.
//
// It lives in local storage as well, so that a page loaded again (the plug-in window closed
// and opened) finds the host still rolling and its audition still playing. Its source text goes
// into the served document after the fake bridge, so it must stay self-contained.
export function installFakeHost(): void {
  const w = window as any;
  const KEY = 'tgFakeHost';
  /** Milliseconds on a clock that goes on across page loads. */
  const now = () => performance.timeOrigin + performance.now();
  const BPM = 120;
  const BAR_MS = (4 * 60 * 1000) / BPM;
  type Loop = { len: number; playing: boolean; from: number; since: number };
  let saved: { t0: number; loop: Loop | null; armed: number | null; log: any[] } | null = null;
  try {
    saved = JSON.parse(localStorage.getItem(KEY) || 'null');
  } catch (e) {
    saved = null;
  }
  const host = {
    t0: saved ? saved.t0 : now(),
    loop: saved ? saved.loop : (null as Loop | null),
    armed: saved ? saved.armed : (null as number | null),
    log: saved ? saved.log : ([] as any[]),
    barTimer: 0 as any,
  };
  let saving = 0 as any;
  // Written a moment later: a note is handed on at once, not after a write to storage.
  const save = () => {
    clearTimeout(saving);
    saving = setTimeout(() => {
      try {
        localStorage.setItem(KEY, JSON.stringify({ t0: host.t0, loop: host.loop, armed: host.armed, log: host.log }));
      } catch (e) {
        // a scenario that does not reload needs none of it
      }
    }, 0);
  };
  /** Where the loop stands at `t`, in seconds of the loop it plays. */
  const positionAt = (t: number): number | null => {
    const l = host.loop;
    if (!l || !l.playing || !(l.len > 0)) return null;
    const p = (l.from + (t - l.since) / 1000) % l.len;
    return p < 0 ? p + l.len : p;
  };
  const state = () => {
    const s: any = { capturing: false, seconds: 0, hostBpm: BPM, captureId: 0, previewPlaying: !!(host.loop && host.loop.playing), previewArmed: host.armed !== null };
    const p = positionAt(now());
    if (p !== null) s.previewPosSec = p;
    s.hostPlaying = true;
    s.version = '0.1.43';
    return s;
  };
  const note = (type: string, extra?: object) => {
    host.log.push(Object.assign({ type: type, at: now(), pos: positionAt(now()) }, extra || {}));
    save();
  };
  const start = (offset: number, at: number) => {
    host.loop = { len: host.loop ? host.loop.len : 0, playing: true, from: Math.max(0, offset), since: at };
  };
  const armForNextBar = () => {
    clearTimeout(host.barTimer);
    if (host.armed === null) return;
    const bar = host.t0 + Math.ceil((now() - host.t0) / BAR_MS) * BAR_MS;
    host.barTimer = setTimeout(() => {
      if (host.armed === null) return;
      // The loop starts on the bar line itself, however late this timer runs.
      start(host.armed, bar);
      host.armed = null;
      note('startedOnBar', { bar: bar });
    }, Math.max(0, bar - now()));
  };

  const backend = w.__JUCE__.backend;
  const emit = backend.emitEvent;
  backend.emitEvent = function (id: string, payload: any) {
    emit.call(backend, id, payload);
    const type = id === 'tgToNative' && payload ? payload.type : null;
    if (type === 'previewBuffer') {
      // A loop that plays goes on at the same place in the new one.
      if (host.loop) host.loop.len = payload.loopEndSec;
      else host.loop = { len: payload.loopEndSec, playing: false, from: 0, since: now() };
      note('buffer', { len: payload.loopEndSec });
    } else if (type === 'previewPlay') {
      start(payload.offsetSec || 0, now());
      note('play');
    } else if (type === 'previewArm') {
      host.armed = payload.offsetSec || 0;
      note('arm');
      armForNextBar();
    } else if (type === 'previewStop') {
      host.armed = null;
      if (host.loop) host.loop.playing = false;
      note('stop');
    }
  };
  // The editor answers `ready` with its state.
  Object.defineProperty(w, '__fakeNativeState', { get: state, configurable: true });
  setInterval(() => w.__fromNative('tgFromNative', state()), 100);
  armForNextBar();

  w.__fakeHost = {
    /**
     * A note from the host's MIDI track, voiced by the plug-in now and reaching the page
     * `lateMs` later (the editor polls its hits, the web helper relays them); it says where the
     * loop stood at it, as the plug-in's hits do.
     */
    midiIn(noteNumber: number, velocity: number, lateMs?: number) {
      const at = positionAt(now());
      note('midiIn', { note: noteNumber });
      const send = () => {
        const m: any = { note: noteNumber, velocity: velocity, played: true };
        if (at !== null) m.loopPosSec = at;
        w.__fromNative('tgMidiIn', m);
      };
      if (lateMs) setTimeout(send, lateMs);
      else send();
    },
    /**
     * Notes where the loop stands at every press of a key of the Keys lens, as the page gets it,
     * and where it stood at the press's own time (`pressPos`), which may be a moment before.
     */
    watchKeys() {
      document.addEventListener('pointerdown', (e) => {
        const key = (e.target as Element | null)?.closest?.('.tgf-key');
        if (key) note('keyPress', { voice: key.getAttribute('data-voice'), pressPos: positionAt(performance.timeOrigin + e.timeStamp) });
      }, true);
    },
    log: () => host.log.slice(),
    playing: () => !!(host.loop && host.loop.playing) || host.armed !== null,
    /** Forgets everything: the next page load starts a fresh host. */
    reset() {
      localStorage.removeItem(KEY);
    },
  };
}

export const FAKE_HOST_SCRIPT = '(' + installFakeHost.toString() + ')();';
