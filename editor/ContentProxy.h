#pragma once

#include "editor/WorkerThreads.h"
#include "editor/web/WebResource.h"
#include <juce_events/juce_events.h>
#include <cstddef>
#include <map>
#include <memory>

namespace tg
{
/** Where forwarded page requests go, and how long and how much the proxy waits for. */
struct ContentProxySettings
{
    juce::String contentApiBase;   // http(s) address ending with "/"; empty: no catalogue
    juce::String versionsAddress;  // http(s) address of the versions document; empty: none
    int connectTimeoutMs = 8000;   // also how long a stalled transfer may sit without data
    int totalTimeoutMs = 20000;    // the whole request, connection and body
    std::size_t maxBodyBytes = std::size_t { 32 } << 20;

    /** The addresses this build was configured with (empty unless set when building). */
    static ContentProxySettings fromBuild();
};

/** True for an absolute http or https address with a host, the only kind the proxy will open. */
bool isForwardableAddress (const juce::String& address);

/** Fetches forwarded page requests on worker threads and answers them on the message thread.
    Only a complete 2xx body within the size cap and time-out is an answer; anything else
    (no connection, error status, cut-off or oversized body, time-out) answers nullopt.
    Replies still pending when the proxy is destroyed are dropped, never called, and its
    transfers are cut off without waiting for them. */
class ContentProxy : private juce::Timer
{
public:
    explicit ContentProxy (ContentProxySettings settings);
    ~ContentProxy() override;

    const ContentProxySettings& getSettings() const noexcept { return settings; }

    /** Message thread. Starts a GET of the address (used as given, query included); the reply
        comes later on the message thread, or at once with nullopt for an address it will not open. */
    void fetch (const juce::String& address, const juce::String& mimeType, WebResourceReply reply);

    int getNumPending() const noexcept { return (int) pending.size(); }

private:
    struct Control;
    struct Job;
    struct Pending
    {
        WebResourceReply reply;
        std::shared_ptr<Control> control;
        juce::uint32 deadline = 0;
    };

    void timerCallback() override;
    void finish (std::uint64_t id, std::optional<WebResource> result);

    ContentProxySettings settings;
    std::map<std::uint64_t, Pending> pending; // message thread only
    std::uint64_t nextId = 1;
    // Workers post results through a weak reference to this, so nothing runs once the proxy is gone.
    std::shared_ptr<ContentProxy*> self;
    WorkerThreads workers { 4 }; // threads start with the first fetch: none without a catalogue

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentProxy)
};
} // namespace tg
