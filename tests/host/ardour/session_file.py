#!/usr/bin/env python3
"""Reads or replaces one VST3 plug-in's saved state chunk in an Ardour session file.

  session_chunk.py extract <session.ardour> <plug-in name> <out.bin>
  session_chunk.py replace <session.ardour> <plug-in name> <in.bin>

The session file is edited as text so everything around the chunk stays byte for byte.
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


def main(argv):
    if len(argv) != 5 or argv[1] not in ("extract", "replace"):
        sys.exit(__doc__)
    action, session, name, data = argv[1:]
    with open(session, encoding="utf-8") as f:
        text = f.read()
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
