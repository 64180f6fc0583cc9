#pragma once

#include "editor/web/DroppedFiles.h"
#include "editor/web/HelperRestartPolicy.h"
#include "editor/web/HiddenHelperPolicy.h"
#include "editor/web/PageKeyboardPolicy.h"
#include "editor/web/ResourceRequests.h"
#include "editor/web/WebResource.h"
#include "editor/web/WindowSight.h"

#include <juce_gui_extra/juce_gui_extra.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tg
{
namespace webhost { class HelperProcess; class HelperPlug; class DragAndDropErrorFilter; struct Frame; }

/** A web browser component with a resource provider and a native event bridge, shown by
    the separate helper program tg-webhost and embedded over XEmbed. Its names follow
    JUCE 8's WebBrowserComponent so that editor code reads the same on either.

    The page is loaded only while the component is showing (unless told to keep it);
    events for a page that is not showing are dropped, not queued. A helper whose page nobody
    can see (the component is hidden, or the window it lives in is closed) is ended after a
    short grace, and started again, with the page loaded anew, once the page can be seen. A
    window that is only minimised, or on another desktop, keeps its page and its events.

    The page gets the keyboard when its window becomes the active one. */
class WebView : public juce::Component,
                public juce::FileDragAndDropTarget,
                private juce::FocusChangeListener
{
public:
    using Resource = WebResource;
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& path)>;
    using DeferredResourceProvider = std::function<void (const juce::String& path, WebResourceReply reply)>;
    using NativeEventListener = std::function<void (const juce::var&)>;

    /** One of the page's file inputs asks the user for files. */
    struct FileInputRequest
    {
        bool folder = false;   // a folder input: answered with one folder, whose files the page then gets
        bool multiple = false; // several files may be chosen
        juce::String accept;   // the input's accept text, e.g. ".mid,.midi,audio/midi"
    };
    /** The chosen absolute paths, none when the user cancelled. Message thread, at most once. */
    using FileInputAnswer = std::function<void (const juce::StringArray& paths)>;
    using FileInputChooser = std::function<void (const FileInputRequest&, FileInputAnswer)>;

    /** A field of a frame from the web helper as text; empty when it is not valid UTF-8, since
        a string holding broken sequences reads past its end when it is walked. */
    static juce::String textOfField (const std::string& bytes);

    class Options
    {
    public:
        Options withNativeIntegrationEnabled (bool enabled = true) const;
        /** Answered synchronously on the message thread; `allowedOrigin` is accepted for
            compatibility and has no effect (every request comes from the page itself). */
        Options withResourceProvider (ResourceProvider provider, std::optional<juce::String> allowedOrigin = std::nullopt) const;
        /** Answered later: the reply may be called from any thread, at most once. Takes the
            place of a synchronous provider. */
        Options withDeferredResourceProvider (DeferredResourceProvider provider) const;
        Options withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const;
        Options withInitialisationData (const juce::String& name, const juce::var& value) const;
        Options withKeepPageLoadedWhenBrowserIsHidden() const;
        /** Shows the dialog for the page's file inputs; without one, every choice is cancelled. */
        Options withFileInputChooser (FileInputChooser chooser) const;
        /** How long the page may go unseen before its helper is ended. */
        Options withHiddenHelperGrace (double milliseconds) const;
        /** Hears when the page can no longer take the answer of a dialog it asked for: the
            view's window was closed by its owner or the view hidden, or the helper ended.
            Message thread. */
        Options withPageGoneListener (std::function<void()> listener) const;

        bool isNativeIntegrationEnabled() const noexcept { return nativeIntegration; }
        bool keepsPageLoadedWhenHidden() const noexcept { return keepLoaded; }

    private:
        friend class WebView;
        bool nativeIntegration = false;
        bool keepLoaded = false;
        ResourceProvider provider;
        DeferredResourceProvider deferredProvider;
        std::map<juce::Identifier, NativeEventListener> listeners;
        FileInputChooser fileInputChooser;
        std::function<void()> pageGoneListener;
        double hiddenHelperGraceMs = HiddenHelperPolicy::defaultGraceMilliseconds;
        juce::DynamicObject::Ptr initialisationData = new juce::DynamicObject();
    };

    WebView();
    explicit WebView (const Options& options);
    ~WebView() override;

    /** The address under which every request reaches the resource provider. */
    static juce::String getResourceProviderRoot();

    /** Headers and post data are not supported by the helper and are ignored. */
    void goToURL (const juce::String& url, const juce::StringArray* headers = nullptr, const juce::MemoryBlock* postData = nullptr);
    void refresh();

    /** Sends one event to the page's `window.__JUCE__.backend` listeners, only while the
        page is shown in its window (a minimised one included). Never waits: an event that the helper cannot take (it is gone or
        stalled) is dropped and counted. Message thread. */
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object);

    /** Runs a script in the page (no result is returned). */
    void evaluateJavascript (const juce::String& script);

    /** Every navigation of the page asks here first; false refuses it. */
    virtual bool pageAboutToLoad (const juce::String& newURL);
    virtual void pageFinishedLoading (const juce::String& url);
    /** The page asked for a new window; windows are never opened. */
    virtual void newWindowAttemptingToLoad (const juce::String& url);

    /** How often the view looks whether the window it lives in is on screen: no event says
        when a window of the host's above it is mapped or unmapped. */
    static constexpr int screenCheckMilliseconds = 250;

    // Diagnostics, for tests and benchmarks.
    /** The running helper's process id, -1 while none runs. */
    int getHelperProcessId() const;
    bool isShowingFailureMessage() const noexcept { return failureMessage.isNotEmpty(); }
    juce::String getFailureMessage() const { return failureMessage; }
    std::size_t getNumPendingResourceRequests() const { return pending.outstanding(); }
    /** Events to the page that a gone or stalled helper could not take. */
    std::uint64_t getNumDroppedEvents() const;
    /** The address of the page that last finished loading; empty while none is shown. */
    juce::String getLoadedURL() const { return loadedURL; }
    /** Wall-clock seconds since the epoch at which the helper's frame now being handled was read
        off its socket, on the reading thread; the message thread handles it later. */
    double getFrameReadWallSeconds() const noexcept { return frameReadWall; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    class Embedding;
    class ScreenWatch;

    void startHelper();
    void helperClosed (juce::uint64 generation);
    /** Looks whether the page can be seen, and ends or starts the helper as the policy says. */
    void followScreen();
    /** Gives the page the keyboard as its window becomes the active one. */
    void followKeyboard();
    void globalFocusChanged (juce::Component*) override;
    void visibilityMayHaveChanged();
    /** Lets go of the helper, its window and everything waiting on it. */
    void dropHelper();
    void handleFrame (juce::uint64 generation, const webhost::Frame& frame);
    void handleResourceRequest (std::uint32_t id, const juce::String& address);
    void handleScriptMessage (const juce::String& text);
    void handleFileInputRequest (std::uint32_t id, const FileInputRequest& request);
    void sendFrame (webhost::Frame frame);
    /** Tells the page whether files from another program hover over the view, once per change. */
    void setFileDragOver (bool over);
    void updatePageForVisibility();
    void windowChanged();
    bool shouldPageBeLoaded() const;
    void fail (const juce::String& message);
    void removePlug();
    void retireHelper();

    Options options;
    PendingResourceRequests pending;
    std::unique_ptr<webhost::HelperProcess> helper;
    std::unique_ptr<webhost::HelperPlug> plug;
    std::unique_ptr<Embedding> embedding;
    juce::uint64 generation = 0;
    double frameReadWall = 0.0;
    juce::String currentURL;
    juce::String loadedURL;
    bool pageLoaded = false;       // a navigation to currentURL was sent and not unloaded since
    HelperRestartPolicy restarts;
    HiddenHelperPolicy hiddenHelper;
    webhost::WindowSight sight = webhost::WindowSight::closed; // at the last look
    webhost::PageKeyboardPolicy keyboard;
    bool restartPending = false; // a helper that died waits for its restart
    std::unique_ptr<ScreenWatch> screenWatch;
    std::uint64_t droppedEventsOfEarlierHelpers = 0;
    juce::String failureMessage;
    DroppedFiles droppedFiles;
    bool fileDragOver = false;
    std::unique_ptr<webhost::DragAndDropErrorFilter> dropErrors; // from the first time the view is on screen

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebView)
};
} // namespace tg
