#!/usr/bin/env python3
"""Synthesises the built-in kit hits and the four demo loops into resources/.

Standard library only and seeded, so running it again writes the same bytes.
Every file is 16-bit PCM, mono, 44,100 Hz. The file names carry the fixed
content tags that the page asks for, so they must not change.

    python3 tools/make-drums.py [--out DIR]
"""
import argparse
import math
import os
import random
import struct
import wave

RATE = 44100
TWO_PI = 2.0 * math.pi


# ---------------------------------------------------------------- filters

class Biquad:
    """Direct form I biquad with the usual audio-cookbook coefficients."""

    def __init__(self, kind, freq, q=0.707):
        w = TWO_PI * min(freq, RATE * 0.45) / RATE
        cw, sw = math.cos(w), math.sin(w)
        alpha = sw / (2.0 * q)
        if kind == "lp":
            b0, b1, b2 = (1 - cw) / 2, 1 - cw, (1 - cw) / 2
        elif kind == "hp":
            b0, b1, b2 = (1 + cw) / 2, -(1 + cw), (1 + cw) / 2
        elif kind == "bp":
            b0, b1, b2 = alpha, 0.0, -alpha
        else:
            raise ValueError(kind)
        a0, a1, a2 = 1 + alpha, -2 * cw, 1 - alpha
        self.b = (b0 / a0, b1 / a0, b2 / a0)
        self.a = (a1 / a0, a2 / a0)

    def run(self, xs):
        b0, b1, b2 = self.b
        a1, a2 = self.a
        x1 = x2 = y1 = y2 = 0.0
        out = [0.0] * len(xs)
        for i, x in enumerate(xs):
            y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, x, y1, y
            out[i] = y
        return out


def one_pole_lp(xs, freq):
    k = 1.0 - math.exp(-TWO_PI * freq / RATE)
    y = 0.0
    out = [0.0] * len(xs)
    for i, x in enumerate(xs):
        y += k * (x - y)
        out[i] = y
    return out


def noise(n, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def metallic(n, scale, rng):
    """Six detuned square oscillators: the classic inharmonic cymbal cluster."""
    ratios = (205.3, 304.4, 369.6, 522.7, 540.0, 800.0)
    freqs = [r * scale for r in ratios]
    phases = [rng.random() for _ in freqs]
    incs = [f / RATE for f in freqs]
    out = [0.0] * n
    for i in range(n):
        s = 0.0
        for j in range(6):
            p = phases[j] + incs[j]
            if p >= 1.0:
                p -= 1.0
            phases[j] = p
            s += 1.0 if p < 0.5 else -1.0
        out[i] = s / 6.0
    return out


def envelope(n, attack, tau):
    out = [0.0] * n
    a = max(1, int(attack * RATE))
    for i in range(n):
        t = i / RATE
        g = math.exp(-t / tau)
        if i < a:
            g *= i / a
        out[i] = g
    return out


def fade_tail(xs, seconds=0.02):
    n = min(len(xs), int(seconds * RATE))
    for i in range(n):
        xs[len(xs) - 1 - i] *= i / n
    return xs


def normalise(xs, peak=0.89):
    top = max(abs(x) for x in xs) or 1.0
    return [x * peak / top for x in xs]


# ---------------------------------------------------------------- voices

def kick(dur, p, rng):
    n = int(round(dur * RATE))
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = p["f1"] + (p["f0"] - p["f1"]) * math.exp(-t / p["sweep"])
        phase += TWO_PI * f / RATE
        body = math.sin(phase) * math.exp(-t / p["decay"])
        out[i] = math.tanh(body * p["drive"]) / math.tanh(p["drive"])
    click = Biquad("bp", p["click_hz"], 0.9).run(noise(int(0.006 * RATE), rng))
    for i, c in enumerate(click):
        out[i] += c * p["click"] * (1.0 - i / len(click))
    return fade_tail(normalise(out))


def snare(dur, p, rng):
    n = int(round(dur * RATE))
    out = [0.0] * n
    phases = [0.0] * len(p["tones"])
    for i in range(n):
        t = i / RATE
        g = math.exp(-t / p["tone_decay"])
        s = 0.0
        for j, f in enumerate(p["tones"]):
            phases[j] += TWO_PI * f * (1.0 + 0.15 * math.exp(-t / 0.01)) / RATE
            s += math.sin(phases[j])
        out[i] = s / len(p["tones"]) * g * p["tone"]
    nn = min(n, int(p["noise_decay"] * 9 * RATE))
    buzz = Biquad("bp", p["noise_hz"], p["noise_q"]).run(noise(nn, rng))
    buzz = Biquad("hp", 300.0).run(buzz)
    env = envelope(nn, 0.0008, p["noise_decay"])
    for i in range(nn):
        out[i] += buzz[i] * env[i] * p["noise"] * 3.0
    return fade_tail(normalise(out))


def cymbal(dur, p, rng):
    n = int(round(dur * RATE))
    metal = metallic(n, p["scale"], rng)
    hiss = noise(n, rng)
    mix = [m * p["metal"] + h * (1.0 - p["metal"]) for m, h in zip(metal, hiss)]
    mix = Biquad("hp", p["hp"], 0.8).run(mix)
    mix = Biquad("hp", p["hp"] * 0.9, 0.6).run(mix)
    if p.get("lp"):
        mix = one_pole_lp(mix, p["lp"])
    env = envelope(n, p.get("attack", 0.0005), p["decay"])
    out = [m * e for m, e in zip(mix, env)]
    if p.get("bell"):
        # A ride's ping: two clean partials over the wash.
        ph1 = ph2 = 0.0
        for i in range(n):
            t = i / RATE
            ph1 += TWO_PI * p["bell"] / RATE
            ph2 += TWO_PI * p["bell"] * 2.76 / RATE
            out[i] += (math.sin(ph1) + 0.5 * math.sin(ph2)) * 0.12 * math.exp(-t / (p["decay"] * 0.7))
    return fade_tail(normalise(out))


def tom(dur, p, rng):
    n = int(round(dur * RATE))
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = p["f"] * (1.0 + 0.35 * math.exp(-t / 0.03))
        phase += TWO_PI * f / RATE
        out[i] = math.sin(phase) * math.exp(-t / p["decay"])
        out[i] += 0.25 * math.sin(phase * 1.5) * math.exp(-t / (p["decay"] * 0.4))
    stick = Biquad("bp", 1800.0, 0.8).run(noise(int(0.03 * RATE), rng))
    for i, s in enumerate(stick):
        out[i] += s * 0.6 * math.exp(-i / RATE / 0.006)
    return fade_tail(normalise([math.tanh(1.3 * x) for x in out]))


# ---------------------------------------------------------------- kits
# Each kit's character comes from its parameters alone: a deep, long kick and
# a fat snare for rock; a tight, high snare for funk; short and boxy for dry.

HITS = [
    # file, maker, duration, parameters
    ("crash-kFKdaQpN.wav", cymbal, 3.5, dict(scale=1.7, metal=0.45, hp=3800, decay=0.9, attack=0.002)),
    ("ftom-CssopAw0.wav", tom, 1.8, dict(f=92, decay=0.42)),
    ("hat-B6UVBJS7.wav", cymbal, 1.043, dict(scale=2.3, metal=0.55, hp=6500, decay=0.045, lp=12000)),
    ("hat-BHqRO6rC.wav", cymbal, 1.417, dict(scale=1.9, metal=0.4, hp=6000, decay=0.07, lp=9000)),
    ("hat-DTduP_ZQ.wav", cymbal, 0.888, dict(scale=2.1, metal=0.6, hp=7500, decay=0.03)),
    ("hat-DVKFttGd.wav", cymbal, 1.355, dict(scale=2.6, metal=0.7, hp=8000, decay=0.04)),
    ("hat-DjEKkJJx.wav", cymbal, 1.5, dict(scale=2.0, metal=0.5, hp=6800, decay=0.065)),
    ("hat-zrbPMS1Y.wav", cymbal, 1.5, dict(scale=2.2, metal=0.55, hp=7200, decay=0.05)),
    ("htom-DKcSYbeQ.wav", tom, 1.8, dict(f=196, decay=0.3)),
    ("kick-7QJLqPNU.wav", kick, 1.8, dict(f0=160, f1=50, sweep=0.04, decay=0.32, drive=1.6, click=0.5, click_hz=3500)),
    ("kick-7Qd1nqad.wav", kick, 1.8, dict(f0=120, f1=58, sweep=0.025, decay=0.16, drive=1.2, click=0.35, click_hz=2500)),
    ("kick-B5lHs_y1.wav", kick, 1.781, dict(f0=180, f1=56, sweep=0.03, decay=0.22, drive=2.2, click=0.7, click_hz=4500)),
    ("kick-BEMhoZXI.wav", kick, 1.104, dict(f0=140, f1=52, sweep=0.05, decay=0.26, drive=3.0, click=0.45, click_hz=3000)),
    ("kick-ean3Oq0g.wav", kick, 1.8, dict(f0=110, f1=64, sweep=0.06, decay=0.4, drive=1.0, click=0.2, click_hz=2000)),
    ("kick-qQ4TE5CK.wav", kick, 1.8, dict(f0=170, f1=45, sweep=0.05, decay=0.45, drive=2.0, click=0.65, click_hz=4000)),
    ("mtom-CEC6uBLL.wav", tom, 1.8, dict(f=142, decay=0.36)),
    ("openhat-BEeYQJmP.wav", cymbal, 1.8, dict(scale=2.2, metal=0.55, hp=6800, decay=0.38)),
    ("ride-DAGzUVCY.wav", cymbal, 3.0, dict(scale=1.45, metal=0.7, hp=3000, decay=0.8, bell=620.0)),
    ("snare-C0SXY7le.wav", snare, 1.8, dict(tones=(175, 310), tone=0.8, tone_decay=0.14, noise=0.9, noise_decay=0.2, noise_hz=2200, noise_q=0.5)),
    ("snare-CDPKsuTJ.wav", snare, 1.8, dict(tones=(210, 360), tone=0.35, tone_decay=0.08, noise=0.7, noise_decay=0.28, noise_hz=4200, noise_q=0.4)),
    ("snare-DdKIqC6W.wav", snare, 0.937, dict(tones=(190, 340), tone=0.6, tone_decay=0.09, noise=1.0, noise_decay=0.15, noise_hz=3000, noise_q=0.35)),
    ("snare-HAuwIW3Q.wav", snare, 1.627, dict(tones=(240, 410), tone=0.7, tone_decay=0.06, noise=0.8, noise_decay=0.1, noise_hz=5000, noise_q=0.6)),
    ("snare-XLNZRdyd.wav", snare, 1.8, dict(tones=(185, 330), tone=0.65, tone_decay=0.11, noise=0.85, noise_decay=0.17, noise_hz=2800, noise_q=0.5)),
    ("snare-n78LVvYp.wav", snare, 1.8, dict(tones=(200, 350), tone=0.7, tone_decay=0.07, noise=0.6, noise_decay=0.09, noise_hz=2400, noise_q=0.7)),
]

KIT_FILES = {
    "session": dict(crash="crash-kFKdaQpN.wav", ftom="ftom-CssopAw0.wav", hat="hat-zrbPMS1Y.wav",
                    htom="htom-DKcSYbeQ.wav", kick="kick-7QJLqPNU.wav", mtom="mtom-CEC6uBLL.wav",
                    openhat="openhat-BEeYQJmP.wav", ride="ride-DAGzUVCY.wav", snare="snare-XLNZRdyd.wav"),
    "dry": dict(hat="hat-DTduP_ZQ.wav", kick="kick-7Qd1nqad.wav", snare="snare-n78LVvYp.wav"),
    "funk": dict(hat="hat-DVKFttGd.wav", kick="kick-B5lHs_y1.wav", snare="snare-HAuwIW3Q.wav"),
    "indie": dict(hat="hat-B6UVBJS7.wav", kick="kick-BEMhoZXI.wav", snare="snare-DdKIqC6W.wav"),
    "jazz": dict(hat="hat-BHqRO6rC.wav", kick="kick-ean3Oq0g.wav", snare="snare-CDPKsuTJ.wav"),
    "rock": dict(hat="hat-DjEKkJJx.wav", kick="kick-qQ4TE5CK.wav", snare="snare-C0SXY7le.wav"),
}


# ---------------------------------------------------------------- demo loops
# A pattern row is one bar of sixteenth steps: a digit is a velocity level
# (1 ghost .. 9 accent), "." is a rest. Feel is where the player sits against
# the grid: a per-voice lean in ms, swing of the off sixteenths, and jitter.

LOOPS = [
    dict(file="porchlight-94-Pq7aLm2x.wav", bpm=94, bars=2, kit="session", seed=94,
         swing=0.58, jitter_ms=4.0,
         lean={"kick": -4.0, "snare": 16.0, "hat": 6.0},
         parts={
             "hat":   ["7.5.7.5.7.5.7.54", "7.5.7.5.7.5.7.5."],
             "kick":  ["9......6..8.....", "9..7......8.6..."],
             "snare": ["....9..2....9..2", "....9.2.....9..3"],
         }),
    dict(file="foundry-128-Fd3kR9wQ.wav", bpm=128, bars=4, kit="rock", seed=128,
         swing=0.5, jitter_ms=3.0,
         lean={"kick": -3.0, "snare": 5.0, "hat": -7.0, "openhat": -7.0, "crash": 0.0},
         parts={
             "crash": ["9...............", "................", "................", "................"],
             "hat":   ["..6.8.6.8.6.8.6.", "8.6.8.6.8.6.8.6.", "8.6.8.6.8.6.8.6.", "8.6.8.6.8.6....."],
             "openhat": ["................", "................", "................", "..............8."],
             "kick":  ["9...8...9...8...", "9...8...9...8..6", "9...8...9...8...", "9...8...9...9.7."],
             "snare": ["....9.......9...", "....9.......9...", "....9.......9...", "....9.......9.88"],
         }),
    dict(file="embers-82-Em5vTc8N.wav", bpm=82, bars=4, kit="funk", seed=82,
         swing=0.54, jitter_ms=5.0,
         lean={"kick": 0.0, "snare": 22.0, "hat": 3.0},
         parts={
             "hat":   ["8565856585658565", "8565856585658565", "8565856585658565", "8565856585658.9."],
             "kick":  ["9..7......8.....", "9..7....6.8.....", "9..7......8..7..", "9.......9.6....."],
             "snare": ["..2.....9..2..1.", ".2......9..2.2..", "..2.....9..2..1.", ".2......9...2.99"],
         }),
    dict(file="tumbleweed-82-Tw2hJy6B.wav", bpm=82, bars=4, kit="jazz", seed=8282,
         swing=0.66, jitter_ms=6.0,
         lean={"ride": -5.0, "kick": 2.0, "snare": 10.0, "hat": 4.0, "htom": 6.0, "mtom": 8.0, "ftom": 10.0},
         parts={
             "ride":  ["8...7.5.8...7.5.", "8...7.5.8...7.5.", "8...7.5.8...7.5.", "8...7.5.8......."],
             "hat":   ["....6.......6...", "....6.......6...", "....6.......6...", "....6..........."],
             "kick":  ["7.........5.....", "7.....4.........", "7.........5...4.", "7..............."],
             "snare": ["......3.....2..4", "..3.......4.....", "......3.....2..4", "......6........."],
             "htom":  ["................", "................", "................", "........8.7....."],
             "mtom":  ["................", "................", "................", "............8.7."],
             "ftom":  ["................", "................", "................", "..............9."],
         }),
]


def kit_file(kit, stem):
    return KIT_FILES[kit].get(stem) or KIT_FILES["session"][stem]


def trimmed(xs, floor=0.0005):
    end = len(xs)
    while end > 1 and abs(xs[end - 1]) < floor:
        end -= 1
    return xs[:end]


def soften(xs, vel):
    """Quiet hits are darker as well as quieter, as on a real drum."""
    cutoff = 1500.0 + (vel / 127.0) ** 2 * 16000.0
    return one_pole_lp(xs, cutoff) if cutoff < 16000.0 else xs


def render_loop(loop, hits):
    rng = random.Random(loop["seed"])
    beat = 60.0 / loop["bpm"]
    step = beat / 4.0
    n = int(round(loop["bars"] * 4 * beat * RATE))
    out = [0.0] * n
    cache = {}
    for voice, rows in loop["parts"].items():
        sample = trimmed(hits[kit_file(loop["kit"], voice)])
        for bar, row in enumerate(rows):
            for s, ch in enumerate(row):
                if ch == ".":
                    continue
                level = int(ch)
                vel = max(1, min(127, int(round(level * 13.5 + rng.gauss(0.0, 4.0)))))
                t = (bar * 16 + s) * step
                if s % 2 == 1:
                    t += (loop["swing"] - 0.5) * 2.0 * step
                t += (loop["lean"].get(voice, 0.0) + rng.gauss(0.0, loop["jitter_ms"])) / 1000.0
                if bar == 0 and s == 0:
                    t = max(t, 0.0005)  # the loop's first hit starts it cleanly
                key = (voice, vel // 8)
                if key not in cache:
                    cache[key] = soften(sample, vel)
                tone = cache[key]
                gain = (vel / 127.0) ** 1.6
                start = int(round(t * RATE)) % n
                # Tails wrap round, so the loop plays seamlessly when repeated.
                for i, x in enumerate(tone):
                    out[(start + i) % n] += x * gain
    return fade_edges(normalise(out, 0.89))


def fade_edges(xs):
    # A 1 ms ramp at both ends keeps a click out of the loop point.
    m = int(0.001 * RATE)
    for i in range(m):
        xs[i] *= i / m
        xs[-1 - i] *= i / m
    return xs


def write_wav(path, xs):
    frames = bytearray()
    for x in xs:
        v = int(round(max(-1.0, min(1.0, x)) * 32767.0))
        frames += struct.pack("<h", v)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(here, "..", "resources"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    hits = {}
    for i, (name, maker, dur, params) in enumerate(HITS):
        rng = random.Random(1000 + i)
        hits[name] = maker(dur, params, rng)
        write_wav(os.path.join(args.out, name), hits[name])
        print(name)
    for loop in LOOPS:
        write_wav(os.path.join(args.out, loop["file"]), render_loop(loop, hits))
        print(loop["file"])


if __name__ == "__main__":
    main()
