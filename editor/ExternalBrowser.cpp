#include "editor/ExternalBrowser.h"

#include <cerrno>
#include <chrono>
#include <thread>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>
extern char** environ;
#endif

namespace tg
{
namespace
{
bool isUrlCharacter (juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // unreserved, reserved and the percent sign of RFC 3986
    return juce::String ("-._~:/?#[]@!$&'()*+,;=%").containsChar (c);
}
} // namespace

bool isOpenableAddress (const juce::String& url)
{
    if (! url.startsWith ("https://") || url.length() <= 8 || url.length() > 8192)
        return false;
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isUrlCharacter (*p))
            return false;
    return true;
}

std::vector<std::string> browserLaunchArguments (const juce::String& url)
{
    return { "setsid", "-f", "xdg-open", url.toStdString() };
}

bool openInDefaultBrowser (const juce::String& url)
{
    if (! isOpenableAddress (url))
        return false;

   #if JUCE_LINUX || JUCE_BSD
    auto args = browserLaunchArguments (url);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The host's open files (sockets, project files) are none of the browser's business.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    pid_t pid = 0;
    const int result = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (result != 0)
        return false;

    // `setsid -f` returns as soon as it has forked the opener; reap it so no zombie stays behind.
    for (int waited = 0; waited < 2000; ++waited)
    {
        const pid_t done = waitpid (pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
   #else
    return juce::URL (url).launchInDefaultBrowser();
   #endif
}
} // namespace tg
