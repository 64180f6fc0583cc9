/*
 * Serves a fixed HTML page for the root or "plugin.html". The page shows the product name and,
 * when the JUCE bridge object exists, emits ready to the native side.
 */
#include "editor/PlaceholderPage.h"

namespace tg
{
std::optional<WebResource> servePlaceholderPage (const juce::String& path)
{
    // The query is dropped and leading slashes trimmed, so "/plugin.html?x=1" and "/" both match,
    // while any other path gives nothing.
    const auto local = path.upToFirstOccurrenceOf ("?", false, false).trimCharactersAtStart ("/");
    if (local.isNotEmpty() && local != "plugin.html")
        return std::nullopt;

    static const char html[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Thimble Groove</title>
<style>html,body{margin:0;height:100%;background:#1d6b5f;color:#f4efe6;font:600 28px sans-serif}
body{display:flex;align-items:center;justify-content:center}</style></head>
<body><div id="root">Thimble Groove</div>
<script>
if (window.__JUCE__) window.__JUCE__.backend.emitEvent('tgToNative', { type: 'ready' });
</script></body></html>
)HTML";

    WebResource r;
    // sizeof counts the literal's closing zero, and one less keeps it out of the served bytes.
    r.data.resize (sizeof (html) - 1);
    std::memcpy (r.data.data(), html, r.data.size());
    r.mimeType = "text/html";
    return r;
}
} // namespace tg
