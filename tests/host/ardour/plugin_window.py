#!/usr/bin/env python3
"""Sizes inside the host's plug-in window, read from the X server.

  plugin_window.py <window id>

Prints one line: the window's width and height, the height of the host's strip above the
plug-in, the editor's width and height (the plug-in's own window, which the host's embedding
window holds) and the web page's (the web helper's window inside the editor). The host's
embedding window is the window's child that is not a 1 x 1 stand-in.
"""
import re
import subprocess
import sys

LINE = re.compile(r'^(\s*)(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)).*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s')


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    tree = subprocess.run(["xwininfo", "-tree", "-id", argv[1]], capture_output=True, text=True, check=True).stdout
    info = subprocess.run(["xwininfo", "-id", argv[1]], capture_output=True, text=True, check=True).stdout
    width = int(re.search(r"Width: (\d+)", info).group(1))
    height = int(re.search(r"Height: (\d+)", info).group(1))
    rows = []
    for line in tree.splitlines():
        m = LINE.match(line + " ")
        if m:
            rows.append((len(m.group(1)), m.group(3), int(m.group(4)), int(m.group(5)), int(m.group(7))))
    if not rows:
        sys.exit("no windows inside %s" % argv[1])
    outer = min(depth for depth, *_ in rows)
    # The host's embedding window, then the plug-in's window inside it.
    embed = next((r for r in rows if r[0] == outer and (r[2], r[3]) != (1, 1)), None)
    if embed is None:
        sys.exit("the host's window holds no embedded plug-in")
    index = rows.index(embed)
    editor = next((r for r in rows[index + 1:] if r[0] > outer), None)
    page = next((r for r in rows[index + 1:] if r[1] == "tg-webhost"), None)
    if editor is None or page is None:
        sys.exit("the editor or its page is missing from the window")
    print(width, height, embed[4], editor[2], editor[3], page[2], page[3])


if __name__ == "__main__":
    main(sys.argv)
