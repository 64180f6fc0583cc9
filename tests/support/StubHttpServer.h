#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tg::test
{
/** A tiny HTTP/1.1 server on 127.0.0.1 for the content proxy's tests. One connection at a time;
    every answer closes its connection. */
class StubHttpServer
{
public:
    struct Response
    {
        int status = 200;
        std::string body;
        // When false, no Content-Length is sent and the body ends only when the connection closes.
        bool sendContentLength = true;
        std::optional<std::size_t> announcedLength; // a Content-Length that differs from the body
        int stallMs = 0;                           // wait after the headers before the body
        // When set, `stallMs` is spent before the headers instead of after them; only one of the
        // two waits ever happens.
        bool stallBeforeHeaders = false;           // wait before anything is sent
    };
    using Handler = std::function<Response (const std::string& target)>;

    explicit StubHttpServer (Handler h) : handler (std::move (h))
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which `getsockname` reads back below.
        addr.sin_port = 0;
        // If bind or listen fails, no thread starts and `port` stays 0.
        if (::bind (listener, (sockaddr*) &addr, sizeof (addr)) == 0 && ::listen (listener, 8) == 0)
        {
            socklen_t len = sizeof (addr);
            ::getsockname (listener, (sockaddr*) &addr, &len);
            port = ntohs (addr.sin_port);
            thread = std::thread ([this] { run(); });
        }
    }

    ~StubHttpServer()
    {
        // `run` notices this within one 20 ms poll, so the join does not wait for a new client.
        stopping = true;
        if (thread.joinable())
            thread.join();
        ::close (listener);
    }

    int getPort() const { return port; }
    std::string baseAddress() const { return "http://127.0.0.1:" + std::to_string (port); }

    std::vector<std::string> targets() const
    {
        std::lock_guard<std::mutex> g (lock);
        return seen;
    }

private:
    void run()
    {
        while (! stopping)
        {
            pollfd p { listener, POLLIN, 0 };
            // The short timeout keeps `stopping` checked even when no client arrives.
            if (::poll (&p, 1, 20) <= 0)
                continue;
            const int client = ::accept (listener, nullptr, nullptr);
            if (client < 0)
                continue;
            serve (client);
            ::close (client);
        }
    }

    void serve (int client)
    {
        std::string request;
        char buf[2048];
        // Reading ends at the blank line after the headers, at 64 KiB, or on stop; any request
        // body is never read.
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536 && ! stopping)
        {
            pollfd p { client, POLLIN, 0 };
            if (::poll (&p, 1, 20) <= 0)
                continue;
            const auto n = ::recv (client, buf, sizeof (buf), 0);
            // A closed or failed client gets no reply and no recorded target.
            if (n <= 0)
                return;
            request.append (buf, (size_t) n);
        }
        // The target is the text between the first two spaces, so "GET /a?b HTTP/1.1" gives
        // "/a?b"; a line without two spaces is dropped unanswered.
        const auto firstSpace = request.find (' ');
        const auto secondSpace = request.find (' ', firstSpace + 1);
        if (firstSpace == std::string::npos || secondSpace == std::string::npos)
            return;
        const auto target = request.substr (firstSpace + 1, secondSpace - firstSpace - 1);
        {
            std::lock_guard<std::mutex> g (lock);
            seen.push_back (target);
        }

        // The handler runs on the server thread, not the test's.
        const auto response = handler (target);
        if (response.stallBeforeHeaders)
            waitWhileRunning (response.stallMs);

        std::string head = "HTTP/1.1 " + std::to_string (response.status) + " Stub\r\nConnection: close\r\n";
        if (response.sendContentLength)
            head += "Content-Length: " + std::to_string (response.announcedLength.value_or (response.body.size())) + "\r\n";
        head += "Content-Type: application/octet-stream\r\n\r\n";
        sendAll (client, head);
        if (! response.stallBeforeHeaders)
            waitWhileRunning (response.stallMs);
        sendAll (client, response.body);
    }

    void waitWhileRunning (int ms) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (! stopping && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    static void sendAll (int client, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            // MSG_NOSIGNAL turns a send to a closed client into an error instead of a SIGPIPE, and
            // the loop resends what a partial send left.
            const auto n = ::send (client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += (size_t) n;
        }
    }

    Handler handler;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    // Mutable so the const `targets()` can lock it.
    mutable std::mutex lock;
    std::vector<std::string> seen;
    std::thread thread;
};
} // namespace tg::test
