/*
 * Shows a page rendered by a separate helper process and embeds the helper's window in the view as
 * a child plug, with every exchange going as frames over the helper's socket. Frames and closure
 * notices come in on the helper's reading side and are moved to the message thread, each tagged
 * with a generation number, so that anything from an ended helper is ignored. Visibility, window,
 * focus changes and a periodic screen check run followScreen and updatePageForVisibility, which
 * send navigate or unload frames and, through the hidden-helper policy, end or start the helper.
 * Resource requests, script messages and file inputs are routed to the callbacks held in Options.
 * Once fail has set a message, no shown path starts a helper again.
 */
#include "editor/web/WebView.h"
#include "editor/BridgeProtocol.h"
#include "editor/web/DropScript.h"
#include "editor/web/HelperProcess.h"
#include "editor/web/HelperPlug.h"
#include "editor/web/WindowOnScreen.h"
#include "editor/web/XErrorTrap.h"
#include "engine/Utf8.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace tg
{
using webhost::Frame;
using webhost::FrameType;

namespace
{
constexpr const char* resourceRoot = "juce://juce.backend/";
// Named only in the failure text shown when the helper keeps stopping.
constexpr const char* runtimePackage = "libwebkit2gtk-4.1-0";
} // namespace

//==============================================================================
WebView::Options WebView::Options::withNativeIntegrationEnabled (bool enabled) const
{
    // Each with-method copies the options and changes one field, so a chain of calls leaves every
    // earlier value as it was.
    auto o = *this;
    o.nativeIntegration = enabled;
    return o;
}

// The origin is ignored. Setting this provider clears a deferred one, so only the last provider
// set is used.
WebView::Options WebView::Options::withResourceProvider (ResourceProvider p, std::optional<juce::String>) const
{
    auto o = *this;
    o.provider = std::move (p);
    o.deferredProvider = nullptr;
    return o;
}

WebView::Options WebView::Options::withDeferredResourceProvider (DeferredResourceProvider p) const
{
    auto o = *this;
    o.deferredProvider = std::move (p);
    o.provider = nullptr;
    return o;
}

WebView::Options WebView::Options::withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const
{
    auto o = *this;
    // A second listener for the same event id replaces the first.
    o.listeners[eventId] = std::move (listener);
    return o;
}

WebView::Options WebView::Options::withInitialisationData (const juce::String& name, const juce::var& value) const
{
    auto o = *this;
    // Copies of Options share one DynamicObject through the pointer, so it is cloned first;
    // otherwise adding here would also change the options this was copied from.
    o.initialisationData = o.initialisationData->clone();
    // JUCE's page library reads each entry as a list of values.
    auto* existing = o.initialisationData->getProperties().getVarPointer (name);
    juce::Array<juce::var> values;
    // Repeated calls for one name append: two calls give [a, b]. A value already there that is not
    // a list is replaced by a one-element list.
    if (existing != nullptr && existing->isArray())
        values = *existing->getArray();
    values.add (value);
    o.initialisationData->setProperty (name, values);
    return o;
}

WebView::Options WebView::Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto o = *this;
    o.keepLoaded = true;
    return o;
}

juce::String WebView::textOfField (const std::string& bytes)
{
    // A string ends at its first zero byte; only what comes before it is ever read. The
    // framework's own check lets an overlong form through (E0 80 80 for a zero), which its text
    // then sizes and copies differently, writing past what it allocated.
    const auto length = std::min (bytes.find ('\0'), bytes.size());
    // find gives npos when no zero byte exists, so the min makes the length the whole size;
    // "ab\0cd" gives 2. The int bound is there because fromUTF8 takes an int length.
    if (length == 0 || length > (std::size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (bytes.data(), length))
        return {};
    return juce::String::fromUTF8 (bytes.data(), (int) length);
}

WebView::Options WebView::Options::withFileInputChooser (FileInputChooser chooser) const
{
    auto o = *this;
    o.fileInputChooser = std::move (chooser);
    return o;
}

WebView::Options WebView::Options::withHiddenHelperGrace (double milliseconds) const
{
    auto o = *this;
    o.hiddenHelperGraceMs = milliseconds;
    return o;
}

WebView::Options WebView::Options::withPageGoneListener (std::function<void()> listener) const
{
    auto o = *this;
    o.pageGoneListener = std::move (listener);
    return o;
}

//==============================================================================
/** Follows visibility and window changes of every parent: showing or hiding any of
    them loads or unloads the page. */
class WebView::Embedding : public juce::ComponentMovementWatcher
{
public:
    // The watcher follows the view and all its parents, so hiding or reparenting any of them
    // reaches the view.
    explicit Embedding (WebView& v) : juce::ComponentMovementWatcher (&v), view (v) {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { view.windowChanged(); }
    void componentVisibilityChanged() override { view.visibilityMayHaveChanged(); }

private:
    WebView& view;
};

class WebView::ScreenWatch : public juce::Timer
{
public:
    // Ticks from construction until the destructor resets the watch, every
    // screenCheckMilliseconds.
    explicit ScreenWatch (WebView& v) : view (v) { startTimer (screenCheckMilliseconds); }
    void timerCallback() override { view.followScreen(); }

private:
    WebView& view;
};

WebView::WebView() : WebView (Options{}) {}

// Replies opened by pending end in sendFrame, which drops them while no helper runs.
WebView::WebView (const Options& o)
    : options (o),
      pending ([this] (std::uint32_t id, std::optional<WebResource> answer) { sendFrame (makeResourceAnswer (id, answer)); }),
      hiddenHelper (o.hiddenHelperGraceMs)
{
    setOpaque (true);
    embedding = std::make_unique<Embedding> (*this);
    screenWatch = std::make_unique<ScreenWatch> (*this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

// The timer and the watcher are stopped first so that no followScreen or windowChanged runs during
// teardown; replies are abandoned before the helper goes, so a late one goes nowhere.
WebView::~WebView()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    screenWatch.reset();
    embedding.reset();
    pending.abandonAll();
    removePlug();
    retireHelper();
}

juce::String WebView::getResourceProviderRoot()
{
    return resourceRoot;
}

int WebView::getHelperProcessId() const
{
    return helper != nullptr ? helper->getProcessId() : -1;
}

std::uint64_t WebView::getNumDroppedEvents() const
{
    // retireHelper adds each ended helper's count to the earlier total, so the number survives
    // restarts.
    return droppedEventsOfEarlierHelpers + (helper != nullptr ? helper->getNumDroppedEvents() : 0);
}

bool WebView::pageAboutToLoad (const juce::String&) { return true; }
void WebView::pageFinishedLoading (const juce::String&) {}
void WebView::newWindowAttemptingToLoad (const juce::String&) {}

//==============================================================================
void WebView::goToURL (const juce::String& url, const juce::StringArray*, const juce::MemoryBlock*)
{
    // Only a helper is started here; the navigate frame is sent by updatePageForVisibility at once
    // if the page should be loaded, or later when it becomes visible.
    currentURL = url;
    pageLoaded = false;
    if (helper == nullptr && failureMessage.isEmpty())
        startHelper();
    updatePageForVisibility();
}

void WebView::refresh()
{
    // Clearing pageLoaded makes the next update send navigate again for the same URL.
    pageLoaded = false;
    updatePageForVisibility();
}

void WebView::evaluateJavascript (const juce::String& script)
{
    // Scripts before a navigate or after an unload are dropped, not queued.
    if (pageLoaded)
        sendFrame ({ FrameType::evaluate, 0, { script.toStdString() } });
}

void WebView::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object)
{
    if (pageLoaded && webhost::isShownInItsWindow (*this) && helper != nullptr)
        helper->sendEvent ({ FrameType::evaluate, 0, { makeEmitScript (eventId, object).toStdString() } });
}

bool WebView::shouldPageBeLoaded() const
{
    // An empty URL never loads; keepLoaded overrides visibility.
    return currentURL.isNotEmpty() && (options.keepLoaded || webhost::isShownInItsWindow (*this));
}

void WebView::updatePageForVisibility()
{
    if (helper == nullptr)
        return;

    const bool want = shouldPageBeLoaded();
    // Only a change is sent: repeated calls while wanted and loaded send one navigate in all.
    if (want && ! pageLoaded)
    {
        pageLoaded = true;
        sendFrame ({ FrameType::navigate, 0, { currentURL.toStdString() } });
    }
    else if (! want && pageLoaded)
    {
        pageLoaded = false;
        // The unloaded page can no longer fetch its one-time drop paths, so they are forgotten
        // with its address.
        loadedURL = {};
        droppedFiles.clear();
        sendFrame ({ FrameType::unload, 0, {} });
    }
}

void WebView::sendFrame (Frame frame)
{
    if (helper != nullptr)
        helper->send (std::move (frame));
}

//==============================================================================
void WebView::startHelper()
{
    // Every callback captures this number; handleFrame and helperClosed compare it with the
    // current one, so frames of an earlier helper are ignored. The weak reference covers a view
    // deleted before the queued call runs.
    const auto gen = ++generation;
    juce::WeakReference<WebView> weak (this);

    auto result = webhost::HelperProcess::start (
        webhost::findHelperExecutable(),
        [weak, gen] (Frame frame)
        {
            // Taken on the reading side before the hop, so getFrameReadWallSeconds reports the
            // read time, not the handling time.
            const auto readAt = std::chrono::duration<double> (std::chrono::system_clock::now().time_since_epoch()).count();
            juce::MessageManager::callAsync ([weak, gen, readAt, f = std::move (frame)]
            {
                if (auto* v = weak.get())
                {
                    v->frameReadWall = readAt;
                    v->handleFrame (gen, f);
                }
            });
        },
        [weak, gen]
        {
            juce::MessageManager::callAsync ([weak, gen]
            {
                if (auto* v = weak.get())
                    v->helperClosed (gen);
            });
        });

    if (result.process == nullptr)
    {
        // fail keeps the message, which paint then shows instead of the page.
        fail ("The editor's page cannot be shown: " + result.error
              + "\nReinstall Thimble Groove so that tg-webhost sits beside the plug-in.");
        return;
    }

    helper = std::move (result.process);
    // The restart policy gets the start time; helperClosed asks it later whether a restart is due.
    restarts.helperStarted (juce::Time::getMillisecondCounterHiRes());

    juce::String init;
    if (options.nativeIntegration)
    {
        // The defaults are added only when the caller gave none; without native integration the
        // init frame carries empty text.
        auto data = options.initialisationData->clone();
        if (! data->hasProperty ("__juce__platform"))
            data->setProperty ("__juce__platform", juce::Array<juce::var> { "Linux" });
        if (! data->hasProperty ("__juce__functions"))
            data->setProperty ("__juce__functions", juce::Array<juce::var>());
        init = juce::JSON::toString (juce::var (data.get()), true);
    }
    sendFrame ({ FrameType::init, 0, { init.toStdString() } });
    // A new helper has no page yet, so the next updatePageForVisibility sends navigate to it.
    pageLoaded = false;
}

void WebView::dropHelper()
{
    // Replies are abandoned first so that none is sent while the helper is being let go.
    pending.abandonAll();
    removePlug();
    retireHelper();
    pageLoaded = false;
    loadedURL = {};
    droppedFiles.clear();
    // Any dialog the page opened can no longer deliver its answer, so its owner hears of it.
    if (options.pageGoneListener)
        options.pageGoneListener();
}

void WebView::followScreen()
{
    const auto now = webhost::sightOf (*this);
    // True only on the change into closed, so the listener hears once per close rather than on
    // every tick.
    const bool closedNow = now == webhost::WindowSight::closed && sight != webhost::WindowSight::closed;
    sight = now;
    if (closedNow && options.pageGoneListener)
        options.pageGoneListener();
    followKeyboard();

    // A helper that died is started again by the restart rule, after its pause.
    if (currentURL.isEmpty() || failureMessage.isNotEmpty() || restartPending)
        return;
    // Only a window closed by its owner loses its page: one minimised, or on another desktop,
    // comes back as it was left.
    const bool wanted = options.keepLoaded || now != webhost::WindowSight::closed;
    // The policy gets whether the page is wanted and whether a helper runs, and answers end, start
    // or nothing.
    switch (hiddenHelper.update (wanted, helper != nullptr, juce::Time::getMillisecondCounterHiRes()))
    {
        case HiddenHelperPolicy::Action::end:
            dropHelper(); // its socket closes, and it leaves with its web processes
            break;
        case HiddenHelperPolicy::Action::start:
            startHelper();
            // The new helper gets its page at once when the page should be loaded.
            updatePageForVisibility();
            break;
        case HiddenHelperPolicy::Action::none:
            break;
    }
}

void WebView::followKeyboard()
{
    if (plug == nullptr || sight != webhost::WindowSight::onScreen)
    {
        // Without a plug or a window on screen the keyboard state is reset.
        keyboard.update (false, false);
        return;
    }
    const auto where = webhost::keyboardWhereabouts (*this, plug->getClientWindow());
    // The plug takes the keyboard only when the policy's update says so.
    if (keyboard.update (where.inTopLevel, where.inWindow))
        plug->takeKeyboard();
}

void WebView::globalFocusChanged (juce::Component*)
{
    // Activating the editor's own window focuses it at once; a host's window is looked at
    // every few moments instead.
    followKeyboard();
}

void WebView::visibilityMayHaveChanged()
{
    followScreen();
    updatePageForVisibility();
}

void WebView::helperClosed (juce::uint64 gen)
{
    // A closure from an earlier helper, or after the helper was already dropped, changes nothing.
    if (gen != generation || helper == nullptr)
        return;

    dropHelper();

    if (restarts.shouldRestartAfterExit (juce::Time::getMillisecondCounterHiRes()))
    {
        juce::Component::SafePointer<WebView> safe (this);
        // While this is set followScreen starts no helper, so only the timer restarts it, after
        // its delay.
        restartPending = true;
        juce::Timer::callAfterDelay (HelperRestartPolicy::restartDelayMilliseconds, [safe]
        {
            if (safe == nullptr)
                return;
            safe->restartPending = false;
            // The view may have been deleted, restarted or failed during the pause; each case is
            // checked before starting.
            if (safe->helper == nullptr && safe->failureMessage.isEmpty())
            {
                safe->startHelper();
                safe->updatePageForVisibility();
            }
        });
        return;
    }

    // The policy refused a restart, so the view shows the failure and stays without a helper.
    fail (juce::String ("The editor's page cannot be shown: the web view helper stopped.\n")
          + "Install the package " + runtimePackage + " (WebKitGTK) and open the editor again.");
}

void WebView::removePlug()
{
    if (plug == nullptr)
        return;
    {
        webhost::ScopedXErrorTrap trap; // its window may have died with the helper
        plug->removeClient();
        removeChildComponent (plug.get());
    }
    // The framework's embedding posts messages that point at itself (on every configure
    // event of the plug); it is deleted behind them, so none reaches freed memory.
    std::shared_ptr<juce::XEmbedComponent> retired (plug.release(), [] (juce::XEmbedComponent* c)
    {
        // At shutdown the X connection is already closed and the windows are gone with it.
        if (! webhost::isWindowSystemAlive())
            return;
        webhost::ScopedXErrorTrap trap; // its host window may have gone with the editor's window
        delete c;
    });
    // The lambda holds a copy of the shared pointer; when the local one goes at return, the
    // lambda's reset on a later turn runs the deleter.
    juce::MessageManager::callAsync ([retired]() mutable { retired.reset(); });
}

void WebView::retireHelper()
{
    if (helper == nullptr)
        return;
    // The count is folded in before the helper goes so getNumDroppedEvents keeps it.
    droppedEventsOfEarlierHelpers += helper->getNumDroppedEvents();
    helper.reset(); // closes its socket; it is reaped in the background
}

void WebView::fail (const juce::String& message)
{
    // The message stops every later start; plug and helper go, and repaint shows the text.
    failureMessage = message;
    removePlug();
    retireHelper();
    repaint();
}

//==============================================================================
void WebView::handleFrame (juce::uint64 gen, const Frame& frame)
{
    if (gen != generation || helper == nullptr)
        return;

    // Each field read through textOfField, so an ill-formed field reads as empty text.
    const auto text = [&frame] (std::size_t i) { return textOfField (frame.field (i)); };

    if (frame.type == FrameType::plugReady)
    {
        // The window id is a decimal field; text that does not parse gives 0, which is refused.
        const auto id = (unsigned long) std::strtoul (frame.field (0).c_str(), nullptr, 10);
        if (id == 0)
            return;
        // The old plug is removed first, so at most one plug is embedded.
        removePlug();
        {
            webhost::ScopedXErrorTrap trap; // the helper may already be gone again
            plug = std::make_unique<webhost::HelperPlug> (id, true, false);
            addAndMakeVisible (*plug);
            plug->setBounds (getLocalBounds());
        }
        keyboard.pageShown();
        updatePageForVisibility();
        followKeyboard();
    }
    else if (frame.type == FrameType::resourceRequest)
    {
        handleResourceRequest (frame.id, text (0));
    }
    else if (frame.type == FrameType::navigationRequest)
    {
        const bool allowed = pageAboutToLoad (text (0));
        // The answer carries the request's id and "1" to allow or "0" to refuse.
        sendFrame ({ FrameType::navigationAnswer, frame.id, { allowed ? "1" : "0" } });
    }
    else if (frame.type == FrameType::scriptMessage)
    {
        handleScriptMessage (text (0));
    }
    else if (frame.type == FrameType::fileChooserRequest)
    {
        // Field 0 is "folder" for a folder input, field 1 is "1" for several files, field 2 is the
        // accept text.
        handleFileInputRequest (frame.id, { text (0) == "folder", text (1) == "1", text (2) });
    }
    else if (frame.type == FrameType::pageLoaded)
    {
        // about:blank counts as no page: loadedURL stays empty and pageFinishedLoading is not
        // called.
        loadedURL = text (0) == "about:blank" ? juce::String() : text (0);
        if (loadedURL.isNotEmpty())
            pageFinishedLoading (loadedURL);
    }
    // Anything else from the helper is ignored.
}

void WebView::handleResourceRequest (std::uint32_t id, const juce::String& address)
{
    // The reply is opened first so every request, refused ones too, is answered; nullopt becomes a
    // 404.
    auto reply = pending.open (id);
    const auto path = requestPathForAddress (address, getResourceProviderRoot());
    if (! path.has_value())
    {
        reply (std::nullopt);
        return;
    }

    // One-time drop paths are served before any provider; serve returns true when it took the
    // reply.
    if (droppedFiles.serve (*path, reply))
        return;

    if (options.deferredProvider)
        options.deferredProvider (*path, std::move (reply));
    else if (options.provider)
        reply (options.provider (*path));
    else
        reply (std::nullopt);
}

void WebView::handleScriptMessage (const juce::String& text)
{
    if (! options.nativeIntegration)
        return;

    // Anything the page sends is untrusted: malformed messages are ignored.
    juce::var message;
    if (juce::JSON::parse (text, message).failed() || ! message.isObject())
        return;
    const auto eventId = message.getProperty ("eventId", {}).toString();
    if (eventId.isEmpty())
        return;

    const auto it = options.listeners.find (juce::Identifier (eventId));
    // An event with no listener, or an empty one, is ignored.
    if (it != options.listeners.end() && it->second)
        it->second (message.getProperty ("payload", {}));
}

void WebView::handleFileInputRequest (std::uint32_t id, const FileInputRequest& request)
{
    juce::WeakReference<WebView> weak (this);
    const auto gen = generation;
    // Shared by every copy of the answer, so only the first call sends anything.
    auto answered = std::make_shared<bool> (false);
    FileInputAnswer answer = [weak, gen, id, answered] (const juce::StringArray& paths)
    {
        if (std::exchange (*answered, true))
            return;
        // A helper started since has never heard of this request.
        auto* v = weak.get();
        if (v == nullptr || v->generation != gen)
            return;
        // One field per path; a cancelled choice sends a frame with no fields.
        Frame frame { FrameType::fileChooserAnswer, id, {} };
        for (const auto& p : paths)
            frame.fields.push_back (p.toStdString());
        v->sendFrame (std::move (frame));
    };

    if (options.fileInputChooser)
        options.fileInputChooser (request, std::move (answer));
    else
        answer ({});
}

//==============================================================================
void WebView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16171a));
    if (failureMessage.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.setFont (juce::Font (16.0f));
        // The message is fitted into the view less a 40-pixel margin, on at most six lines.
        g.drawFittedText (failureMessage, getLocalBounds().reduced (40), juce::Justification::centred, 6);
    }
}

void WebView::resized()
{
    if (plug != nullptr)
    {
        // The plug's window may have gone with the helper, so X errors are trapped.
        webhost::ScopedXErrorTrap trap;
        plug->setBounds (getLocalBounds());
    }
}

void WebView::visibilityChanged()
{
    visibilityMayHaveChanged();
}

void WebView::parentHierarchyChanged()
{
    windowChanged();
}

void WebView::windowChanged()
{
    // Drags from other programs can reach the view once it has a window.
    if (dropErrors == nullptr && getPeer() != nullptr)
        dropErrors = std::make_unique<webhost::DragAndDropErrorFilter>();
    visibilityMayHaveChanged();
}

//==============================================================================
bool WebView::isInterestedInFileDrag (const juce::StringArray&)
{
    // Drags are taken only while a page is loaded and the bridge is on.
    return pageLoaded && options.nativeIntegration;
}

// A drag from the desktop reaches the page only as its drop, so the page hears of the hover
// here to show where the files would land.
void WebView::fileDragEnter (const juce::StringArray&, int, int)
{
    setFileDragOver (true);
}

void WebView::fileDragExit (const juce::StringArray&)
{
    setFileDragOver (false);
}

void WebView::setFileDragOver (bool over)
{
    // Repeated enters or exits send nothing, so the page hears once per change.
    if (over == fileDragOver)
        return;
    fileDragOver = over;
    emitEventIfBrowserIsVisible (bridge::fileDrag, bridge::makeFileDrag (over));
}

void WebView::filesDropped (const juce::StringArray& paths, int x, int y)
{
    // A drop ends the hover without a drag exit.
    setFileDragOver (false);
    if (! pageLoaded)
        return;

    // The page sees an ordinary drop whose files it fetches once from one-time paths; the
    // dropped folders are walked on a worker first.
    juce::WeakReference<WebView> weak (this);
    // The callback checks that the view still exists and still has a page loaded, since the walk
    // may end after either is gone.
    droppedFiles.offer (paths, getResourceProviderRoot(), [weak, x, y] (const juce::var& entries)
    {
        if (auto* v = weak.get(); v != nullptr && v->pageLoaded)
            v->sendFrame ({ FrameType::evaluate, 0, { makeDropScript (entries, x, y).toStdString() } });
    });
}
} // namespace tg
