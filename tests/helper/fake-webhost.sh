#!/bin/sh
# Stands in for tg-webhost. By default it cannot start (as when the WebKitGTK runtime is
# missing): it notes each start and exits at once with the loader's "not found" status.
# TG_FAKE_HELPER_MODE=stall: it starts and then never reads its socket, like a helper that
# hangs.
[ -n "${TG_FAKE_HELPER_LOG:-}" ] && echo "start $*" >> "$TG_FAKE_HELPER_LOG"
[ "${TG_FAKE_HELPER_MODE:-}" = stall ] && exec sleep 120
exit 127
