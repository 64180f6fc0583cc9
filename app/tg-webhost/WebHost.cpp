// tg-webhost: shows the editor's page in a WebKitGTK view inside a GtkPlug that the
// editor embeds over XEmbed. It runs in its own process so that GTK 3 and WebKit never
// share a process (or a main loop) with whatever toolkit the plug-in host uses.
//
// Descriptor 3 is a stream socket to the editor; everything the page asks of the
// native side (resources, navigation decisions, events) travels over it as frames.

#include "editor/web/FrameCodec.h"
#include "editor/web/ProbeScript.h"
#include "editor/web/SocketWriter.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using tg::webhost::Frame;
using tg::webhost::FrameReader;
using tg::webhost::FrameType;

namespace
{
constexpr int socketFd = 3;
// How long the editor may leave the socket full before it counts as gone.
constexpr int roomWaitMs = 10000;
constexpr const char* schemeName = "juce";
constexpr const char* messageHandlerName = "__juce__";
// The page's file inputs report their clicks from a script world of their own, which the
// page's scripts can neither see nor change.
constexpr const char* fileInputWorld = "tg-file-inputs";
constexpr const char* fileInputHandlerName = "__tg_file_input__";
// A click that opens a chooser reaches here just before the chooser's request does.
constexpr gint64 fileInputClickLifetime = 5 * G_USEC_PER_SEC;

/** The file input clicked last: the engine tells a chooser request nothing about whether
    its input chooses a folder. */
struct FileInputClick
{
    bool folder = false;
    std::string accept;
    gint64 at = 0;
};
struct Host
{
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* contentManager = nullptr;
    FrameReader reader;
    std::uint32_t nextId = 1;
    std::map<std::uint32_t, WebKitURISchemeRequest*> resourceRequests;
    std::map<std::uint32_t, WebKitPolicyDecision*> navigationRequests;
    std::map<std::uint32_t, WebKitFileChooserRequest*> fileChooserRequests;
    std::optional<FileInputClick> lastFileInputClick;
    bool integrationInstalled = false;
    bool unloading = false;
    gint64 lastCrash = 0;
    int recentCrashes = 0;
    bool quitting = false;
};

Host host;

void quit()
{
    if (! host.quitting)
    {
        host.quitting = true;
        if (gtk_main_level() > 0)
            gtk_main_quit();
    }
}

void send (const Frame& frame)
{
    if (std::getenv ("TG_WEBHOST_TRACE") != nullptr)
        std::fprintf (stderr, "tg-webhost: sends %d id %u %s\n", (int) frame.type, frame.id, frame.field (0).substr (0, 80).c_str());
    // A frame too large to encode comes back empty: nothing is sent and the connection stays usable.
    const auto bytes = tg::webhost::encodeFrame (frame);
    // A full socket is waited on (the main loop reads it without blocking, so it is
    // non-blocking); a vanished editor, or one that takes nothing for that long, ends the helper.
    if (! tg::webhost::writeWhole (socketFd, bytes, roomWaitMs))
        quit();
}

//==============================================================================
// The page's side of the native bridge. Event names and shapes match what a page
// written for JUCE 8's web browser component expects.
std::string makeBridgeScript (const std::string& initialisationJson)
{
    std::string script = R"JS((function () {
  if (window.__JUCE__ !== undefined) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__juce__;
  const postMessage = (text) => { if (handler) handler.postMessage(text); };
  const listeners = new Map();
  let nextListenerId = 0;
  const backend = {
    addEventListener(eventId, fn) {
      if (!listeners.has(eventId)) listeners.set(eventId, new Map());
      const id = nextListenerId++;
      listeners.get(eventId).set(id, fn);
      return [eventId, id];
    },
    removeEventListener(token) {
      if (!Array.isArray(token)) return;
      const forEvent = listeners.get(token[0]);
      if (forEvent) forEvent.delete(token[1]);
    },
    emitEvent(eventId, object) {
      postMessage(JSON.stringify({ eventId: eventId, payload: object }));
    },
    emitByBackend(eventId, payload) {
      const forEvent = listeners.get(eventId);
      if (!forEvent) return;
      const value = typeof payload === 'string' ? JSON.parse(payload) : payload;
      for (const fn of Array.from(forEvent.values())) {
        try { fn(value); } catch (e) { console.error(e); }
      }
    }
  };
  window.__JUCE__ = { backend: backend, initialisationData: )JS";
    script += initialisationJson.empty() ? std::string ("{}") : initialisationJson;
    script += R"JS(, postMessage: postMessage };
})();
)JS";
    return script;
}

void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    JSCValue* value = webkit_javascript_result_get_js_value (result);
    if (value == nullptr || ! jsc_value_is_string (value))
        return;
    gchar* text = jsc_value_to_string (value);
    send ({ FrameType::scriptMessage, 0, { text != nullptr ? text : "" } });
    g_free (text);
}

void installIntegration (const std::string& initialisationJson)
{
    if (host.integrationInstalled)
        return;
    host.integrationInstalled = true;

    const auto source = makeBridgeScript (initialisationJson);
    WebKitUserScript* script = webkit_user_script_new (source.c_str(),
                                                       WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                       nullptr, nullptr);
    webkit_user_content_manager_add_script (host.contentManager, script);
    webkit_user_script_unref (script);

    g_signal_connect (host.contentManager, "script-message-received::__juce__", G_CALLBACK (onScriptMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler (host.contentManager, messageHandlerName);
}

//==============================================================================
// File choosers: the editor opens its own dialog (at most one is open in the editor at a
// time) and answers with the chosen paths; a chosen folder is expanded into its files by
// the engine itself, each with its path from the folder on.
constexpr const char* fileInputScript = R"JS(
window.addEventListener('click', (e) => {
  const t = e.composedPath ? e.composedPath()[0] : e.target;
  if (!(t instanceof HTMLInputElement) || t.type !== 'file') return;
  window.webkit.messageHandlers.__tg_file_input__.postMessage({
    folder: t.hasAttribute('webkitdirectory') || t.webkitdirectory === true,
    accept: t.accept || ''
  });
}, true);
)JS";

void onFileInputClicked (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    JSCValue* value = webkit_javascript_result_get_js_value (result);
    if (value == nullptr || ! jsc_value_is_object (value))
        return;
    FileInputClick click;
    click.at = g_get_monotonic_time();
    JSCValue* folder = jsc_value_object_get_property (value, "folder");
    click.folder = folder != nullptr && jsc_value_to_boolean (folder);
    JSCValue* accept = jsc_value_object_get_property (value, "accept");
    if (accept != nullptr && jsc_value_is_string (accept))
    {
        gchar* text = jsc_value_to_string (accept);
        click.accept = text != nullptr ? text : "";
        g_free (text);
    }
    g_clear_object (&folder);
    g_clear_object (&accept);
    host.lastFileInputClick = std::move (click);
}

void installFileInputWatch()
{
    WebKitUserScript* script = webkit_user_script_new_for_world (fileInputScript,
                                                                 WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                                 fileInputWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script (host.contentManager, script);
    webkit_user_script_unref (script);
    g_signal_connect (host.contentManager, "script-message-received::__tg_file_input__", G_CALLBACK (onFileInputClicked), nullptr);
    webkit_user_content_manager_register_script_message_handler_in_world (host.contentManager, fileInputHandlerName, fileInputWorld);
}

// Checks that run the editor inside a real host cannot reach its web view the way the display
// tests do; they name a script of theirs here, which joins the page like any user script, and
// read what it prints with TG_WEBHOST_CONSOLE.
void installProbeScript()
{
    const char* path = std::getenv ("TG_WEBHOST_PROBE");
    if (path == nullptr || path[0] != '/')
        return;
    const auto source = tg::webhost::readProbeScript (path);
    if (! source.has_value())
    {
        std::fprintf (stderr, "tg-webhost: ignores the probe script %s (not a file of this user, writable by others, or unreadable)\n", path);
        return;
    }
    WebKitUserScript* script = webkit_user_script_new (source->c_str(),
                                                       WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                                                       nullptr, nullptr);
    webkit_user_content_manager_add_script (host.contentManager, script);
    webkit_user_script_unref (script);
}

gboolean onRunFileChooser (WebKitWebView*, WebKitFileChooserRequest* request, gpointer)
{
    const auto click = std::exchange (host.lastFileInputClick, std::nullopt);
    const bool fresh = click.has_value() && g_get_monotonic_time() - click->at < fileInputClickLifetime;
    std::string accept;
    if (fresh)
        accept = click->accept;
    else if (const gchar* const* types = webkit_file_chooser_request_get_mime_types (request))
        for (int i = 0; types[i] != nullptr; ++i)
            accept += (accept.empty() ? "" : ",") + std::string (types[i]);

    const std::uint32_t id = host.nextId++;
    host.fileChooserRequests[id] = WEBKIT_FILE_CHOOSER_REQUEST (g_object_ref (request));
    send ({ FrameType::fileChooserRequest, id, { fresh && click->folder ? "folder" : "files",
                                                 webkit_file_chooser_request_get_select_multiple (request) ? "1" : "0",
                                                 accept } });
    return TRUE; // the engine's own dialog never opens
}

void answerFileChooser (const Frame& frame)
{
    const auto it = host.fileChooserRequests.find (frame.id);
    if (it == host.fileChooserRequests.end())
        return;
    WebKitFileChooserRequest* request = it->second;
    host.fileChooserRequests.erase (it);

    std::vector<const gchar*> paths;
    for (const auto& f : frame.fields)
        if (! f.empty() && f.front() == '/' && f.find ('\0') == std::string::npos)
            paths.push_back (f.c_str());
    if (! webkit_file_chooser_request_get_select_multiple (request) && paths.size() > 1)
        paths.resize (1);
    if (paths.empty())
    {
        webkit_file_chooser_request_cancel (request);
    }
    else
    {
        paths.push_back (nullptr);
        webkit_file_chooser_request_select_files (request, paths.data());
    }
    g_object_unref (request);
}

//==============================================================================
// Resources: every request under the scheme is answered by the editor.
void onSchemeRequest (WebKitURISchemeRequest* request, gpointer)
{
    const std::uint32_t id = host.nextId++;
    host.resourceRequests[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
    const gchar* uri = webkit_uri_scheme_request_get_uri (request);
    send ({ FrameType::resourceRequest, id, { uri != nullptr ? uri : "" } });
}

void answerResource (const Frame& frame)
{
    const auto it = host.resourceRequests.find (frame.id);
    if (it == host.resourceRequests.end())
        return;
    WebKitURISchemeRequest* request = it->second;
    host.resourceRequests.erase (it);

    int status = std::atoi (frame.field (0).c_str());
    if (status < 100 || status > 599)
        status = 500;
    std::string mime = frame.field (1);
    if (mime.empty())
        mime = "application/octet-stream";
    const auto& body = frame.field (2);

    GBytes* bytes = g_bytes_new (body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes (bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new (stream, (gint64) body.size());
    webkit_uri_scheme_response_set_status (response, (guint) status, nullptr);
    webkit_uri_scheme_response_set_content_type (response, mime.c_str());

    // Setting headers replaces all of them, the content type included, so it is repeated here.
    SoupMessageHeaders* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace (headers, "Content-Type", mime.c_str());
    soup_message_headers_replace (headers, "Content-Length", std::to_string (body.size()).c_str());
    soup_message_headers_replace (headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers (response, headers); // takes ownership

    webkit_uri_scheme_request_finish_with_response (request, response);

    g_object_unref (response);
    g_object_unref (stream);
    g_bytes_unref (bytes);
    g_object_unref (request);
}

//==============================================================================
// Navigation: the editor decides; new windows never open.
gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;

    auto* navigation = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request (navigation);
    const gchar* uri = webkit_uri_request_get_uri (request);
    const std::string address = uri != nullptr ? uri : "";

    if (host.unloading && address == "about:blank")
    {
        host.unloading = false;
        webkit_policy_decision_use (decision);
        return TRUE;
    }

    const std::uint32_t id = host.nextId++;
    host.navigationRequests[id] = WEBKIT_POLICY_DECISION (g_object_ref (decision));
    send ({ FrameType::navigationRequest, id, { address } });
    return TRUE;
}

void answerNavigation (const Frame& frame)
{
    const auto it = host.navigationRequests.find (frame.id);
    if (it == host.navigationRequests.end())
        return;
    if (frame.field (0) == "1")
        webkit_policy_decision_use (it->second);
    else
        webkit_policy_decision_ignore (it->second);
    g_object_unref (it->second);
    host.navigationRequests.erase (it);
}

GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr;
}

// Dialogs would open a modal GTK window that blocks the page; answer them at once instead.
gboolean onScriptDialog (WebKitWebView*, WebKitScriptDialog* dialog, gpointer)
{
    switch (webkit_script_dialog_get_dialog_type (dialog))
    {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed (dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            webkit_script_dialog_prompt_set_text (dialog, nullptr);
            break;
        default:
            break;
    }
    return TRUE;
}

void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    const gchar* uri = webkit_web_view_get_uri (view);
    send ({ FrameType::pageLoaded, 0, { uri != nullptr ? uri : "" } });
}

void onWebProcessTerminated (WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer)
{
    send ({ FrameType::contentCrashed, 0, {} });

    // Reload, unless the page keeps killing its process: then stay blank rather than spin.
    const gint64 now = g_get_monotonic_time();
    host.recentCrashes = (now - host.lastCrash < 30 * G_USEC_PER_SEC) ? host.recentCrashes + 1 : 1;
    host.lastCrash = now;
    if (host.recentCrashes <= 3)
        webkit_web_view_reload (view);
}

//==============================================================================
void handleFrame (const Frame& frame)
{
    if (std::getenv ("TG_WEBHOST_TRACE") != nullptr)
        std::fprintf (stderr, "tg-webhost: frame %d id %u fields %zu\n", (int) frame.type, frame.id, frame.fields.size());
    switch (frame.type)
    {
        case FrameType::init:
            if (! frame.field (0).empty())
                installIntegration (frame.field (0));
            break;
        case FrameType::navigate:
            host.unloading = false;
            webkit_web_view_load_uri (host.view, frame.field (0).c_str());
            break;
        case FrameType::evaluate:
            webkit_web_view_evaluate_javascript (host.view, frame.field (0).data(), (gssize) frame.field (0).size(),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
            break;
        case FrameType::resourceAnswer:
            answerResource (frame);
            break;
        case FrameType::navigationAnswer:
            answerNavigation (frame);
            break;
        case FrameType::fileChooserAnswer:
            answerFileChooser (frame);
            break;
        case FrameType::unload:
            host.unloading = true;
            webkit_web_view_load_uri (host.view, "about:blank");
            break;
        case FrameType::quit:
            quit();
            break;
        default:
            break; // unknown frames from a newer editor are ignored
    }
}

gboolean onSocketReadable (gint fd, GIOCondition condition, gpointer)
{
    char chunk[65536];
    for (;;)
    {
        const auto n = ::recv (fd, chunk, sizeof (chunk), MSG_DONTWAIT);
        if (n > 0)
        {
            host.reader.append (chunk, (std::size_t) n);
            while (auto frame = host.reader.next())
                handleFrame (*frame);
            if (host.reader.failed())
            {
                quit();
                return G_SOURCE_REMOVE;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        quit(); // editor closed the socket
        return G_SOURCE_REMOVE;
    }
    if ((condition & (G_IO_HUP | G_IO_ERR)) != 0)
    {
        quit();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

//==============================================================================
// Website data persists per user (the page keeps its settings in local storage), in
// folders only that user can read. The origin juce://juce.backend keys the storage.
std::string userDir (const char* xdgVariable, const char* fallbackBelowHome)
{
    if (const char* xdg = std::getenv (xdgVariable); xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv ("HOME");
    if (home == nullptr || home[0] != '/')
    {
        const passwd* pw = getpwuid (getuid());
        home = pw != nullptr ? pw->pw_dir : "/tmp";
    }
    return std::string (home) + "/" + fallbackBelowHome;
}

bool makePrivateDirs (const std::string& base)
{
    if (g_mkdir_with_parents (base.c_str(), 0700) != 0)
        return false;
    // The product folders must not be readable by others even if an older run made them so.
    std::string path = base;
    for (int level = 0; level < 2; ++level)
    {
        struct stat st {};
        if (lstat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode) && st.st_uid == getuid())
            chmod (path.c_str(), 0700);
        path = path.substr (0, path.find_last_of ('/'));
    }
    return true;
}

WebKitWebContext* makeContext()
{
    const std::string product = "/FennelWorks/ThimbleGroove/WebView";
    const std::string dataDir = userDir ("XDG_DATA_HOME", ".local/share") + product;
    const std::string cacheDir = userDir ("XDG_CACHE_HOME", ".cache") + product;

    WebKitWebsiteDataManager* manager = nullptr;
    if (makePrivateDirs (dataDir) && makePrivateDirs (cacheDir))
        manager = webkit_website_data_manager_new ("base-data-directory", dataDir.c_str(),
                                                   "base-cache-directory", cacheDir.c_str(), nullptr);
    else
        manager = webkit_website_data_manager_new_ephemeral(); // still shows the page, without memory

    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager (manager);
    g_object_unref (manager);

    webkit_web_context_register_uri_scheme (context, schemeName, onSchemeRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager (context);
    // Secure and CORS-enabled; never "local", which would stop module workers.
    webkit_security_manager_register_uri_scheme_as_secure (security, schemeName);
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, schemeName);
    return context;
}

bool parentStillOurs (int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], "--parent-pid") == 0)
            return getppid() == (pid_t) std::atol (argv[i + 1]);
    return getppid() != 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Die with the editor's process, and do not start at all when it is already gone.
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (! parentStillOurs (argc, argv))
        return 3;
    if (fcntl (socketFd, F_GETFD) == -1)
        return 2;
    signal (SIGPIPE, SIG_IGN);

    // Accelerated compositing draws nothing inside an embedded plug on many X servers
    // (Xvfb among them); the page needs no GPU. WebKit's own processes inherit this.
    g_setenv ("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);

    if (! gtk_init_check (&argc, &argv))
        return 4;

    // The page is dark; the menus GTK draws for it (the loop picker's) follow it.
    if (GtkSettings* gtkSettings = gtk_settings_get_default())
        g_object_set (gtkSettings, "gtk-application-prefer-dark-theme", TRUE, nullptr);

    WebKitWebContext* context = makeContext();
    host.contentManager = webkit_user_content_manager_new();
    installFileInputWatch();
    installProbeScript();

    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies ("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

    host.view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW,
                                               "web-context", context,
                                               "user-content-manager", host.contentManager,
                                               "website-policies", policies,
                                               nullptr));
    g_object_unref (policies);

    WebKitSettings* settings = webkit_web_view_get_settings (host.view);
    webkit_settings_set_media_playback_requires_user_gesture (settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);
    webkit_settings_set_enable_developer_extras (settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures (settings, FALSE);
    if (std::getenv ("TG_WEBHOST_CONSOLE") != nullptr)
        webkit_settings_set_enable_write_console_messages_to_stdout (settings, TRUE);

    g_signal_connect (host.view, "decide-policy", G_CALLBACK (onDecidePolicy), nullptr);
    g_signal_connect (host.view, "create", G_CALLBACK (onCreate), nullptr);
    g_signal_connect (host.view, "script-dialog", G_CALLBACK (onScriptDialog), nullptr);
    g_signal_connect (host.view, "run-file-chooser", G_CALLBACK (onRunFileChooser), nullptr);
    g_signal_connect (host.view, "load-changed", G_CALLBACK (onLoadChanged), nullptr);
    g_signal_connect (host.view, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), nullptr);

    // The editor's window takes file drops and hands them to the page itself, with real
    // file contents; WebKit's own drop would only carry a list of addresses.
    gtk_drag_dest_unset (GTK_WIDGET (host.view));

    host.plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (host.plug), GTK_WIDGET (host.view));
    g_signal_connect (host.plug, "destroy", G_CALLBACK (+[] (GtkWidget*, gpointer) { quit(); }), nullptr);
    gtk_widget_show_all (host.plug);
    // A plug picks no focus widget of its own: without one, the keys the editor hands it
    // (when its window is activated, before any click) would reach no page.
    gtk_widget_grab_focus (GTK_WIDGET (host.view));

    fcntl (socketFd, F_SETFL, fcntl (socketFd, F_GETFL) | O_NONBLOCK);
    g_unix_fd_add (socketFd, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), onSocketReadable, nullptr);

    send ({ FrameType::plugReady, 0, { std::to_string ((unsigned long) gtk_plug_get_id (GTK_PLUG (host.plug))) } });

    if (! host.quitting)
        gtk_main();

    for (auto& [id, request] : host.resourceRequests)
        g_object_unref (request);
    for (auto& [id, decision] : host.navigationRequests)
    {
        webkit_policy_decision_ignore (decision);
        g_object_unref (decision);
    }
    for (auto& [id, request] : host.fileChooserRequests)
    {
        webkit_file_chooser_request_cancel (request);
        g_object_unref (request);
    }
    host.resourceRequests.clear();
    host.navigationRequests.clear();
    host.fileChooserRequests.clear();
    ::close (socketFd);
    // WebKit's own processes follow when this one exits; skipping the widget teardown
    // keeps the exit quick when the editor is closing.
    return 0;
}
