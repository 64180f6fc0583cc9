// The web helper's writes to the editor over a real socket pair whose buffers are far smaller
// than one message, as when the page posts a kit's samples faster than the editor reads them.
#include <gtest/gtest.h>
#include "editor/web/FrameCodec.h"
#include "editor/web/SocketWriter.h"

#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using tg::webhost::encodeFrame;
using tg::webhost::Frame;
using tg::webhost::FrameReader;
using tg::webhost::FrameType;
using tg::webhost::writeWhole;

namespace
{
constexpr int smallBuffer = 4096;     // the kernel doubles it; still a fraction of one message
constexpr int patientMs = 60000;      // as good as forever here: only a fault waits this long

/** A connected pair: the helper's end non-blocking (as its main loop keeps it), both ends with
    small buffers. */
struct SocketPair
{
    SocketPair()
    {
        int fds[2] = { -1, -1 };
        if (::socketpair (AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            return;
        helper = fds[0];
        editor = fds[1];
        ::setsockopt (helper, SOL_SOCKET, SO_SNDBUF, &smallBuffer, sizeof (smallBuffer));
        ::setsockopt (editor, SOL_SOCKET, SO_RCVBUF, &smallBuffer, sizeof (smallBuffer));
        ::fcntl (helper, F_SETFL, ::fcntl (helper, F_GETFL) | O_NONBLOCK);
    }

    ~SocketPair()
    {
        closeEditor();
        if (helper >= 0)
            ::close (helper);
    }

    void closeEditor()
    {
        if (editor >= 0)
            ::close (editor);
        editor = -1;
    }

    int helper = -1, editor = -1;
};

/** A page message of `size` bytes whose every byte says which message it is. */
Frame pageMessage (std::uint32_t index, std::size_t size)
{
    return { FrameType::scriptMessage, index, { std::string (size, (char) ('a' + index % 26)) } };
}

/** Reads like an editor busy elsewhere: a little at a time, with pauses. */
std::vector<Frame> readSlowly (int fd, std::size_t expected)
{
    std::vector<Frame> frames;
    FrameReader reader;
    char chunk[2048];
    while (frames.size() < expected)
    {
        const auto n = ::recv (fd, chunk, sizeof (chunk), 0);
        if (n <= 0)
            break;
        reader.append (chunk, (std::size_t) n);
        while (auto frame = reader.next())
            frames.push_back (std::move (*frame));
        if (reader.failed())
            break;
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    return frames;
}
} // namespace

TEST (HelperSocketWrites, ABurstOfMessagesLargerThanTheSocketAllArriveWhileTheEditorReadsSlowly)
{
    SocketPair pair;
    ASSERT_GE (pair.helper, 0);

    constexpr std::uint32_t count = 12;
    constexpr std::size_t size = 96 * 1024;
    std::vector<Frame> received;
    std::thread editorSide ([&] { received = readSlowly (pair.editor, count); });

    std::uint32_t written = 0;
    while (written < count && writeWhole (pair.helper, encodeFrame (pageMessage (written, size)), patientMs))
        ++written;
    if (written < count)
        ::shutdown (pair.helper, SHUT_RDWR); // lets the editor's side see the end instead of waiting
    editorSide.join();

    EXPECT_EQ (written, count) << "the helper gave up on a full socket as if the editor had gone";
    ASSERT_EQ (received.size(), (std::size_t) count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto sent = pageMessage (i, size);
        EXPECT_EQ (received[i].type, sent.type);
        EXPECT_EQ (received[i].id, i);
        EXPECT_TRUE (received[i].fields == sent.fields) << "message " << i << " arrived damaged";
    }
}

TEST (HelperSocketWrites, AnEditorThatHasGoneEndsTheWriteAtOnce)
{
    // Even with all the patience in the world: a closed socket never makes room.
    SocketPair pair;
    ASSERT_GE (pair.helper, 0);
    pair.closeEditor();

    EXPECT_FALSE (writeWhole (pair.helper, encodeFrame (pageMessage (0, 64 * 1024)), patientMs));
}

TEST (HelperSocketWrites, AnEditorThatGoesAwayMidMessageEndsTheWrite)
{
    SocketPair pair;
    ASSERT_GE (pair.helper, 0);
    std::thread editorSide ([&] {
        char chunk[1024];
        (void) ::recv (pair.editor, chunk, sizeof (chunk), 0); // takes a little, then leaves
        pair.closeEditor();
    });

    EXPECT_FALSE (writeWhole (pair.helper, encodeFrame (pageMessage (0, 1024 * 1024)), patientMs));
    editorSide.join();
}

TEST (HelperSocketWrites, AnEditorThatTakesNothingForTheWholeWaitCountsAsGone)
{
    SocketPair pair;
    ASSERT_GE (pair.helper, 0);

    EXPECT_FALSE (writeWhole (pair.helper, encodeFrame (pageMessage (0, 256 * 1024)), 100));
}
