// A stand-in for a host whose transport rolls, and for the plug-in inside it, behind the fake
// bridge: it plays the loop the page hands it (in time only: it keeps where the loop stands),
// starts an armed loop on its own bar lines (at once while its transport stands still), keeps
// the loop's place when a new loop arrives, plays a loop armed again on to the bar line, plays
// one-shots for as long as their WAV files last, and pushes the native state every 100 ms as
// the editor does, so that the page hears of a start on the bar only at the push after it. What
// it did, where its loop stood when a note reached the page, and every stretch of time its loop
// stood silent once it had played, go into `__fakeHost`.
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
  type Quiet = { from: number; to: number | null };
  let saved: { t0: number; loop: Loop | null; armed: number | null; log: any[]; rolling?: boolean; quiet?: Quiet[] } | null = null;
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
    rolling: saved && typeof saved.rolling === 'boolean' ? saved.rolling : true,
    /** The stretches of time the loop stood silent after it had played (an open one has no end yet). */
    quiet: saved && Array.isArray(saved.quiet) ? saved.quiet : ([] as Quiet[]),
    /** When the one-shot that plays ends, on the clock of `now`; null when none plays. */
    shotUntil: null as number | null,
  };
  let saving = 0 as any;
  // Written a moment later: a note is handed on at once, not after a write to storage.
  const save = () => {
    clearTimeout(saving);
    saving = setTimeout(() => {
      try {
        localStorage.setItem(KEY, JSON.stringify({ t0: host.t0, loop: host.loop, armed: host.armed, log: host.log, rolling: host.rolling, quiet: host.quiet }));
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
  const shotPlays = () => host.shotUntil !== null && now() < host.shotUntil;
  const loopPlays = () => !!(host.loop && host.loop.playing);
  /** The loop goes silent or sounds again at `at`: the silence after it has played is kept. */
  const sounding = (on: boolean, at: number) => {
    const was = loopPlays();
    if (host.loop) host.loop.playing = on;
    if (was && !on) host.quiet.push({ from: at, to: null });
    const open = host.quiet[host.quiet.length - 1];
    if (!was && on && open && open.to === null) open.to = at;
  };
  const state = () => {
    const s: any = { capturing: false, seconds: 0, hostBpm: BPM, captureId: 0, previewPlaying: loopPlays() || shotPlays(), previewArmed: host.armed !== null };
    const p = positionAt(now());
    if (p !== null) s.previewPosSec = p;
    s.hostPlaying = host.rolling;
    s.version = '0.1.43';
    return s;
  };
  const note = (type: string, extra?: object) => {
    host.log.push(Object.assign({ type: type, at: now(), pos: positionAt(now()) }, extra || {}));
    save();
  };
  const start = (offset: number, at: number) => {
    const wasPlaying = loopPlays();
    host.loop = { len: host.loop ? host.loop.len : 0, playing: wasPlaying, from: Math.max(0, offset), since: at };
    sounding(true, at);
  };
  const armForNextBar = () => {
    clearTimeout(host.barTimer);
    if (host.armed === null) return;
    if (!host.rolling) {
      // A transport that stands still has no bar line: the plug-in starts an armed loop at once.
      start(host.armed, now());
      host.armed = null;
      note('startedAtOnce');
      return;
    }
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
      sounding(false, now());
      host.shotUntil = null;
      note('stop');
    } else if (type === 'stretchAudio') {
      // This plug-in has no stretcher: the page stretches the loop itself.
      setTimeout(() => w.__fromNative('tgStretchResult', { reqId: payload.reqId, error: 'no stretch in the stand-in' }), 0);
    } else if (type === 'previewShot') {
      host.shotUntil = now() + 1000 * wavSeconds(String(payload.base64 || '')) - 1000 * Math.max(0, Number(payload.fromSec) || 0);
      note('shot');
    }
  };
  /** How long a 16-bit PCM WAV file in base64 lasts, from its header. */
  function wavSeconds(base64: string): number {
    try {
      const head = atob(base64.slice(0, 4 * 64));
      const u32 = (i: number) => (head.charCodeAt(i) | (head.charCodeAt(i + 1) << 8) | (head.charCodeAt(i + 2) << 16) | (head.charCodeAt(i + 3) << 24)) >>> 0;
      const u16 = (i: number) => head.charCodeAt(i) | (head.charCodeAt(i + 1) << 8);
      let rate = 0;
      let frameBytes = 0;
      for (let p = 12; p + 8 <= head.length; ) {
        const id = head.slice(p, p + 4);
        const size = u32(p + 4);
        if (id === 'fmt ') {
          rate = u32(p + 12);
          frameBytes = u16(p + 20);
        }
        if (id === 'data') return rate > 0 && frameBytes > 0 ? size / frameBytes / rate : 0;
        p += 8 + size + (size & 1);
      }
    } catch (e) {
      // not a WAV file: nothing sounds
    }
    return 0;
  }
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
    /** What sounds: the loop, a one-shot. */
    sounds: () => ({ loop: loopPlays(), shot: shotPlays() }),
    /** Milliseconds of this clock (`performance.timeOrigin + performance.now()`). */
    now,
    /** How long the loop has stood silent since `from` (a time of `now`), once it had played. */
    quietMs(from: number) {
      const t = now();
      return host.quiet.reduce((sum: number, q: Quiet) => sum + Math.max(0, Math.min(q.to === null ? t : q.to, t) - Math.max(q.from, from)), 0);
    },
    /** The transport rolls (bar lines, `hostPlaying`) or stands still, as in the standalone program. */
    setRolling(on: boolean) {
      host.rolling = on;
      save();
      armForNextBar();
    },
    /** Forgets everything: the next page load starts a fresh host. */
    reset() {
      localStorage.removeItem(KEY);
    },
  };
}

export const FAKE_HOST_SCRIPT = '(' + installFakeHost.toString() + ')();';
