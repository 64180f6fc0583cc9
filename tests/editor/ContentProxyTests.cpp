/*
 * Drives `ResourceProvider` against a local `StubHttpServer` to check how page requests under
 * "larderapi/" and "larderdl/" are forwarded: how paths and queries map upstream, the MIME type
 * given, and that error statuses, short or oversized bodies, stalls, refused connections, missing
 * configuration, destruction mid-fetch and concurrent requests never yield a false success.
 * `ProxyTest` owns the JUCE runtime and a processor, and builds settings that point at the stub.
 * Its `request` calls `serve`, notes whether the callback ran before `serve` returned, then pumps
 * the message loop until an answer comes or the limit passes.
 */
#include <gtest/gtest.h>
#include "editor/ResourceProvider.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/StubHttpServer.h"

#include <cstdlib>

using namespace tg::test;

namespace
{
// Generous: only reached when an answer never comes.
constexpr int answerLimitMs = 15000;

// Views the returned bytes as chars so a body can be compared with expected text.
std::string textOf (const std::vector<std::byte>& data)
{
    return std::string (reinterpret_cast<const char*> (data.data()), data.size());
}

struct Outcome
{
    bool answered = false;
    // True when the callback ran inside `serve`, before it returned, rather than later from the
    // message loop.
    bool answeredAtOnce = false;
    std::optional<tg::WebResource> resource;
};

struct ProxyTest : ::testing::Test
{
    ProxyTest()
    {
        // The stub is on this machine; a proxy from the environment must not get in between.
        setenv ("no_proxy", "127.0.0.1,localhost", 1);
        setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
    }

    // Declared before the processor, so the JUCE runtime is set up first and torn down last.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<ThimbleGrooveProcessor> processor = makeProcessor();

    // The API base ends in "/api/", so "larderapi/x" maps to "/api/x"; the versions address is one
    // fixed file. The short time-outs keep failing cases quick.
    tg::ContentProxySettings settingsFor (const StubHttpServer& server)
    {
        tg::ContentProxySettings s;
        s.contentApiBase = juce::String (server.baseAddress()) + "/api/";
        s.versionsAddress = juce::String (server.baseAddress()) + "/download/versions.json";
        s.connectTimeoutMs = 2000;
        s.totalTimeoutMs = 4000;
        return s;
    }

    Outcome request (tg::ResourceProvider& provider, const juce::String& path)
    {
        // Held by `shared_ptr` so the callback's copy stays alive however late it runs.
        auto outcome = std::make_shared<Outcome>();
        // Still false while `serve` runs; a callback that sees it false answered synchronously.
        bool returned = false;
        provider.serve (path, [outcome, &returned] (std::optional<tg::WebResource> r)
        {
            EXPECT_FALSE (outcome->answered) << "answered twice";
            outcome->answered = true;
            outcome->answeredAtOnce = ! returned;
            outcome->resource = std::move (r);
        });
        returned = true;
        EXPECT_TRUE (pumpUntil ([&] { return outcome->answered; }, answerLimitMs)) << "no answer for " << path;
        return *outcome;
    }
};

// Echoes the request target back in the body, so each test can tell from the answer alone which
// upstream path was asked for.
StubHttpServer::Response echoTarget (const std::string& target)
{
    StubHttpServer::Response r;
    r.body = "{\"target\":\"" + target + "\"}";
    return r;
}
} // namespace

TEST_F (ProxyTest, RequestsReachTheUpstreamWithTheirQueryAndComeBackLater)
{
    StubHttpServer server (echoTarget);
    tg::ResourceProvider provider (*processor, settingsFor (server));

    struct Case { const char* path; const char* upstreamTarget; const char* mimeType; };
    // A bare "releases" gains "?limit=200", while an explicit query passes unchanged;
    // versions.json drops its "?t=99" and goes to the fixed address; an .mp3 path is typed
    // audio/mpeg; already escaped names are forwarded without being escaped again.
    const Case cases[] = {
        { "larderapi/releases", "/api/releases?limit=200", "application/json" },
        { "/larderapi/releases?limit=5&page=2", "/api/releases?limit=5&page=2", "application/json" },
        { "larderapi/releases/pack-7", "/api/releases/pack-7", "application/json" },
        { "larderapi/starter-loops?q=a%20b+c", "/api/starter-loops?q=a%20b+c", "application/json" },
        { "larderapi/hits/preview-audio/kick.mp3?v=1", "/api/hits/preview-audio/kick.mp3?v=1", "audio/mpeg" },
        { "larderdl/versions.json?t=99", "/download/versions.json", "application/json" },
        // Starter loops whose file names the page escaped.
        { "larderapi/plugin/starterloops/audio/Fat%20Back%20%232.wav", "/api/plugin/starterloops/audio/Fat%20Back%20%232.wav", "application/json" },
        { "larderapi/plugin/starterloops/audio/Caf%C3%A9%20Gr%C3%B6%C3%9Fe.wav", "/api/plugin/starterloops/audio/Caf%C3%A9%20Gr%C3%B6%C3%9Fe.wav", "application/json" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto before = server.targets().size();
        const auto outcome = request (provider, c.path);
        ASSERT_TRUE (outcome.answered);
        EXPECT_FALSE (outcome.answeredAtOnce) << "a forwarded request must not hold up the message thread";
        ASSERT_TRUE (outcome.resource.has_value());
        EXPECT_EQ (outcome.resource->mimeType, c.mimeType);
        EXPECT_EQ (textOf (outcome.resource->data), "{\"target\":\"" + std::string (c.upstreamTarget) + "\"}");
        const auto seen = server.targets();
        ASSERT_EQ (seen.size(), before + 1);
        EXPECT_EQ (seen.back(), c.upstreamTarget);
    }
}

TEST_F (ProxyTest, UpstreamFailuresAreNeverServedAsSuccess)
{
    const std::string big (5000, 'x');
    struct Case { const char* what; StubHttpServer::Response response; };
    // Each label states what its stub response does. With maxBodyBytes 1000, the 5000-byte body
    // exceeds the cap whether or not a length is announced.
    const Case cases[] = {
        { "not found with an error page", { 404, "<html>missing</html>" } },
        { "server error", { 500, "{\"error\":\"boom\"}" } },
        { "unavailable", { 503, "" } },
        { "body cut short of its length", { 200, "{\"partial\":", true, std::size_t { 400 } } },
        { "body over the cap with a length", { 200, big } },
        { "body over the cap without a length", { 200, big, false } },
        { "stalls before answering", { 200, "{}", true, std::nullopt, 30000, true } },
        { "stalls inside the body", { 200, "{}", true, std::size_t { 4 }, 30000 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StubHttpServer server ([&] (const std::string&) { return c.response; });
        auto settings = settingsFor (server);
        settings.maxBodyBytes = 1000;
        settings.connectTimeoutMs = 8000; // so only the proxy's own time-out can end a stall
        // Well under the 30000 ms stalls, so the proxy's total time-out is what ends them, long
        // before `answerLimitMs`.
        settings.totalTimeoutMs = 1500;
        tg::ResourceProvider provider (*processor, settings);
        const auto outcome = request (provider, "larderapi/releases");
        ASSERT_TRUE (outcome.answered);
        EXPECT_FALSE (outcome.resource.has_value());
        // A failed request must also be dropped from the pending set, not just answered empty.
        EXPECT_EQ (provider.getProxy().getNumPending(), 0);
    }
}

TEST_F (ProxyTest, BodiesUpToTheCapAndEmptyBodiesArePassedThrough)
{
    // A body of exactly 1000 bytes at a cap of 1000 shows that the cap is inclusive; an empty 200
    // body is a success, not a failure.
    const std::string exact (1000, 'y');
    for (const auto& body : { exact, std::string() })
    {
        StubHttpServer server ([&] (const std::string&) { return StubHttpServer::Response { 200, body }; });
        auto settings = settingsFor (server);
        settings.maxBodyBytes = 1000;
        tg::ResourceProvider provider (*processor, settings);
        const auto outcome = request (provider, "larderapi/kits");
        ASSERT_TRUE (outcome.resource.has_value()) << body.size();
        EXPECT_EQ (textOf (outcome.resource->data), body);
    }
}

TEST_F (ProxyTest, AnUpstreamThatIsNotListeningIsUnreachable)
{
    int closedPort = 0;
    {
        // The stub is destroyed at the end of this scope, leaving its port closed, so the
        // connection is refused.
        StubHttpServer gone (echoTarget);
        closedPort = gone.getPort();
    }
    tg::ContentProxySettings settings;
    settings.contentApiBase = "http://127.0.0.1:" + juce::String (closedPort) + "/api/";
    settings.connectTimeoutMs = 2000;
    tg::ResourceProvider provider (*processor, settings);
    const auto outcome = request (provider, "larderapi/releases");
    ASSERT_TRUE (outcome.answered);
    EXPECT_FALSE (outcome.resource.has_value());
}

TEST_F (ProxyTest, NoCatalogueConfiguredAnswersAsUnreachableWithoutContactingAnyone)
{
    StubHttpServer server (echoTarget);
    // Default settings have no addresses, so every path is answered empty inside `serve`, and the
    // stub sees no request.
    tg::ResourceProvider provider (*processor, tg::ContentProxySettings {});
    for (const char* path : { "larderapi/releases", "larderapi/kits?x=1", "larderdl/versions.json" })
    {
        const auto outcome = request (provider, path);
        EXPECT_TRUE (outcome.answeredAtOnce) << path;
        EXPECT_FALSE (outcome.resource.has_value()) << path;
    }
    EXPECT_TRUE (server.targets().empty());
}

TEST_F (ProxyTest, AProviderDestroyedWhileFetchingNeverAnswers)
{
    // The stub stalls far longer than the test waits, so the fetch is still open when the provider
    // goes.
    StubHttpServer server ([] (const std::string&) { return StubHttpServer::Response { 200, "{}", true, std::nullopt, 30000, true }; });
    auto answered = std::make_shared<bool> (false);
    {
        tg::ResourceProvider provider (*processor, settingsFor (server));
        provider.serve ("larderapi/releases", [answered] (std::optional<tg::WebResource>) { *answered = true; });
        pumpUntil ([&] { return ! server.targets().empty(); }, answerLimitMs);
        ASSERT_EQ (server.targets().size(), 1u) << "the request reached the upstream before the provider went";
    }
    // Gives any callback already queued time to run; none may.
    pumpFor (300);
    EXPECT_FALSE (*answered);
}

TEST_F (ProxyTest, RequestsInFlightTogetherEachGetTheirOwnAnswer)
{
    StubHttpServer server (echoTarget);
    tg::ResourceProvider provider (*processor, settingsFor (server));
    // All five requests are sent before any pumping, so they are in flight together; each callback
    // captures its own index, and the echoed target shows that no answer went to another slot.
    const std::vector<std::string> paths = { "kits", "releases/a", "releases/b", "starter-loops?n=4", "hits" };
    std::vector<std::optional<tg::WebResource>> answers (paths.size());
    int answered = 0;
    for (size_t i = 0; i < paths.size(); ++i)
        provider.serve ("larderapi/" + juce::String (paths[i]), [&, i] (std::optional<tg::WebResource> r)
        {
            answers[i] = std::move (r);
            ++answered;
        });
    ASSERT_TRUE (pumpUntil ([&] { return answered == (int) paths.size(); }, answerLimitMs));
    for (size_t i = 0; i < paths.size(); ++i)
    {
        ASSERT_TRUE (answers[i].has_value()) << paths[i];
        EXPECT_EQ (textOf (answers[i]->data), "{\"target\":\"/api/" + paths[i] + "\"}");
    }
    EXPECT_EQ (provider.getProxy().getNumPending(), 0);
}
