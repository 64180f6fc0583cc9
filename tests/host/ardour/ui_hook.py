#!/usr/bin/env python3
"""Installs a Lua hook that the host's GUI runs on its signals once it opens a session.

  ui_hook.py <config dir> <hook.lua> [key=value ...]

<hook.lua> is a hook script as the GUI's script manager takes one (an `ardour` header of type
"EditorHook", `signals` and `factory`); the key=value pairs are its parameters. Writes the GUI's
list of hooks (the file "ui_scripts" in the host's configuration folder, read when a session
opens) with that one hook.
"""
import base64
import os
import re
import sys
from xml.sax.saxutils import escape, quoteattr

# One bit for each signal the GUI knows, in an order that differs between versions of the host
# (more bits than it has are ignored): the hook hears them all and picks its own.
ALL_SIGNALS = "1" * 64
HOOK_ID = "7000000001"


def lua_string(text):
    """A Lua long string holding text exactly (no escapes are read inside one)."""
    level = 0
    while "]" + "=" * level + "]" in text:
        level += 1
    # A newline right after the opening bracket is dropped: the text starts on the next line.
    return "[" + "=" * level + "[\n" + text + "]" + "=" * level + "]"


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    folder, script_path = argv[1:3]
    pairs = [arg.split("=", 1) for arg in argv[3:]]
    if any(len(pair) != 2 for pair in pairs):
        sys.exit("parameters must be key=value")
    with open(script_path, encoding="utf-8") as f:
        script = f.read()
    name = re.search(r'\bname\s*=\s*"([^"]+)"', script)
    if not name or 'EditorHook' not in script:
        sys.exit("%s is not a GUI hook script with a name" % script_path)
    # The GUI keeps a hook as a chunk that sets `s`: its name, its script (which its script
    # manager reads back), its factory, and its parameters. The factory is kept compiled when
    # the GUI writes it; its loader takes source as well: a chunk that runs the script (its
    # header call made harmless) and hands its parameters to the script's factory.
    factory = "local function ardour () end\nlocal signals, factory\n" + script + "\nreturn factory (...)\n"
    state = "s = {} s['n'] = %s s['s'] = %s s['f'] = %s s['a'] = {} %s" % (
        lua_string(name.group(1)), lua_string(script), lua_string(factory),
        " ".join("s['a'][ %s ] = %s" % (lua_string(k), lua_string(v)) for k, v in pairs))
    encoded = base64.b64encode(state.encode("utf-8")).decode("ascii")
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<UIScripts>\n  <ActionHooks>\n'
           '    <LuaCallback lua="Lua 5.3" id=%s name=%s signals=%s>%s</LuaCallback>\n'
           '  </ActionHooks>\n</UIScripts>\n') % (
        quoteattr(HOOK_ID), quoteattr(name.group(1)), quoteattr(ALL_SIGNALS), escape(encoded))
    with open(os.path.join(folder, "ui_scripts"), "w", encoding="utf-8") as f:
        f.write(xml)


if __name__ == "__main__":
    main(sys.argv)
