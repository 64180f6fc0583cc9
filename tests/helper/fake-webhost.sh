#!/bin/sh
# Stands in for a tg-webhost that cannot start (as when the WebKitGTK runtime is missing):
# it notes each start and exits at once with the loader's "not found" status.
[ -n "${TG_FAKE_HELPER_LOG:-}" ] && echo "start $*" >> "$TG_FAKE_HELPER_LOG"
exit 127
