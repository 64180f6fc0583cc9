/*
 * Turns the addresses the web helper asks for into resource paths, builds answer frames and the
 * scripts that emit events into the page, and tracks resource requests that still await a reply.
 * PendingResourceRequests shares one Core with every reply callback it hands out. open records an
 * id and returns a callback that any thread may call, delivery happens on the message thread, and
 * each id is sent at most once. abandonAll raises the generation so that callbacks issued before
 * it deliver nothing.
 */
#include "editor/web/ResourceRequests.h"

#include <set>

namespace tg
{
std::optional<juce::String> requestPathForAddress (const juce::String& address, const juce::String& root)
{
    // Judged as raw bytes first: taking apart a text that holds malformed UTF-8 overruns its buffer.
    if (! webhost::isPlainAddress (address.toStdString()))
        return std::nullopt;

    const auto base = root.trimCharactersAtEnd ("/");
    if (base.isEmpty() || ! address.startsWith (base))
        return std::nullopt;

    const auto rest = address.substring (base.length());
    if (rest.isEmpty())
        return juce::String ("/");
    if (rest[0] == '/')
        return rest;
    if (rest[0] == '?' || rest[0] == '#')
        return "/" + rest;
    return std::nullopt; // a longer host name that merely starts like ours
}

webhost::Frame makeResourceAnswer (std::uint32_t requestId, const std::optional<WebResource>& resource)
{
    webhost::Frame frame;
    frame.type = webhost::FrameType::resourceAnswer;
    frame.id = requestId;

    if (! resource.has_value())
    {
        frame.fields = { "404", "text/plain", "Not found" };
        return frame;
    }

    // A blank or whitespace-only MIME type is sent as a generic binary type, so the page always
    // receives some content type.
    const auto mime = resource->mimeType.trim().isEmpty() ? juce::String ("application/octet-stream")
                                                          : resource->mimeType.trim();
    std::string body (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());
    frame.fields = { "200", mime.toStdString(), std::move (body) };
    return frame;
}

juce::String makeEmitScript (const juce::Identifier& eventId, const juce::var& payload)
{
    // The payload travels as JSON text inside a string literal and is parsed by the page,
    // so no value can break out of the call.
    const auto json = juce::JSON::toString (payload, true);
    return "window.__JUCE__.backend.emitByBackend(" + juce::JSON::toString (juce::var (eventId.toString()))
           + ", " + juce::JSON::toString (juce::var (json)) + ");";
}

//==============================================================================
struct PendingResourceRequests::Core
{
    Sender send;
    // Raised by abandonAll; a reply whose ticket holds an older value is ignored.
    std::uint64_t generation = 0;
    // Ids opened and not yet answered; erasing an id on delivery is what lets only the first reply
    // for it through, so a second call for the same id sends nothing.
    std::set<std::uint32_t> open;
};

PendingResourceRequests::PendingResourceRequests (Sender sender)
    : core (std::make_shared<Core>())
{
    core->send = std::move (sender);
}

PendingResourceRequests::~PendingResourceRequests() = default;

WebResourceReply PendingResourceRequests::open (std::uint32_t requestId)
{
    core->open.insert (requestId);

    struct Ticket
    {
        // Weak, so a reply that outlives the requests object finds nothing and sends nothing.
        std::weak_ptr<Core> core;
        std::uint64_t generation;
        std::uint32_t id;
    };
    Ticket ticket { core, core->generation, requestId };

    auto deliver = [] (const Ticket& t, std::optional<WebResource> answer)
    {
        auto c = t.core.lock();
        if (c == nullptr || c->generation != t.generation || c->open.erase (t.id) == 0)
            return;
        if (c->send)
            c->send (t.id, std::move (answer));
    };

    return [ticket, deliver] (std::optional<WebResource> answer)
    {
        // On the message thread the reply goes out at once; otherwise it is posted with callAsync
        // and checked there.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
        {
            deliver (ticket, std::move (answer));
            return;
        }
        // Held behind a shared pointer so that copies of the posted function share one answer,
        // which delivery then moves out.
        auto shared = std::make_shared<std::optional<WebResource>> (std::move (answer));
        juce::MessageManager::callAsync ([ticket, deliver, shared] { deliver (ticket, std::move (*shared)); });
    };
}

void PendingResourceRequests::abandonAll()
{
    ++core->generation;
    // Clearing alone would not do: a later open that reuses an old id would let a stale reply
    // through, and the generation check stops that.
    core->open.clear();
}

std::size_t PendingResourceRequests::outstanding() const
{
    return core->open.size();
}
} // namespace tg
