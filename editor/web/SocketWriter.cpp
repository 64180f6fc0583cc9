#include "editor/web/SocketWriter.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace tg::webhost
{
bool writeWhole (int fd, const std::string& bytes, int roomWaitMs)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // MSG_NOSIGNAL: a vanished peer must be an answer here, not a SIGPIPE.
        const auto n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
        {
            done += (std::size_t) n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            pollfd room { fd, POLLOUT, 0 };
            int ready = 0;
            do
                ready = ::poll (&room, 1, roomWaitMs);
            while (ready < 0 && errno == EINTR);
            // POLLERR or POLLHUP alone: the next send says what happened.
            if (ready > 0)
                continue;
        }
        return false;
    }
    return true;
}
} // namespace tg::webhost
