#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz corpus into tests/fuzz/corpus/<harness>/.

Each seed is a small well-formed input of the kind the reader sees in use, so the fuzzer
starts from inside the format instead of having to find its way in. Standard library only;
running it again writes the same bytes. Files the fuzzer added to the corpus are left alone.

    python3 tools/make-fuzz-seeds.py [--out DIR]
"""
import argparse
import base64
import json
import math
import os
import struct

ROOT = "juce://juce.backend/"


# --- WAV files -------------------------------------------------------------------------------
def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def riff(*chunks, form=b"RIFF"):
    body = b"WAVE" + b"".join(chunks)
    return form + struct.pack("<I", len(body)) + body


def fmt_pcm(channels, rate, bits, tag=1):
    block = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits))


def fmt_extensible(channels, rate, bits, float_samples=False):
    block = channels * bits // 8
    sub = struct.pack("<IHH", 3 if float_samples else 1, 0x0000, 0x0010) + bytes.fromhex("800000aa00389b71")
    mask = (1 << channels) - 1
    return chunk(b"fmt ", struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * block, block, bits, 22, bits, mask) + sub)


def tone(frames, channels):
    return [[math.sin(2 * math.pi * (c + 1) * i / frames) * 0.5 for c in range(channels)] for i in range(frames)]


def samples(frames, channels, bits, float_samples=False):
    out = bytearray()
    for frame in tone(frames, channels):
        for v in frame:
            if float_samples:
                out += struct.pack("<f" if bits == 32 else "<d", v)
            elif bits == 8:
                out += struct.pack("<B", int(128 + v * 127))
            elif bits == 16:
                out += struct.pack("<h", int(v * 32767))
            elif bits == 24:
                out += struct.pack("<i", int(v * 8388607))[:3]
            else:
                out += struct.pack("<i", int(v * 2147483647))
    return bytes(out)


def wav_seeds():
    pcm16 = samples(16, 1, 16)
    smpl = struct.pack("<9I", 0, 0, 22675, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 1, 0, 0, 15, 0, 0)
    cue = struct.pack("<I", 1) + struct.pack("<II4sIII", 1, 0, b"data", 0, 0, 4)
    bext = b"Thimble".ljust(256, b"\0") + b"".ljust(346, b"\0")
    info = b"INFO" + chunk(b"INAM", b"seed\0")
    return {
        "pcm16-mono.wav": riff(fmt_pcm(1, 44100, 16), chunk(b"data", pcm16)),
        "pcm24-stereo.wav": riff(fmt_pcm(2, 48000, 24), chunk(b"data", samples(8, 2, 24))),
        "pcm32-stereo.wav": riff(fmt_pcm(2, 48000, 32), chunk(b"data", samples(8, 2, 32))),
        "pcm8-mono.wav": riff(fmt_pcm(1, 22050, 8), chunk(b"data", samples(12, 1, 8))),
        "float32-stereo.wav": riff(fmt_pcm(2, 44100, 32, tag=3), chunk(b"fact", struct.pack("<I", 8)),
                                   chunk(b"data", samples(8, 2, 32, True))),
        "float64-mono.wav": riff(fmt_pcm(1, 44100, 64, tag=3), chunk(b"data", samples(4, 1, 64, True))),
        "extensible-6ch-pcm24.wav": riff(fmt_extensible(6, 48000, 24), chunk(b"data", samples(4, 6, 24))),
        "extensible-2ch-float.wav": riff(fmt_extensible(2, 44100, 32, True), chunk(b"data", samples(4, 2, 32, True))),
        "list-and-odd-chunk.wav": riff(fmt_pcm(1, 44100, 16), chunk(b"LIST", info), chunk(b"junk", b"abc"),
                                       chunk(b"data", pcm16)),
        "metadata-chunks.wav": riff(fmt_pcm(1, 44100, 16), chunk(b"smpl", smpl), chunk(b"cue ", cue),
                                    chunk(b"bext", bext), chunk(b"data", pcm16)),
        "data-before-fmt.wav": riff(chunk(b"data", pcm16), fmt_pcm(1, 44100, 16)),
        "rf64.wav": rf64(fmt_pcm(1, 44100, 16), pcm16, frames=16),
    }


def rf64(fmt, data, frames):
    """The 64-bit form: the 32-bit sizes say "see ds64", which holds the real ones."""
    data_chunk = b"data" + struct.pack("<I", 0xFFFFFFFF) + data
    riff_size = 4 + (8 + 28) + len(fmt) + len(data_chunk)
    ds64 = chunk(b"ds64", struct.pack("<QQQI", riff_size, len(data), frames, 0))
    return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + fmt + data_chunk


# --- State blobs (the framework's binary property tree) ----------------------------------
def compressed_int(value):
    magnitude = abs(value)
    body = b""
    while magnitude > 0:
        body += bytes([magnitude & 0xFF])
        magnitude >>= 8
    return bytes([len(body) | (0x80 if value < 0 else 0)]) + body


def var(value):
    if isinstance(value, bool):
        return compressed_int(1) + bytes([2 if value else 3])
    if isinstance(value, int):
        return compressed_int(5) + b"\x01" + struct.pack("<i", value)
    if isinstance(value, float):
        return compressed_int(9) + b"\x04" + struct.pack("<d", value)
    if isinstance(value, str):
        text = value.encode("utf-8") + b"\0"
        return compressed_int(len(text) + 1) + b"\x05" + text
    if isinstance(value, bytes):
        return compressed_int(len(value) + 1) + b"\x08" + value
    if isinstance(value, list):
        items = compressed_int(len(value)) + b"".join(var(v) for v in value)
        return compressed_int(len(items) + 1) + b"\x07" + items
    raise TypeError(value)


def tree(type_name, properties, children=()):
    out = type_name.encode("utf-8") + b"\0" + compressed_int(len(properties))
    for name, value in properties:
        out += name.encode("utf-8") + b"\0" + var(value)
    return out + compressed_int(len(children)) + b"".join(children)


def state_seeds():
    small_wav = wav_seeds()["pcm16-mono.wav"]
    ui = json.dumps({"grid": 16, "swing": 0.54, "muted": [1, 5], "name": "Caf\u00e9"})
    return {
        "uploaded-source.bin": tree("ThimbleGroove", [("version", 2), ("uiState", ui), ("srcName", "loop.wav"),
                                                       ("srcBpm", 97.5), ("srcDemo", False), ("srcWav", small_wav)]),
        "demo-source.bin": tree("ThimbleGroove", [("version", 2), ("uiState", "{}"), ("srcName", "Porchlight"),
                                                   ("srcBpm", 94.0), ("srcDemo", True)]),
        "first-version.bin": tree("ThimbleGroove", [("version", 1), ("uiState", "{\"a\":1}"), ("srcBpm", 120)]),
        "empty.bin": tree("ThimbleGroove", []),
        "with-child-and-array.bin": tree("ThimbleGroove", [("version", 2), ("extra", [1, "two", 3.0, [True]])],
                                         [tree("Child", [("srcName", "inner")])]),
        "other-plugin.bin": tree("SomethingElse", [("gain", 0.5)]),
        # The framework keeps the last value of a repeated name, and a text ends at its first zero byte.
        "repeated-names.bin": tree("ThimbleGroove", [("srcName", "first"), ("srcBpm", 90.0), ("srcName", "second"),
                                                     ("uiState", "{}\0after the end")]),
        # Names the state does not know, long and beyond ASCII, which a reader must not keep.
        "unknown-names.bin": tree("ThimbleGroove", [("n" * 300 + "1", 1), ("gr\u00f6\u00dfe \U0001f941", "x"),
                                                    ("srcName", "Loop")],
                                  [tree("\u00dcnbekannt", [("n" * 300 + "2", [1, 2.5, "three", b"four"])],
                                        [tree("Kit", [("midiOn", False)])]),
                                   tree("Kit", [("velCurve", 2.0), ("\u540d", 0)])]),
        # A kit: the user's audio once for two pads, and an embedded one-shot by name.
        "kit.bin": tree("ThimbleGroove", [("version", 2), ("uiState", "{}"), ("srcName", "Porchlight"), ("srcBpm", 94.0),
                                          ("srcDemo", True)],
                        [tree("Kit", [("midiOn", True), ("velCurve", 1.45)],
                              [tree("Sample", [("wav", small_wav)]),
                               tree("Pad", [("note", 38), ("group", 0), ("sample", 0)]),
                               tree("Pad", [("note", 39), ("group", 0), ("sample", 0)]),
                               tree("Pad", [("note", 36), ("group", 0), ("oneShot", "kick-7QJLqPNU.wav"), ("gain", 0.89),
                                            ("channels", 1)]),
                               tree("Pad", [("note", 42), ("group", 1), ("oneShot", "hat-zrbPMS1Y.wav"), ("gain", 0.5),
                                            ("channels", 2)])])]),
        "kit-odd-pads.bin": tree("ThimbleGroove", [("version", 2)],
                                 [tree("Kit", [("midiOn", 0), ("velCurve", "9")],
                                       [tree("Sample", [("wav", "text, not bytes")]),
                                        tree("Pad", [("note", 300), ("group", 0), ("sample", 0)]),
                                        tree("Pad", [("note", 40.5), ("group", 0), ("sample", 0)]),
                                        tree("Pad", [("note", 36), ("group", 0), ("sample", 5)]),
                                        tree("Pad", [("note", 37), ("group", 0), ("oneShot", "../plugin.html"), ("gain", 1.0),
                                                     ("channels", 1)]),
                                        tree("Pad", [("note", 37), ("group", 0), ("oneShot", "kick-7QJLqPNU.wav"),
                                                     ("gain", 1e300), ("channels", 99)])])]),
    }


# --- Saved kits: projects whose kit goes past what the writer keeps, sized around the 4 KiB cap
# the saved-kit harness reads them with (it checks the real cap too) ---------------------------
def kit_state(samples, pads):
    children = [tree("Sample", [("wav", wav)]) for wav in samples]
    for pad in pads:
        children.append(tree("Pad", [("note", pad[0]), ("group", 0)] + list(pad[1:])))
    return tree("ThimbleGroove", [("version", 2), ("uiState", "{}"), ("srcName", "Porchlight"), ("srcDemo", True)],
                [tree("Kit", [("midiOn", True), ("velCurve", 1.0)], children)])


def mono_wav(frames, channels=1):
    return riff(fmt_pcm(channels, 44100, 16), chunk(b"data", samples(frames, channels, 16)))


def saved_kit_seeds():
    lying = riff(fmt_pcm(1, 44100, 16), b"data" + struct.pack("<I", 0xFFFFFFF0) + samples(64, 1, 16))
    return {
        "one-file-many-pads.bin": kit_state([mono_wav(400)], [(n, ("sample", 0)) for n in range(36, 68)]),
        "files-over-the-cap.bin": kit_state([mono_wav(700), mono_wav(700), mono_wav(700), mono_wav(700), mono_wav(20)],
                                            [(36, ("sample", 0)), (38, ("sample", 1)), (42, ("sample", 2)),
                                             (46, ("sample", 3)), (49, ("sample", 4)), (37, ("sample", 0))]),
        "loop-by-name.bin": kit_state([], [(n, ("oneShot", "tumbleweed-82-Tw2hJy6B.wav"), ("gain", 1.0), ("channels", 8))
                                           for n in range(40, 48)]
                                      + [(36, ("oneShot", "crash-kFKdaQpN.wav"), ("gain", 0.5), ("channels", 8))]),
        "many-channels.bin": kit_state([mono_wav(40, 8), riff(fmt_pcm(64, 44100, 16), chunk(b"data", samples(4, 64, 16)))],
                                       [(36, ("sample", 0)), (38, ("sample", 1))]),
        "lying-sizes.bin": kit_state([lying], [(36, ("sample", 0)), (38, ("sample", 0))]),
        "later-pad-on-a-note.bin": kit_state([mono_wav(300), mono_wav(1500)],
                                             [(36, ("sample", 0)), (38, ("sample", 1)), (36, ("sample", 1))]),
        # Forms the writer never writes, holding values no host's buffer should see.
        "absurd-floats.bin": kit_state([riff(fmt_pcm(1, 44100, 32, tag=3),
                                             chunk(b"data", struct.pack("<6f", 3e38, -3e38, math.inf, -math.inf, math.nan, 1e6) * 40)),
                                        riff(fmt_extensible(1, 44100, 32, float_samples=True),
                                             chunk(b"data", struct.pack("<2f", 3e38, 0.5) * 60)),
                                        riff(fmt_pcm(1, 44100, 24), chunk(b"data", samples(120, 1, 24)))],
                                       [(36, ("sample", 0)), (38, ("sample", 1)), (40, ("sample", 2))]),
        # Built-in sounds by name at the largest level a project may give them.
        "loud-by-name.bin": kit_state([], [(36, ("oneShot", "embers-82-Em5vTc8N.wav"), ("gain", 16.0), ("channels", 1)),
                                           (38, ("oneShot", "kick-B5lHs_y1.wav"), ("gain", 16.0), ("channels", 2))]),
    }


# --- Bridge messages --------------------------------------------------------------------
def bridge_seeds():
    wav = wav_seeds()
    loop = base64.b64encode(wav["pcm16-mono.wav"]).decode()
    stereo = base64.b64encode(wav["float32-stereo.wav"]).decode()
    upload = base64.b64encode(wav["pcm24-stereo.wav"]).decode()
    parts = [upload[i:i + 24] for i in range(0, len(upload), 24)]
    messages = {
        "ready.json": {"type": "ready"},
        "ui-state.json": {"type": "uiState", "json": "{\"grid\":16,\"swing\":0.5}"},
        "source-demo.json": {"type": "sourceAudio", "demo": True, "name": "Porchlight", "bpm": 94},
        "source-wav.json": {"type": "sourceAudio", "demo": False, "name": "loop.wav", "bpm": 120.5, "wavBase64": loop},
        "upload.json": [{"type": "sourceAudioBegin", "id": "u1", "name": "big.wav", "bpm": 90}]
        + [{"type": "sourceAudioChunk", "id": "u1", "data": p} for p in parts]
        + [{"type": "sourceAudioEnd", "id": "u1"}, {"type": "ready"}, {"type": "ready"}],
        "open-external.json": {"type": "openExternal", "url": "https://larder.example/manual"},
        "preview-play.json": [{"type": "previewBuffer", "base64": stereo, "loopEndSec": 0.0001},
                              {"type": "previewPlay", "offsetSec": 0.00005}],
        "preview-arm.json": [{"type": "previewBuffer", "base64": loop, "loopEndSec": 0},
                             {"type": "previewArm", "offsetSec": 0}],
        "preview-shot.json": [{"type": "previewShot", "base64": loop, "fromSec": 0}, {"type": "previewStop"}],
        "pad-shot.json": [{"type": "kitSample", "note": 38, "base64": loop, "group": 0},
                          {"type": "previewShot", "note": 38, "gain": 0.62, "fromSec": 0},
                          {"type": "previewShot", "note": 38, "gain": 7, "fromSec": 1e308},
                          {"type": "previewShot", "note": 40, "gain": 0.5},
                          {"type": "previewShot", "note": 128, "gain": -1}, {"type": "kitClear"},
                          {"type": "previewShot", "note": 38, "gain": "0.5", "fromSec": -0}],
        "capture.json": [{"type": "startCapture"}, {"type": "ready"}, {"type": "stopCapture"}, {"type": "ready"}],
        "export-state.json": {"type": "exportState", "filename": "groove.mid", "base64": "TVRoZAAAAAYAAAABA8A="},
        "unknown.json": {"type": "noSuchMessage", "x": [1, None, {"y": -1e308}]},
    }
    return {name: json.dumps(m).encode() for name, m in messages.items()}


# --- Addresses and helper frames --------------------------------------------------------
def address_seeds():
    addresses = [
        ROOT, ROOT + "plugin.html", ROOT + "assets/index-Pq7aLm2x.js", ROOT + "capture.wav?id=3",
        ROOT + "restore.wav", ROOT + "larderapi/releases", ROOT + "larderapi/releases?limit=5&page=2",
        ROOT + "larderapi/plugin/starterloops/audio/Fat%20Back%20%232.wav",
        ROOT + "larderapi/plugin/starterloops/audio/Caf%C3%A9%20Gr%C3%B6%C3%9Fe.wav",
        ROOT + "larderapi/hits/preview-audio/kick.mp3?v=1", ROOT + "larderdl/versions.json?t=1",
        ROOT + "?reload=1", ROOT + "#top", "/plugin.html", "juce://juce.backend.evil/plugin.html", "about:blank",
    ]
    return {"address-%02d.txt" % i: a.encode() for i, a in enumerate(addresses)}


def frame(kind, ident, *fields):
    payload = bytes([kind]) + struct.pack("<I", ident)
    for f in fields:
        payload += struct.pack("<I", len(f)) + f
    return struct.pack("<I", len(payload)) + payload


def frame_seeds():
    script = json.dumps({"eventId": "tgToNative", "payload": {"type": "ready"}}).encode()
    session = (frame(64, 0, b"73400323") + frame(65, 1, ROOT.encode() + b"plugin.html")
               + frame(66, 2, b"https://larder.example/") + frame(67, 0, script) + frame(68, 0, ROOT.encode())
               + frame(69, 0) + frame(70, 3, b"folder", b"1", b"") + frame(70, 4, b"files", b"0", b".mid,audio/midi"))
    return {
        "session-whole.bin": b"\x3f" + session,
        "session-bytewise.bin": b"\x00" + session,
        "unknown-type.bin": b"\x07" + frame(200, 9, b"", b"x" * 10),
        "empty-frame.bin": b"\x02" + frame(6, 0),
        "chooser-answer.bin": b"\x05" + frame(8, 3, b"/home/a/Pack") + frame(8, 4),
    }


# --- Accept texts of the page's file inputs ------------------------------------------------
def accept_seeds():
    texts = [".mid,.midi,audio/midi", "audio/*", "", " .WAV , audio/x-wav ", ".mid,image/png", ".*", "../x",
             ".caf\u00e9", ".mid;*", ".a b"]
    return {"accept-%02d.txt" % i: t.encode() for i, t in enumerate(texts)}


# --- Dictionaries -------------------------------------------------------------------------
def dict_entry(value):
    text = "".join(chr(b) if 32 <= b < 127 and b not in (34, 92) else "\\x%02X" % b for b in value)
    return '"%s"' % text


DICTIONARIES = {
    "mount-table": [b" - ", b"\n", b"\0", b"\\040", b"\\011", b"\\012", b"\\134", b" / ", b"254:0", b"0:20",
                    b"shared:1", b"master:1", b"fuse.sshfs", b"/..", b"/.", b"//"],
    "wav-reader": [b"RIFF", b"RF64", b"WAVE", b"fmt ", b"data", b"fact", b"LIST", b"INFO", b"smpl", b"cue ",
                   b"bext", b"ds64", b"acid", b"inst", b"iXML", b"axml", b"\x01\x00", b"\x03\x00", b"\xFE\xFF",
                   b"\xFF\xFF\xFF\xFF", b"\x10\x00", b"\x18\x00", b"\x20\x00"],
    "state-blob": [b"ThimbleGroove\x00", b"version\x00", b"uiState\x00", b"srcName\x00", b"srcBpm\x00",
                   b"srcDemo\x00", b"srcWav\x00", b"\x01\x05\x01", b"\x01\x09\x04", b"\x04\xFF\xFF\xFF\x7F",
                   b"Kit\x00", b"Sample\x00", b"Pad\x00", b"midiOn\x00", b"velCurve\x00", b"wav\x00", b"note\x00",
                   b"group\x00", b"oneShot\x00", b"gain\x00", b"channels\x00", b"sample\x00", b"kick-7QJLqPNU.wav\x00",
                   b"\x01\x09\x06", b"\x01\x01\x02", b"\x01\x01\x03", b"\x01\x01\x09", b"\x07", b"\x00\x00"],
    "saved-kit": [b"ThimbleGroove\x00", b"Kit\x00", b"Sample\x00", b"Pad\x00", b"midiOn\x00", b"velCurve\x00", b"wav\x00",
                  b"note\x00", b"group\x00", b"oneShot\x00", b"gain\x00", b"channels\x00", b"sample\x00",
                  b"\x01\x05\x01", b"\x01\x09\x04", b"\x04\xFF\xFF\xFF\x7F", b"RIFF", b"WAVE", b"fmt ", b"data",
                  b"kick-7QJLqPNU.wav\x00", b"crash-kFKdaQpN.wav\x00", b"tumbleweed-82-Tw2hJy6B.wav\x00",
                  b"embers-82-Em5vTc8N.wav\x00", b"\x03\x00\x01\x00", b"\xff\xff\x7f\x7f", b"\x00\x00\x80\x7f"],
    "bridge-dispatch": [('"%s"' % t).encode() for t in (
        "type", "ready", "uiState", "json", "sourceAudio", "sourceAudioBegin", "sourceAudioChunk", "sourceAudioEnd",
        "openExternal", "previewBuffer", "previewShot", "previewPlay", "previewArm", "previewStop", "startCapture",
        "stopCapture", "exportState", "demo", "name", "bpm", "wavBase64", "id", "data", "url", "base64",
        "loopEndSec", "fromSec", "offsetSec", "filename", "kitSample", "kitClear", "note", "gain", "group")]
    + [b"UklGR", b"V0FWRW", b"1e308", b"-0", b"\\u0000"],
    "resource-paths": [ROOT.encode(), b"larderapi/", b"larderdl/versions.json", b"capture.wav", b"restore.wav",
                       b"plugin.html", b"preview-audio", b"%2F", b"%2E", b"%25", b"%C3%A9", b"%C0%AF", b"\xC1\x93",
                       b"..", b"//", b"?", b"#"],
    "helper-frames": [b"\x41", b"\x42", b"\x43", b"\x44", b"\x40", b"\x46", b"\x08", b"\x00\x00\x00\x00",
                      b"\xC1\x93", ROOT.encode(), b"folder", b"files"],
    "file-input-accept": [b".mid", b".midi", b"audio/", b"audio/*", b"audio/midi", b"audio/x-wav", b",", b" ", b"*", b"/",
                          b"\xC3\xA9"],
    "sample-trees": [b"\x00\x05", b"\x00\x06", b"\x00\x07", b"\x00\x08", b"\x00\x09", b".wav", b".WAV", b".aif",
                     b".flac", b".mp3", b".ogg", b".mid", b"/", b".", b"..", b"\xE9", b"\x80", b"\xC3\xA9", b"\xC0\xAF",
                     b"\xED\xA0\x80", b"\xF0\x9F\xA5\x81", b"\xF4\x90\x80\x80", b"Kick 10", b"Kick 2"],
}


# --- Save inputs: a selector byte, then a file name, export base64, WAV head, user-dirs or path --
def save_seeds():
    wav = riff(fmt_pcm(2, 44100, 16), chunk(b"data", b"\0\1" * 8))
    return {
        "name": b"\0" + "Groove – 120 BPM [GM].mid".encode(),
        "name-dots": b"\0..",
        "name-long": b"\0" + ("ä" * 150 + ".mid").encode(),
        "export": b"\1" + base64.b64encode(b"MThd\0\0\0\6\0\1\0\1\1\xe0"),
        "wav": b"\2" + wav,
        "user-dirs": b"\3" + b'# written by xdg-user-dirs-update\nXDG_MUSIC_DIR="$HOME/Music"\nXDG_MUSIC_DIR="/srv/music"\n',
        "path": b"\4" + "tmp/drag 1/groove #2 100%.mid".encode(),
    }


# --- Sample trees: zero-separated records, each a kind byte (modulo 5: file, folder, link to "..",
# pipe, link to the top) and a path below the picked folder; the first record names that folder.
def sample_tree(top, *records):
    return b"\0".join([b"\x06" + top] + [bytes([5 + kind]) + path for kind, path in records])


def sample_tree_seeds():
    return {
        "utf8-pack": sample_tree("Drums – Vol. 2".encode(), (0, b"Kick 10.wav"), (0, b"Kick 2.WAV"),
                                 (0, "Toms/Tom hé.flac".encode()), (0, b"readme.txt"), (1, b"Empty")),
        "latin1-pack": sample_tree(b"Caf\xe9 Kicks", (0, b"Kick d\xe9j\xe0.wav"), (0, b"Snare\x80.aif"),
                                   (0, b"Fr\xe9res/Ride.ogg")),
        "links-and-pipes": sample_tree(b"pack", (0, b"a/kick.wav"), (2, b"a/up"), (4, b"a/top"), (3, b"a/pipe.wav"),
                                       (2, b"out"), (0, b"out/outside.wav")),
        "cut-utf8": sample_tree(b"pack", (0, b"a\xf0.wav"), (0, b"b\xf0\x9f.wav"), (0, b"kick.\xafwav"),
                                (0, b"\xc0\xaf.mp3")),
    }


# --- Mount tables: the text of /proc/self/mountinfo, a zero byte, then a path to place ----------
MOUNTINFO = (b"27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
             b"21 27 0:20 / /proc rw,relatime - proc proc rw\n"
             b"40 27 8:17 / /media/ann/My\\040Drums rw,nosuid - vfat /dev/sdb1 rw\n"
             b"41 27 0:45 / /mnt/share rw shared:7 master:2 - fuse.sshfs host: rw\n"
             b"43 27 8:1 / /data rw - ext4 /dev/sda1 rw\n"
             b"44 43 8:2 / /data rw - ext4 /dev/sda2 rw\n")


def mount_table_seeds():
    return {
        "desktop": MOUNTINFO + b"\0/media/ann/My Drums/Kit/kick.wav",
        "share": MOUNTINFO + b"\0/mnt/share/../share/./loops//a.wav",
        "over-mounted": MOUNTINFO + b"\0/data/x.wav",
        "escapes": b"1 0 8:1 / /a\\134b\\011c\\012d rw - ext4 x rw\n2 1 8:2 / /a\\04 rw - x x rw\n\0/a\\b\tc\nd/e",
        "relative": MOUNTINFO + b"\0home/ann/kick.wav",
        "latin1": b"1 0 0:50 / /media/Caf\xe9 rw - vfat x rw\n\0/media/Caf\xe9/kick.wav",
    }


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as f:
            f.write(data)


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "tests", "fuzz"))
    out = parser.parse_args().out
    write(os.path.join(out, "corpus", "wav-reader"), wav_seeds())
    write(os.path.join(out, "corpus", "state-blob"), state_seeds())
    write(os.path.join(out, "corpus", "saved-kit"), saved_kit_seeds())
    write(os.path.join(out, "corpus", "bridge-dispatch"), bridge_seeds())
    write(os.path.join(out, "corpus", "resource-paths"), address_seeds())
    write(os.path.join(out, "corpus", "helper-frames"), frame_seeds())
    write(os.path.join(out, "corpus", "save-inputs"), save_seeds())
    write(os.path.join(out, "corpus", "file-input-accept"), accept_seeds())
    write(os.path.join(out, "corpus", "sample-trees"), sample_tree_seeds())
    write(os.path.join(out, "corpus", "mount-table"), mount_table_seeds())
    os.makedirs(os.path.join(out, "dict"), exist_ok=True)
    for name, entries in DICTIONARIES.items():
        with open(os.path.join(out, "dict", name + ".dict"), "w") as f:
            f.write("# Words of the format, so the fuzzer need not guess them byte by byte.\n")
            f.writelines("%s\n" % dict_entry(e) for e in entries)


if __name__ == "__main__":
    main()
