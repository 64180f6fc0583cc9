#include "editor/ContentProxy.h"

#include <mutex>

#ifndef TG_CONTENT_API_BASE
 #define TG_CONTENT_API_BASE ""
#endif
#ifndef TG_VERSIONS_ADDRESS
 #define TG_VERSIONS_ADDRESS ""
#endif

namespace tg
{
ContentProxySettings ContentProxySettings::fromBuild()
{
    ContentProxySettings s;
    s.contentApiBase = TG_CONTENT_API_BASE;
    s.versionsAddress = TG_VERSIONS_ADDRESS;
    return s;
}

bool isForwardableAddress (const juce::String& address)
{
    const bool http = address.startsWith ("http://");
    const bool https = address.startsWith ("https://");
    if (! (http || https))
        return false;
    const auto rest = address.substring (http ? 7 : 8);
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false);
    // Spaces, control characters and a user part ("user@host") have no place in a configured address.
    return host.isNotEmpty() && ! host.containsAnyOf (" @\\\t\r\n") && ! address.containsAnyOf (" \t\r\n");
}

/** Shared by a job and its pending entry so the watchdog can cut a stalled transfer short. */
struct ContentProxy::Control
{
    std::mutex lock;
    juce::WebInputStream* stream = nullptr; // the job's live stream, registered under the lock
    bool cancelled = false;

    void cancel()
    {
        std::lock_guard<std::mutex> g (lock);
        cancelled = true;
        if (stream != nullptr)
            stream->cancel();
    }
};

struct ContentProxy::Job
{
    Job (juce::URL u, juce::String mime, const ContentProxySettings& s, std::shared_ptr<Control> c,
         std::weak_ptr<ContentProxy*> o, std::uint64_t requestId)
        : url (std::move (u)), mimeType (std::move (mime)),
          connectTimeoutMs (s.connectTimeoutMs), maxBytes (s.maxBodyBytes),
          control (std::move (c)), owner (std::move (o)), id (requestId)
    {
    }

    void run (const WorkerThreads::OwnerGone& proxyGone)
    {
        ownerGone = &proxyGone;
        auto result = download();
        if (proxyGone)
            return;
        juce::MessageManager::callAsync ([o = owner, requestId = id, r = std::move (result)]() mutable
        {
            if (auto alive = o.lock())
                (*alive)->finish (requestId, std::move (r));
        });
    }

    std::optional<WebResource> download()
    {
        juce::WebInputStream stream (url, false);
        stream.withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (5);
        {
            std::lock_guard<std::mutex> g (control->lock);
            if (control->cancelled)
                return std::nullopt;
            control->stream = &stream;
        }
        auto body = readBody (stream);
        {
            std::lock_guard<std::mutex> g (control->lock);
            control->stream = nullptr;
            if (control->cancelled)
                return std::nullopt;
        }
        return body;
    }

    std::optional<WebResource> readBody (juce::WebInputStream& stream)
    {
        if (! stream.connect (nullptr) || stream.isError())
            return std::nullopt;
        // An error page is not the document that was asked for; passing it on as success
        // would leave the page to guess.
        const int status = stream.getStatusCode();
        if (status < 200 || status > 299)
            return std::nullopt;
        const auto announced = stream.getTotalLength();
        if (announced > (juce::int64) maxBytes)
            return std::nullopt;

        WebResource answer;
        answer.mimeType = mimeType;
        if (announced > 0)
            answer.data.reserve ((std::size_t) announced);
        std::byte chunk[16384];
        for (;;)
        {
            const int n = stream.read (chunk, (int) sizeof (chunk));
            if (n <= 0)
                break;
            if (answer.data.size() + (std::size_t) n > maxBytes || *ownerGone)
                return std::nullopt;
            answer.data.insert (answer.data.end(), chunk, chunk + n);
        }
        // A transfer that broke off (reset, stall, cancel) or fell short of its length is not a body.
        if (stream.isError())
            return std::nullopt;
        if (announced >= 0 && (juce::int64) answer.data.size() != announced)
            return std::nullopt;
        return answer;
    }

    juce::URL url;
    juce::String mimeType;
    int connectTimeoutMs;
    std::size_t maxBytes;
    std::shared_ptr<Control> control;
    std::weak_ptr<ContentProxy*> owner;
    std::uint64_t id;
    const WorkerThreads::OwnerGone* ownerGone = nullptr;
};

ContentProxy::ContentProxy (ContentProxySettings s)
    : settings (std::move (s)), self (std::make_shared<ContentProxy*> (this))
{
}

ContentProxy::~ContentProxy()
{
    stopTimer();
    self.reset();
    for (auto& [id, p] : pending)
        p.control->cancel();
    pending.clear();
    // Cancelled transfers return within one poll of the network layer; one that does not
    // (a name lookup that hangs) ends by itself later, and its answer goes nowhere.
}

void ContentProxy::fetch (const juce::String& address, const juce::String& mimeType, WebResourceReply reply)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (reply == nullptr)
        return;
    if (! isForwardableAddress (address))
    {
        reply (std::nullopt);
        return;
    }

    const auto id = nextId++;
    auto control = std::make_shared<Control>();
    const auto timeout = (juce::uint32) juce::jmax (1, settings.totalTimeoutMs);
    pending[id] = Pending { std::move (reply), control, juce::Time::getMillisecondCounter() + timeout };
    // The address was checked above and is used exactly as built, so the query reaches the server unchanged.
    auto job = std::make_shared<Job> (juce::URL::createWithoutParsing (address), mimeType, settings, control, self, id);
    if (! workers.add ([job] (const WorkerThreads::OwnerGone& proxyGone) { job->run (proxyGone); }))
    {
        auto unanswered = std::move (pending[id].reply);
        pending.erase (id);
        unanswered (std::nullopt);
        return;
    }
    if (! isTimerRunning())
        startTimer (50);
}

void ContentProxy::finish (std::uint64_t id, std::optional<WebResource> result)
{
    auto it = pending.find (id);
    if (it == pending.end())
        return; // already answered by the watchdog
    auto reply = std::move (it->second.reply);
    pending.erase (it);
    if (pending.empty())
        stopTimer();
    reply (std::move (result));
}

void ContentProxy::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    std::vector<WebResourceReply> expired;
    for (auto it = pending.begin(); it != pending.end();)
    {
        // Wrap-safe comparison of millisecond counters.
        if ((std::int32_t) (now - it->second.deadline) >= 0)
        {
            it->second.control->cancel();
            expired.push_back (std::move (it->second.reply));
            it = pending.erase (it);
        }
        else
        {
            ++it;
        }
    }
    if (pending.empty())
        stopTimer();
    // Replies run last: one of them may destroy this proxy.
    for (auto& reply : expired)
        reply (std::nullopt);
}
} // namespace tg
