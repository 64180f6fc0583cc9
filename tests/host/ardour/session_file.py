#!/usr/bin/env python3
"""Small edits of an Ardour session file for the host checks.

  session_file.py extract <session.ardour> <plug-in name> <out.bin>   the VST3's saved state chunk
  session_file.py replace <session.ardour> <plug-in name> <in.bin>    put a state chunk in its place
  session_file.py show-editor <session.ardour> <track> <plug-in name> the GUI opens the plug-in's
                                                                      editor when it loads the session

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


def show_editor(text, track, name):
    """Marks the plug-in's window as open in the GUI's saved window list (its name joins the
    track's and the processor's ids), which the GUI reopens on load."""
    route = one_id(r'<Route\b[^>]*\bid="(\d+)"\s+name="%s"' % re.escape(track), text, "track named %r" % track)
    proc = one_id(r'<Processor\b[^>]*\bid="(\d+)"\s+name="%s"[^>]*\btype="vst3"' % re.escape(name), text,
                  "VST3 processor named %r" % name)
    window = ('<Window name="P-%s-%s" visible="1" x-off="0" y-off="0" x-size="-1" y-size="-1" custom-ui="1"/>'
              % (route, proc))
    if re.search(r"<Extra>\s*<UI\b", text):
        sys.exit("the session already holds GUI state; this edit expects a session the GUI never saved")
    end = text.rfind("</Session>")
    if end < 0:
        sys.exit("not a session file")
    return text[:end] + "  <Extra>\n    <UI>\n      %s\n    </UI>\n  </Extra>\n" % window + text[end:]


def main(argv):
    if len(argv) != 5 or argv[1] not in ("extract", "replace", "show-editor"):
        sys.exit(__doc__)
    action, session = argv[1:3]
    with open(session, encoding="utf-8") as f:
        text = f.read()
    if action == "show-editor":
        edited = show_editor(text, argv[3], argv[4])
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
