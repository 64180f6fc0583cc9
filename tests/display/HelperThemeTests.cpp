// Runs on an X display (see with-xvfb.sh) with the real tg-webhost beside this program.
// The helper asks GTK for its dark variant, so what GTK draws for the dark page (the
// loop picker's menu) is dark too; the page sees the same choice as its colour scheme.
#include <gtest/gtest.h>
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "editor/web/WebView.h"

#include <cstring>

using tg::test::pumpUntil;

namespace
{
constexpr int pageLimitMs = 30000; // only reached when something is broken

constexpr const char* probePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
window.__JUCE__.backend.emitEvent('probe', { dark: matchMedia('(prefers-color-scheme: dark)').matches, light: matchMedia('(prefers-color-scheme: light)').matches });
</script></body></html>
)HTML";

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-theme"));
} // namespace

TEST (HelperTheme, TheHelperAsksGtkForItsDarkVariant)
{
    std::vector<juce::var> events;
    auto view = std::make_unique<tg::WebView> (tg::WebView::Options{}
        .withNativeIntegrationEnabled()
        .withDeferredResourceProvider ([] (const juce::String&, tg::WebResourceReply reply) {
            const auto* begin = reinterpret_cast<const std::byte*> (probePage);
            reply (tg::WebResource { std::vector<std::byte> (begin, begin + std::strlen (probePage)), "text/html" });
        })
        .withEventListener ("probe", [&] (const juce::var& v) { events.push_back (v); }));
    view->setBounds (0, 0, 200, 100);
    view->addToDesktop (0);
    view->setVisible (true);
    view->goToURL (tg::WebView::getResourceProviderRoot() + "theme-probe.html");
    ASSERT_TRUE (pumpUntil ([&] { return ! events.empty(); }, pageLimitMs)) << "the probe page never reported";
    EXPECT_TRUE ((bool) events.front()["dark"]) << juce::JSON::toString (events.front());

    view.reset();
    tg::test::pumpFor (100); // the view retires its embedding window on the message loop
}
