#pragma once

// The web helper's side of its socket to the editor. Plain POSIX, no JUCE: the helper
// compiles this file too.

#include <string>

namespace tg::webhost
{
/** Writes all of `bytes` to a stream socket that may be non-blocking. A full socket is not a
    vanished peer: the page can post large messages (a kit's samples) faster than the editor
    drains them, so each time the socket is full this waits up to `roomWaitMs` for room.
    False when the peer has gone, the socket failed, or it took nothing for that long: part of
    a frame may then have been written and the stream cannot go on. */
bool writeWhole (int fd, const std::string& bytes, int roomWaitMs);
} // namespace tg::webhost
