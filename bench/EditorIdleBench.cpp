// CPU of an idle editor on an X display: the share of one core that the web helper and its
// WebKit processes use while the editor shows the demo loop's groove and nothing moves (the
// native state still arrives every 100 ms, as it does in a host), and while the editor is
// open but hidden, until its helper ends. Run through bench/editor-idle.sh.
#include "editor/ThimbleGrooveEditor.h"
#include "tests/support/MessageLoop.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace
{
using tg::test::pumpFor;
using tg::test::pumpUntil;

struct ProcessTicks
{
    juce::String name;
    long long ticks = 0; // user + system, in clock ticks
};

/** The root process and every process below it, with the CPU time each has used so far. */
std::map<int, ProcessTicks> treeTicks (int root)
{
    std::map<int, ProcessTicks> tree;
    std::vector<int> pending { root };
    std::map<int, std::pair<int, ProcessTicks>> all; // pid -> (parent, ticks)
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const int pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0)
            continue;
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        // After the name: state, ppid, ... utime is field 14 and stime field 15 of the whole line.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() < 14)
            continue;
        all[pid] = { fields[2].getIntValue(), { name, fields[12].getLargeIntValue() + fields[13].getLargeIntValue() } };
    }
    while (! pending.empty())
    {
        const int pid = pending.back();
        pending.pop_back();
        if (auto it = all.find (pid); it != all.end())
            tree[pid] = it->second.second;
        for (const auto& [child, info] : all)
            if (info.first == pid && tree.count (child) == 0)
                pending.push_back (child);
    }
    return tree;
}

/** Shares of one core over `seconds`, per process of the helper's tree and in total. */
void measure (const char* label, int helper, double seconds)
{
    const auto before = treeTicks (helper);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    pumpFor (seconds * 1000.0);
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto after = treeTicks (helper);
    const double tick = 1.0 / (double) sysconf (_SC_CLK_TCK);

    double total = 0.0;
    juce::String parts;
    for (const auto& [pid, now] : after)
    {
        const auto was = before.find (pid);
        const long long used = now.ticks - (was != before.end() ? was->second.ticks : 0);
        const double share = 100.0 * (double) used * tick / elapsed;
        total += share;
        parts << now.name << " " << juce::String (share, 1) << " %, ";
    }
    std::printf ("idle editor, %s: helper and web processes %.1f %% of one core over %.0f s (%s)\n", label, total, elapsed,
                 parts.dropLastCharacters (2).toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 10.0;

    juce::ScopedJuceInitialiser_GUI gui;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ThimbleGrooveProcessor processor;

    auto editor = std::make_unique<ThimbleGrooveEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    if (! pumpUntil ([&] { return editor->getReadyCount() > 0; }, 30000))
    {
        std::fprintf (stderr, "the page sent no event within 30 s\n");
        return 1;
    }
    // The demo loop is fetched, decoded and analysed after ready; let that finish.
    pumpFor (8000);
    const int helper = editor->getWebView().getHelperProcessId();
    measure ("shown", helper, seconds);

    // A hidden page is unloaded at once, and its helper ends after a grace.
    editor->setVisible (false);
    pumpFor (2000);
    measure ("hidden", helper, seconds);
    pumpFor (tg::HiddenHelperPolicy::defaultGraceMilliseconds);
    std::printf ("idle editor, hidden for %.0f s: %s\n", (double) (2000 + seconds * 1000 + tg::HiddenHelperPolicy::defaultGraceMilliseconds) / 1000.0,
                 editor->getWebView().getHelperProcessId() < 0 ? "its web helper has ended" : "its web helper still runs");
    return 0;
}
