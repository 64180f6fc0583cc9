#pragma once

namespace tg::webhost
{
/** Waits for an ended helper process in the background, so that closing an editor never
    waits for its helper to leave. The helper gets `graceMilliseconds` to exit by itself
    and is killed after that; either way it is reaped, so no zombie stays behind (when
    the host ignores SIGCHLD the system reaps it instead). Helpers still being waited for
    when the program exits or the plug-in is unloaded are killed and reaped then. Any
    thread. */
void reapInBackground (int pid, int graceMilliseconds);

/** How many helpers are still being waited for; for tests. */
int numHelpersBeingReaped();
} // namespace tg::webhost
