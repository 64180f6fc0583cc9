#!/usr/bin/env python3
"""Small edits of an Ardour session file for the host checks.

  session_file.py extract <session.ardour> <plug-in name> <out.bin>   the VST3's saved state chunk
  session_file.py replace <session.ardour> <plug-in name> <in.bin>    put a state chunk in its place
  session_file.py show-editor <session.ardour> <track> <plug-in name> the GUI opens the plug-in's
                                                                      editor when it loads the session
  session_file.py show-editors <session.ardour> <plug-in name> <track>...  the same for the plug-in
                                                                      on each of these tracks, the
                                                                      windows side by side

The file is edited as text so everything else stays byte for byte.
"""
import base64
import re
import sys


def find_chunk(text, name):
    processor = re.compile(r'<Processor\b[^>]*\bname="%s"[^>]*\btype="vst3"[^>]*>' % re.escape(name))
    opening = list(processor.finditer(text))
    if len(opening) != 1:
        sys.exit("expected one VST3 processor named %r, found %d" % (name, len(opening)))
    end = text.find("</Processor>", opening[0].end())
    chunk = re.compile(r"<chunk>([^<]*)</chunk>").search(text, opening[0].end(), end)
    if chunk is None:
        sys.exit("the processor %r has no saved chunk" % name)
    return chunk


def one_id(pattern, text, what):
    found = re.findall(pattern, text)
    if len(found) != 1:
        sys.exit("expected one %s, found %d" % (what, len(found)))
    return found[0]


def route_block(text, track):
    """The id of the track named `track` and the text of its route, up to its end."""
    route = re.compile(r'<Route\b[^>]*\bid="(\d+)"\s+name="%s"' % re.escape(track))
    found = list(route.finditer(text))
    if len(found) != 1:
        sys.exit("expected one track named %r, found %d" % (track, len(found)))
    end = text.find("</Route>", found[0].end())
    return found[0].group(1), text[found[0].end():end]


# How far apart the windows of several editors open, left to right: wider than an editor.
WINDOW_SPACING = 1260


def show_editors(text, name, tracks):
    """Marks the plug-in's window on each track as open in the GUI's saved window list (its name
    joins the track's and the processor's ids), which the GUI reopens on load. Several windows
    open side by side: a window moved after it opened leaves the plug-in's idea of where its
    view lies on the screen behind, when no window manager tells it."""
    windows = []
    for index, track in enumerate(tracks):
        route, block = route_block(text, track)
        proc = one_id(r'<Processor\b[^>]*\bid="(\d+)"\s+name="%s"[^>]*\btype="vst3"' % re.escape(name), block,
                      "VST3 processor named %r on %r" % (name, track))
        windows.append('<Window name="P-%s-%s" visible="1" x-off="%d" y-off="0" x-size="-1" y-size="-1" custom-ui="1"/>'
                       % (route, proc, index * WINDOW_SPACING))
    if re.search(r"<Extra>\s*<UI\b", text):
        sys.exit("the session already holds GUI state; this edit expects a session the GUI never saved")
    end = text.rfind("</Session>")
    if end < 0:
        sys.exit("not a session file")
    return text[:end] + "  <Extra>\n    <UI>\n      %s\n    </UI>\n  </Extra>\n" % "\n      ".join(windows) + text[end:]


def main(argv):
    if len(argv) < 5 or argv[1] not in ("extract", "replace", "show-editor", "show-editors") or \
            (len(argv) != 5 and argv[1] != "show-editors"):
        sys.exit(__doc__)
    action, session = argv[1:3]
    with open(session, encoding="utf-8") as f:
        text = f.read()
    if action in ("show-editor", "show-editors"):
        name, tracks = (argv[4], [argv[3]]) if action == "show-editor" else (argv[3], argv[4:])
        edited = show_editors(text, name, tracks)
        with open(session, "w", encoding="utf-8") as f:
            f.write(edited)
        return
    name, data = argv[3:]
    chunk = find_chunk(text, name)
    if action == "extract":
        with open(data, "wb") as f:
            f.write(base64.b64decode("".join(chunk.group(1).split()), validate=True))
        return
    with open(data, "rb") as f:
        encoded = base64.b64encode(f.read()).decode("ascii")
    with open(session, "w", encoding="utf-8") as f:
        f.write(text[: chunk.start(1)] + encoded + text[chunk.end(1):])


if __name__ == "__main__":
    main(sys.argv)
