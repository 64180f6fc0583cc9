// Runs on an X display (see with-xvfb.sh) with the real tg-webhost beside this program.
#include <gtest/gtest.h>
#include "display/PageStart.h"
#include "support/DesktopDrag.h"
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "editor/ThimbleGrooveEditor.h"
#include "editor/ResourceProvider.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using tg::test::pageStarted;
using tg::test::pageStartLimitMs;
using tg::test::pumpFor;
using tg::test::pumpUntil;

namespace
{
// Bound for every wait on the page or a child program in this file.
constexpr int pageLimitMs = 30000; // only reached when something is broken
// How long allGone waits for processes to disappear.
constexpr int exitLimitMs = 10000;

const juce::File artefacts (TG_ARTEFACTS_DIR);

// Every answer goes out on the 'test' event as an object with a type: each backend listener
// replies once per request, 'drop' reports the first dropped file, and 'ready' is sent only after
// alert and confirm have returned and the audio check has settled, which takes up to 3 s, so a
// page that blocked on a dialog never says ready.
constexpr const char* testPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8">
<style>html,body{margin:0;height:100%;background:rgb(200,40,120)}</style></head>
<body>
<script>
const backend = window.__JUCE__.backend;
const send = (o) => backend.emitEvent('test', o);
backend.addEventListener('echo', (v) => send({ type: 'echo', value: v }));
backend.addEventListener('go', (v) => { location.href = v.url; });
backend.addEventListener('open', (v) => send({ type: 'opened', refused: window.open(v.url) === null }));
backend.addEventListener('store', (v) => { localStorage.setItem(v.key, v.value); send({ type: 'stored' }); });
backend.addEventListener('fetch', async (v) => {
  try {
    const r = await fetch(v.path);
    send({ type: 'fetched', status: r.status, contentType: r.headers.get('content-type'), body: await r.text() });
  } catch (e) { send({ type: 'fetched', status: -1 }); }
});
window.addEventListener('resize', () => send({ type: 'size', w: innerWidth, h: innerHeight }));
window.addEventListener('keydown', (e) => send({ type: 'key', code: e.code }));
document.addEventListener('dragover', (e) => e.preventDefault());
// A drop's first file is read at once, or, after 'holdReads', only when 'read' asks.
let readOnDrop = true, held = null;
backend.addEventListener('holdReads', () => { readOnDrop = false; send({ type: 'holding' }); });
backend.addEventListener('read', async () => {
  try { send({ type: 'read', text: await held.text() }); } catch (e) { send({ type: 'read', error: e.name }); }
});
document.addEventListener('drop', async (e) => {
  e.preventDefault();
  const files = Array.from(e.dataTransfer.files);
  const f = files[0];
  held = f;
  send({ type: 'drop', count: files.length, isFile: f instanceof File, name: f.name, size: f.size, text: readOnDrop ? await f.text() : '' });
});
// Dialogs must not stop the page.
alert('hello');
const confirmed = confirm('sure?');
// An audio context starts without a user gesture only when autoplay is allowed.
const audioState = new Promise((resolve) => {
  try {
    const c = new AudioContext();
    const done = () => { resolve(c.state); c.close(); };
    if (c.state === 'running') done();
    c.onstatechange = () => { if (c.state === 'running') done(); };
    setTimeout(done, 3000);
  } catch (e) { resolve('none'); }
});
audioState.then((audio) => send({ type: 'ready', href: location.href, stored: localStorage.getItem('larder.thimblegroove.probe'),
                                  confirmed: confirmed, audio: audio, w: innerWidth, h: innerHeight }));
</script></body></html>
)HTML";

// Answers only "/", "/plugin.html" and "/hello.txt"; any other path yields nullopt, which the
// fetch test expects to reach the page as a 404.
std::optional<tg::WebResource> serveTestPage (const juce::String& path)
{
    if (path == "/" || path == "/plugin.html")
    {
        tg::WebResource r;
        // strlen leaves out the terminating null, so the page body ends at its last character.
        const auto len = std::strlen (testPage);
        r.data.resize (len);
        std::memcpy (r.data.data(), testPage, len);
        r.mimeType = "text/html";
        return r;
    }
    if (path == "/hello.txt")
        return tg::WebResource { { std::byte { 'h' }, std::byte { 'i' } }, "text/plain" };
    return std::nullopt;
}

/** The editor's pinned view with a test page, recording what the page sends and asks. */
struct ProbeView : PinnedWebView
{
    explicit ProbeView (const Options& o) : PinnedWebView (o) {}

    // Records each address with the base class's decision and returns that same decision, so
    // recording does not change what loads.
    bool pageAboutToLoad (const juce::String& url) override
    {
        const bool allowed = PinnedWebView::pageAboutToLoad (url);
        asked.push_back ({ url, allowed });
        return allowed;
    }

    // Every address the view was asked about, in order, with whether it was allowed.
    std::vector<std::pair<juce::String, bool>> asked;
};

struct ViewHarness
{
    /** The view in a window of its own, or inside `hostWindow` as a plug-in's editor lives
        inside a host's window. */
    explicit ViewHarness (double hiddenHelperGraceMs = tg::HiddenHelperPolicy::defaultGraceMilliseconds, void* hostWindow = nullptr)
    {
        // The listener captures this; the destructor resets the view before the harness goes away,
        // so no event can reach a destroyed harness.
        view = std::make_unique<ProbeView> (PinnedWebView::Options{}
                                                .withNativeIntegrationEnabled()
                                                .withResourceProvider (serveTestPage)
                                                .withEventListener ("test", [this] (const juce::var& v) { events.push_back (v); })
                                                .withHiddenHelperGrace (hiddenHelperGraceMs));
        // The ready checks expect exactly these 800 x 600 inner sizes.
        view->setBounds (0, 0, 800, 600);
        view->addToDesktop (0, hostWindow);
        view->setVisible (true);
        // The provider root resolves to "/", which serveTestPage answers with the test page.
        view->goToURL (PinnedWebView::getResourceProviderRoot());
    }

    ~ViewHarness()
    {
        view.reset();
        pumpFor (100); // the view retires its embedding window on the message loop
    }

    // Counts every event of that type since the view started, including ones from earlier page
    // loads.
    int count (const juce::String& type) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e["type"].toString() == type ? 1 : 0;
        return n;
    }

    // The newest event of that type, or a void var when none arrived, whose properties then read
    // as empty.
    juce::var last (const juce::String& type) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if ((*it)["type"].toString() == type)
                return *it;
        return {};
    }

    // atLeast is a running total, so waiting for a second page load passes 2, not 1.
    bool waitFor (const juce::String& type, int atLeast = 1)
    {
        return pumpUntil ([&] { return count (type) >= atLeast; }, pageLimitMs);
    }

    // Events emitted while the page is not shown are not delivered; the hidden-page test relies on
    // that.
    void emit (const juce::String& id, const juce::var& v) { view->emitEventIfBrowserIsVisible (id, v); }

    // Appended in arrival order, so last() finds the latest answer.
    std::vector<juce::var> events;
    std::unique_ptr<ProbeView> view;
};

// Same shape as a plain JSON object on the page side; the DynamicObject is owned by the var.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> props)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : props)
        o->setProperty (k, v);
    return juce::var (o);
}

// A pid of 0 or less counts as gone, since the view reports a negative helper id when none runs.
bool processGone (int pid)
{
    if (pid <= 0)
        return true;
    const juce::File stat ("/proc/" + juce::String (pid) + "/stat");
    if (! stat.exists())
        return true;
    // A zombie that some other parent has not reaped yet runs nothing any more.
    const auto text = stat.loadFileAsString();
    // The name in /proc/<pid>/stat is wrapped in parentheses and may itself hold spaces or ')', so
    // the state letter is read after the last ')': "123 (a b) Z 1 ..." gives "Z 1 ...", a zombie.
    return text.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
}

// Only direct children are found; their own children are not followed.
std::vector<int> childrenOf (int pid)
{
    std::vector<int> out;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto text = entry.getFile().getChildFile ("stat").loadFileAsString();
        // After the last ')', field 0 is the state and field 1 the parent pid; entries without a
        // readable stat give too few fields and are skipped.
        const auto fields = juce::StringArray::fromTokens (text.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() > 2 && fields[1].getIntValue() == pid)
            out.push_back (entry.getFile().getFileName().getIntValue());
    }
    return out;
}

bool allGone (const std::vector<int>& pids)
{
    // Polled while the message loop runs, so the view can reap and retire its processes meanwhile.
    return pumpUntil ([&] {
        for (auto p : pids)
            if (! processGone (p))
                return false;
        return true;
    }, exitLimitMs);
}

// Unlike a pumping wait, this blocks the message loop for up to 20 s while import runs.
juce::Image screenshot (const juce::String& name)
{
    artefacts.createDirectory();
    const auto file = artefacts.getChildFile (name);
    file.deleteFile();
    juce::ChildProcess import;
    if (import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
        import.waitForProcessToFinish (20000);
    return juce::ImageFileFormat::loadFrom (file);
}

/** A folder of the test's own: the same suite of another checkout may run at the same time,
    and a shared file name would be written and deleted under it. */
struct ScratchFolder
{
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
    // createTempFile picks an unused name, so two suites running at once get different folders;
    // the member is set before the constructor body creates it.
    const juce::File dir = juce::File::createTempFile ("tg-drop");
};

bool windowOfClassShows (const juce::String& windowClass)
{
    juce::ChildProcess search;
    // The anchored pattern matches the whole class name only; xdotool prints an id per visible
    // match.
    if (! search.start (juce::StringArray { "xdotool", "search", "--onlyvisible", "--classname", "^" + windowClass + "$" }))
        return false;
    const auto found = search.readAllProcessOutput().trim();
    search.waitForProcessToFinish (5000);
    return found.isNotEmpty();
}

// False when the resource is missing; otherwise a page without the tg-placeholder marker counts as
// the built one.
bool pageIsBuilt()
{
    const auto root = tg::findEmbeddedResource ("plugin.html");
    if (! root.has_value())
        return false;
    const std::string text (reinterpret_cast<const char*> (root->data.data()), root->data.size());
    // The bytes are copied into a std::string only to search for the marker.
    return text.find ("tg-placeholder") == std::string::npos;
}

// Every test in this file runs on the display this environment brings up.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-display"));
} // namespace

//==============================================================================
TEST (WebViewOnDisplay, ThePageTalksBothWaysAndNeverBlocksOnDialogs)
{
    ViewHarness h;
    ASSERT_TRUE (h.waitFor ("ready")) << "the page never started";
    const auto ready = h.last ("ready");
    // The page loaded at the provider root and was not sent elsewhere.
    EXPECT_EQ (ready["href"].toString(), "juce://juce.backend/");
    // confirm returned false without anyone answering it, so the page did not wait on the dialog.
    EXPECT_FALSE ((bool) ready["confirmed"]);
    EXPECT_EQ (ready["audio"].toString(), "running") << "autoplay must be allowed";
    // The page's inner size equals the view's 800 x 600 bounds.
    EXPECT_EQ ((int) ready["w"], 800);
    EXPECT_EQ ((int) ready["h"], 600);

    // A quote, a backslash and a newline must survive the trip to the page and back unchanged.
    const auto payload = object ({ { "text", "quote \" backslash \\ newline \n end" }, { "n", 3 } });
    h.emit ("echo", payload);
    ASSERT_TRUE (h.waitFor ("echo"));
    // Compared as one-line JSON text, so any lost escaping or changed number shows as a
    // difference.
    EXPECT_EQ (juce::JSON::toString (h.last ("echo")["value"], true), juce::JSON::toString (payload, true));
}

TEST (WebViewOnDisplay, ResourcesAnswerWithTheirTypeOrARealNotFound)
{
    ViewHarness h;
    ASSERT_TRUE (h.waitFor ("ready"));

    struct Case
    {
        const char* path;
        int status;
        const char* contentType;
        const char* body;
    };
    // Status 0 marks a case that only has to fail: a fetch to another host may end in an error
    // (-1) rather than a status.
    const Case cases[] = {
        { "hello.txt", 200, "text/plain", "hi" },
        { "missing.bin", 404, "text/plain", nullptr },
        { "juce://juce.backend.evil/hello.txt", 0, nullptr, nullptr }, // another host: never served
    };
    int fetched = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        h.emit ("fetch", object ({ { "path", c.path } }));
        // The count is cumulative, so the n-th case waits for the n-th 'fetched' answer.
        ASSERT_TRUE (h.waitFor ("fetched", ++fetched));
        const auto r = h.last ("fetched");
        if (c.status == 0)
        {
            EXPECT_NE ((int) r["status"], 200);
            continue;
        }
        EXPECT_EQ ((int) r["status"], c.status);
        EXPECT_TRUE (r["contentType"].toString().startsWith (c.contentType));
        if (c.body != nullptr)
        {
            EXPECT_EQ (r["body"].toString(), c.body);
        }
    }
    // Each request, answered or refused, must have been settled.
    EXPECT_EQ (h.view->getNumPendingResourceRequests(), 0u);
}

TEST (WebViewOnDisplay, OutsideAddressesAndNewWindowsAreRefused)
{
    ViewHarness h;
    ASSERT_TRUE (h.waitFor ("ready"));

    // One at a time: a page drops a pending navigation when it starts the next one.
    const char* outside[] = { "juce://juce.backend.evil/", "https://larder.invalid/", "juce://juce.backendx/plugin.html" };
    // The last address differs from the allowed host only by a trailing character, so the host is
    // matched whole, not by prefix.
    for (const auto* url : outside)
    {
        // The size before each navigation tells which entry the new request adds.
        const auto before = h.view->asked.size();
        h.emit ("go", object ({ { "url", url } }));
        ASSERT_TRUE (pumpUntil ([&] { return h.view->asked.size() > before; }, pageLimitMs)) << url << " was never asked about";
        // startsWith allows the recorded address to carry more than was asked for, such as a
        // trailing slash.
        EXPECT_TRUE (h.view->asked.back().first.startsWith (url)) << h.view->asked.back().first;
        EXPECT_FALSE (h.view->asked.back().second) << url;
    }
    // window.open returns null when the page gets no new window, which the page reports as
    // refused.
    h.emit ("open", object ({ { "url", "juce://juce.backend/plugin.html" } }));
    ASSERT_TRUE (h.waitFor ("opened"));
    EXPECT_TRUE ((bool) h.last ("opened")["refused"]);

    // Still the same page: no second start, and it still answers.
    h.emit ("echo", juce::var ("still here"));
    ASSERT_TRUE (h.waitFor ("echo"));
    // One ready event means none of the refused navigations replaced the page.
    EXPECT_EQ (h.count ("ready"), 1);
}

TEST (WebViewOnDisplay, AHiddenPageIsUnloadedAndItsEventsAreDropped)
{
    ViewHarness h;
    ASSERT_TRUE (h.waitFor ("ready"));

    // Hiding the view unloads its page, so this echo goes nowhere.
    h.view->setVisible (false);
    h.emit ("echo", juce::var ("while hidden"));
    pumpFor (300);
    h.view->setVisible (true);
    // The running total of two means the page was loaded again, not kept.
    ASSERT_TRUE (h.waitFor ("ready", 2)) << "showing the view again must load the page again";

    h.emit ("echo", juce::var ("after showing"));
    ASSERT_TRUE (h.waitFor ("echo"));
    // Extra time lets a late echo from the hidden period arrive if it was only delayed; the count
    // below would then be 2.
    pumpFor (300);
    ASSERT_EQ (h.count ("echo"), 1);
    EXPECT_EQ (h.last ("echo")["value"].toString(), "after showing");
}

/** How a page stops being seen: the view is hidden, or the window it lives in is closed by its
    host, which keeps the view (the framework then still counts the view as showing). */
struct UnseenCase
{
    // Used as the test name suffix.
    const char* name;
    // True when the view is embedded in a separate window that stands for the host's.
    bool insideHostWindow;
    int pagesAfterAQuickReturn; // a hidden view unloads its page at once; a closed window keeps it
};

class UnseenPage : public ::testing::TestWithParam<UnseenCase>
{
protected:
    // In the host case the view is embedded in the host component's native window, which must
    // exist first.
    void SetUp() override
    {
        if (GetParam().insideHostWindow)
        {
            host = std::make_unique<juce::Component>();
            host->setBounds (0, 0, 800, 600);
            host->addToDesktop (0);
            host->setVisible (true);
        }
        // The short grace keeps each test a few seconds long.
        h = std::make_unique<ViewHarness> (graceMs, host != nullptr ? host->getWindowHandle() : nullptr);
    }

    // The view is destroyed before the window it lives in.
    void TearDown() override
    {
        h.reset();
        host.reset();
    }

    // For the host case only the host window changes, so the view itself still counts as visible.
    void setSeen (bool seen)
    {
        if (host != nullptr)
            host->setVisible (seen);
        else
            h->view->setVisible (seen);
    }

    // 600 ms, compared with defaultGraceMilliseconds used by the other tests.
    static constexpr double graceMs = 600;
    std::unique_ptr<juce::Component> host;
    std::unique_ptr<ViewHarness> h;
};

TEST_P (UnseenPage, EndsItsHelperAfterTheGraceAndComesBackWhenSeenAgain)
{
    ASSERT_TRUE (h->waitFor ("ready"));
    const int first = h->view->getHelperProcessId();
    ASSERT_GT (first, 0);
    // The web processes the helper started are listed too, so the exit check covers them as well.
    auto firstTree = childrenOf (first);
    firstTree.push_back (first);

    // Seen again within the grace: the same helper and page go on.
    setSeen (false);
    // 200 ms unseen, a third of the grace, so the helper must survive.
    pumpFor (graceMs / 3);
    setSeen (true);
    // Waits past the full grace plus four screen checks, long enough for the helper to have ended
    // had the short absence counted.
    pumpFor (graceMs + 4 * PinnedWebView::screenCheckMilliseconds);
    EXPECT_EQ (h->view->getHelperProcessId(), first);
    // 2 for a hidden view, which reloads its page on return; 1 for a closed host window, whose
    // page was never unloaded.
    ASSERT_TRUE (h->waitFor ("ready", GetParam().pagesAfterAQuickReturn));
    EXPECT_EQ (h->count ("ready"), GetParam().pagesAfterAQuickReturn);

    setSeen (false);
    // The view reports a negative helper id once the helper has ended.
    ASSERT_TRUE (pumpUntil ([&] { return h->view->getHelperProcessId() < 0; }, pageLimitMs)) << "an unseen page kept its helper";
    EXPECT_TRUE (allGone (firstTree)) << "the helper or one of its web processes outlived it";

    const int pages = h->count ("ready");
    setSeen (true);
    // Seeing the view again must start a new helper and load a page once more.
    ASSERT_TRUE (h->waitFor ("ready", pages + 1)) << "the page did not come back when it was seen again";
    EXPECT_GT (h->view->getHelperProcessId(), 0);
    // A different pid shows a new helper, not the old one resumed.
    EXPECT_NE (h->view->getHelperProcessId(), first);
    h->emit ("echo", juce::var ("seen again"));
    ASSERT_TRUE (h->waitFor ("echo"));
    EXPECT_FALSE (h->view->isShowingFailureMessage());
}

// Each case runs under its name, so a failure says which way the page became unseen.
INSTANTIATE_TEST_SUITE_P (WebViewOnDisplay, UnseenPage,
                          ::testing::Values (UnseenCase { "HiddenView", false, 2 }, UnseenCase { "ClosedHostWindow", true, 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

/** A window of the test's own on the desktop, as a host's window is. */
struct DesktopWindow : juce::Component
{
    // A bare component added to the desktop gets a native window that views can embed in and
    // xdotool can focus.
    explicit DesktopWindow (juce::Rectangle<int> area)
    {
        setBounds (area);
        addToDesktop (0);
        setVisible (true);
    }
};

/** The X keyboard focus goes to the window, as a window manager gives it to the one the user activates. */
void activate (juce::Component& window)
{
    // --sync makes xdotool wait until the focus has actually moved.
    tg::test::runX ({ "xdotool", "windowfocus", "--sync", juce::String ((juce::pointer_sized_uint) window.getWindowHandle()) });
}

/** Space, typed where the keyboard focus is (the pointer is kept away from every window). */
void typeSpace()
{
    // With the pointer far from every window, the key goes to the focused window and not to one
    // under the pointer.
    tg::test::runX ({ "xdotool", "mousemove", "1900", "1180", "key", "space" });
}

TEST (WebViewOnDisplay, ThePageGetsTheKeyboardWhenItsHostWindowIsActivatedAndLeavesItToTheHostsOtherWindows)
{
    // Two windows of the same fake host: the view lives in the first, the second only takes the
    // focus.
    DesktopWindow host ({ 0, 0, 800, 600 }), otherHostWindow ({ 900, 0, 300, 200 });
    ViewHarness h (tg::HiddenHelperPolicy::defaultGraceMilliseconds, host.getWindowHandle());
    ASSERT_TRUE (h.waitFor ("ready"));

    activate (otherHostWindow);
    // Four screen checks give the view time to notice the other window has the focus.
    pumpFor (4 * PinnedWebView::screenCheckMilliseconds);
    typeSpace();
    pumpFor (500);
    EXPECT_EQ (h.count ("key"), 0) << "the page took the keyboard from another of the host's windows";

    activate (host);
    // Space is typed again on each try, because the focus may take a moment to reach the page
    // after activation.
    EXPECT_TRUE (pumpUntil ([&] {
        typeSpace();
        pumpFor (200);
        return h.count ("key") > 0;
    }, pageLimitMs)) << "Space in the activated window never reached the page";
    EXPECT_EQ (h.last ("key")["code"].toString(), "Space");
}

TEST (WebViewOnDisplay, ResizingTheViewResizesThePage)
{
    ViewHarness h;
    ASSERT_TRUE (h.waitFor ("ready"));
    h.view->setSize (1000, 700);
    // Waits on the latest size event, since the page may report intermediate sizes first.
    ASSERT_TRUE (pumpUntil ([&] { return (int) h.last ("size")["w"] == 1000 && (int) h.last ("size")["h"] == 700; }, pageLimitMs));
}

TEST (WebViewOnDisplay, LocalStorageOutlivesTheViewInAPrivateFolder)
{
    // A fresh random value means a value stored by an earlier run cannot make the test pass.
    const auto value = "kept-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    {
        ViewHarness h;
        ASSERT_TRUE (h.waitFor ("ready"));
        EXPECT_NE (h.last ("ready")["stored"].toString(), value);
        h.emit ("store", object ({ { "key", "larder.thimblegroove.probe" }, { "value", value } }));
        ASSERT_TRUE (h.waitFor ("stored"));
    }
    {
        ViewHarness h;
        ASSERT_TRUE (h.waitFor ("ready"));
        EXPECT_EQ (h.last ("ready")["stored"].toString(), value);
    }

    // The variable is expected to be set by the test environment; the folder path is built from
    // it.
    const juce::File dataDir (juce::String (std::getenv ("XDG_DATA_HOME")) + "/FennelWorks/ThimbleGroove/WebView");
    struct stat st {};
    ASSERT_EQ (::stat (dataDir.getFullPathName().toRawUTF8(), &st), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ (st.st_mode & 0777, 0700u);
}

TEST (WebViewOnDisplay, AFileDroppedOnTheViewReachesThePageAsAFile)
{
    ViewHarness h;
    ASSERT_TRUE (h.waitFor ("ready"));

    const ScratchFolder folder;
    const auto file = folder.dir.getChildFile ("dropped loop.wav");
    // "RIFF-not-really" is 15 bytes, the size the drop must report.
    ASSERT_TRUE (file.replaceWithText ("RIFF-not-really"));

    ASSERT_TRUE (h.view->isInterestedInFileDrag ({ file.getFullPathName() }));
    // Calls the drop handler directly at (200, 150), with no desktop drag involved.
    h.view->filesDropped ({ file.getFullPathName() }, 200, 150);
    ASSERT_TRUE (h.waitFor ("drop"));
    const auto drop = h.last ("drop");
    EXPECT_EQ ((int) drop["count"], 1);
    EXPECT_TRUE ((bool) drop["isFile"]);
    EXPECT_EQ (drop["name"].toString(), "dropped loop.wav");
    EXPECT_EQ ((int) drop["size"], 15);
    EXPECT_EQ (drop["text"].toString(), "RIFF-not-really");
}

TEST (WebViewOnDisplay, ADroppedFileSwappedForALinkBeforeThePageReadsItIsNotReadable)
{
    ViewHarness h;
    ASSERT_TRUE (h.waitFor ("ready"));
    // The page keeps the dropped File without reading it until 'read' is sent.
    h.emit ("holdReads", object ({}));
    ASSERT_TRUE (h.waitFor ("holding"));

    const ScratchFolder folder;
    const auto file = folder.dir.getChildFile ("dropped loop.wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF-not-really"));
    const auto secret = folder.dir.getChildFile ("secret.txt");
    // Longer than 15 bytes, so a read that followed the link would show text the drop never
    // carried.
    ASSERT_TRUE (secret.replaceWithText ("never dropped, and longer than what was"));
    h.view->filesDropped ({ file.getFullPathName() }, 200, 150);
    ASSERT_TRUE (h.waitFor ("drop"));
    // The page saw the original 15-byte file at the time of the drop.
    EXPECT_EQ ((int) h.last ("drop")["size"], 15);

    // After the drop, before the page reads: the dropped file becomes a link to another.
    ASSERT_TRUE (file.deleteFile());
    // Same path, now a link to the other file, in the window between drop and read.
    ASSERT_EQ (::symlink (secret.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    h.emit ("read", object ({}));
    ASSERT_TRUE (h.waitFor ("read"));
    const auto read = h.last ("read");
    EXPECT_FALSE (read.hasProperty ("text")) << "the page read: " << read["text"].toString();
    // The read fails as a whole instead of returning any bytes.
    EXPECT_EQ (read["error"].toString(), "NotReadableError");
}

TEST (WebViewOnDisplay, AFileDraggedFromTheDesktopArrivesAsAFile)
{
    ViewHarness h;
    ASSERT_TRUE (h.waitFor ("ready"));

    const ScratchFolder folder;
    const auto file = folder.dir.getChildFile ("from the desktop.txt");
    ASSERT_TRUE (file.replaceWithText ("dragged bytes"));

    juce::ChildProcess source;
    // The source window opens at (1300, 100), to the right of the 800 px view.
    ASSERT_TRUE (source.start (juce::StringArray { TG_DRAG_SOURCE, file.getFullPathName(), "1300", "100" }, 0));
    // Polled with pumping in between, so the view keeps running while the source starts.
    ASSERT_TRUE (pumpUntil ([] { pumpFor (100); return windowOfClassShows ("DragSource"); }, pageLimitMs))
        << "the drag source's window never showed";

    // Press on the source, move over the view in steps (the drag starts after a threshold),
    // release over the page.
    juce::ChildProcess drag;
    // Presses inside the 200 x 200 source window, moves 20 px to start the drag, then moves over
    // the view and releases at (400, 300), inside the page.
    ASSERT_TRUE (drag.start ("xdotool mousemove 1400 200 sleep 0.3 mousedown 1 sleep 0.2 mousemove 1380 210 sleep 0.2 "
                             "mousemove 1000 300 sleep 0.2 mousemove 500 300 sleep 0.3 mousemove 400 300 sleep 0.5 mouseup 1", 0));
    const bool dropped = h.waitFor ("drop");
    // Both child processes are stopped whether or not the drop arrived, so neither outlives the
    // test.
    drag.kill();
    source.kill();
    ASSERT_TRUE (dropped) << "the drop never reached the page";

    const auto drop = h.last ("drop");
    EXPECT_TRUE ((bool) drop["isFile"]);
    EXPECT_EQ (drop["name"].toString(), "from the desktop.txt");
    EXPECT_EQ (drop["text"].toString(), "dragged bytes");
}

TEST (WebViewOnDisplay, AKilledHelperIsStartedAgain)
{
    ViewHarness h;
    ASSERT_TRUE (h.waitFor ("ready"));
    const int first = h.view->getHelperProcessId();
    ASSERT_GT (first, 0);

    ::kill (first, SIGKILL);
    // The running total of two means a new helper loaded the page.
    ASSERT_TRUE (h.waitFor ("ready", 2)) << "no page after the helper died";
    EXPECT_NE (h.view->getHelperProcessId(), first);
    // The killed helper has been reaped or is a zombie.
    EXPECT_TRUE (processGone (first));
    EXPECT_FALSE (h.view->isShowingFailureMessage());
}

//==============================================================================
TEST (EditorOnDisplay, ADragSourceThatClosesMidDragLeavesThePlugInsHostRunning)
{
    // A plug-in's process: the framework installs no X error handler of its own, so an
    // error that reaches the process's handler ends the process.
    ASSERT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());
    // A VST3 wrapper type makes the processor a plug-in's, not a standalone app's.
    auto processor = tg::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto editor = std::make_unique<ThimbleGrooveEditor> (*processor);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // A non-empty loaded address means the editor's page is up before any drag begins.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWebView().getLoadedURL().isNotEmpty(); }, pageLimitMs));

    // The source is gone before the editor's window handles its messages, so every answer
    // the editor sends goes to a window that no longer exists.
    const auto window = (juce::uint64) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    // Three rounds, so one survived drag is not enough to pass.
    for (int drag = 0; drag < 3; ++drag)
    {
        juce::ChildProcess source;
        ASSERT_TRUE (source.start (juce::StringArray { TG_DYING_DRAG_SOURCE, juce::String (window), "300", "200" }, 0));
        // Each source has finished, and its window is gone, before the editor handles its
        // messages.
        ASSERT_TRUE (source.waitForProcessToFinish (10000));
        ASSERT_EQ (source.getExitCode(), 0u);
        // Gives the editor time to handle the drag messages and send its answers to the window
        // that no longer exists.
        pumpFor (500);
    }

    EXPECT_TRUE (editor->getWebView().getLoadedURL().isNotEmpty()) << "the page is still shown";
    editor.reset();
    pumpFor (100);
}

TEST (EditorOnDisplay, OpensAtItsSizeShowsThePageAndLeavesNothingBehindWhenClosed)
{
    // One processor serves two editors in turn, so the second round checks that an editor opens
    // again after the first has closed.
    auto processor = tg::test::makeProcessor();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("editor " + juce::String (round + 1));
        auto editor = std::make_unique<ThimbleGrooveEditor> (*processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        EXPECT_EQ (editor->getWidth(), 1200);
        EXPECT_EQ (editor->getHeight(), 852);
        // pageStartLimitMs bounds the wait for the provider root to be the loaded address.
        ASSERT_TRUE (pumpUntil ([&] { return editor->getWebView().getLoadedURL() == PinnedWebView::getResourceProviderRoot(); }, pageStartLimitMs))
            << "the embedded page never loaded";
        // The built page says `ready` over the bridge; the stand-in embedded before a page
        // build has no script.
        if (pageIsBuilt())
        {
            ASSERT_TRUE (pageStarted (*editor));
        }

        // Each editor's view must be running a helper while the page is shown.
        const int helper = editor->getWebView().getHelperProcessId();
        ASSERT_GT (helper, 0);

        if (round == 0)
        {
            // The capture must not be taken before the page has painted.
            pumpFor (1000); // let the first frame reach the screen
            const auto shot = screenshot ("editor-1200x852.png");
            ASSERT_TRUE (shot.isValid());
            // Inside the web view's area the page has painted, not the view's own fill.
            const auto pixel = shot.getPixelAt (40, 40);
            // The pixel at (40, 40) must differ from the view's own fill, which shows only when
            // nothing was painted.
            EXPECT_NE (pixel.getARGB(), juce::Colour (0xff16171a).getARGB());

            editor->setSize (2880, 2044);
            // At this size the editor expects a scale of exactly 2.
            EXPECT_FLOAT_EQ (editor->getScale(), 2.0f);
            EXPECT_EQ (editor->getWebView().getBounds(), juce::Rectangle<int> (0, 0, 2880, 2044 - 68));
        }

        // Collected before the editor goes, since the helper's children can no longer be looked up
        // once it has exited.
        auto helperAndChildren = childrenOf (helper);
        helperAndChildren.push_back (helper);
        editor.reset();
        EXPECT_TRUE (allGone (helperAndChildren)) << "a helper or web process outlived its editor";
        // Lets the closed window's removal be handled before the next round opens another.
        pumpFor (100);
    }
}
