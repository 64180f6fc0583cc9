// CPU of an idle program on an X display: the share of one core that the whole program uses
// (this process with its window and timers, the web helper and its WebKit processes) while
// the editor shows the demo loop's groove and nothing moves, while it shows a song's map and
// nothing moves (the status timer polls as it does in the standalone), and while the editor
// is open but hidden, until its helper ends. Run through bench/editor-idle.sh, which writes
// the song.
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

/** Runs the message loop the way a program's own loop does, asleep until a message comes, for `ms`:
    the tests' loop looks for work every 2 ms and would cost more than what it measures. */
void runLoopFor (int ms)
{
    struct Stop final : juce::Timer
    {
        bool done = false;
        void timerCallback() override
        {
            done = true;
            stopTimer();
        }
    } stop;
    stop.startTimer (ms);
    while (! stop.done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

struct Shares
{
    double total = 0.0;
    juce::String parts; // per process, this one called "program"
};

/** Shares of one core that the program's process tree used over `seconds`, the message loop running. */
Shares measureTree (double seconds)
{
    const int self = (int) getpid();
    const auto before = treeTicks (self);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    runLoopFor ((int) (seconds * 1000.0));
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto after = treeTicks (self);
    const double tick = 1.0 / (double) sysconf (_SC_CLK_TCK);

    Shares shares;
    for (const auto& [pid, now] : after)
    {
        const auto was = before.find (pid);
        const long long used = now.ticks - (was != before.end() ? was->second.ticks : 0);
        const double share = 100.0 * (double) used * tick / elapsed;
        shares.total += share;
        shares.parts << (pid == self ? juce::String ("program") : now.name) << " " << juce::String (share, 1) << " %, ";
    }
    shares.parts = shares.parts.dropLastCharacters (2);
    return shares;
}

void measure (const char* label, double seconds)
{
    // Said on the side, for whoever profiles the processes meanwhile.
    std::fprintf (stderr, "measuring: %s\n", label);
    const auto shares = measureTree (seconds);
    std::printf ("idle program, %s: %.1f %% of one core over %.0f s (%s)\n", label, shares.total, seconds, shares.parts.toRawUTF8());
    std::fflush (stdout);
}

/** Runs the loop until two seconds in a row each cost the program less than `percent` of a core:
    the page has done a load's own work (a song's map, then the collection of what it let go of,
    takes seconds). False when that never came; a program that never rests is measured all the same. */
bool settle (double percent, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (int quiet = 0; juce::Time::getMillisecondCounterHiRes() < deadline;)
    {
        quiet = measureTree (1.0).total < percent ? quiet + 1 : 0;
        if (quiet == 2)
            return true;
    }
    return false;
}
} // namespace

/** Above this share of a core the program still works on something. */
constexpr double restingPercent = 4.0;

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 10.0;
    const juce::File song = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File();

    juce::ScopedJuceInitialiser_GUI gui;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // As in the standalone program: a plug-in's editor adds a 10 ms timer for the host's notes.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    ThimbleGrooveProcessor processor;
    processor.prepareToPlay (44100.0, 512);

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
    if (! settle (restingPercent, 30000))
        std::fprintf (stderr, "the program never came to rest with the demo loop\n");
    measure ("editor shown with the demo loop", seconds);

    if (song.existsAsFile())
    {
        // Dropped onto the page as from a file manager; the project holds it once the page has decoded it.
        auto& view = editor->getWebView();
        static_cast<juce::FileDragAndDropTarget&> (view).filesDropped ({ song.getFullPathName() }, view.getWidth() / 2, view.getHeight() / 2);
        if (! pumpUntil ([&] { return processor.getRestoreSnapshot().srcName == song.getFileName(); }, 180000))
        {
            std::fprintf (stderr, "the song never reached the project\n");
            return 1;
        }
        pumpFor (4000);
        if (! settle (restingPercent, 120000))
            std::fprintf (stderr, "the program never came to rest with the song\n");
        measure ("song map shown", seconds);
    }

    // A hidden page is unloaded at once, and its helper ends after a grace.
    editor->setVisible (false);
    pumpFor (2000);
    measure ("editor hidden", seconds);
    pumpFor (tg::HiddenHelperPolicy::defaultGraceMilliseconds);
    std::printf ("idle program, hidden for %.0f s: %s\n", (double) (2000 + seconds * 1000 + tg::HiddenHelperPolicy::defaultGraceMilliseconds) / 1000.0,
                 editor->getWebView().getHelperProcessId() < 0 ? "its web helper has ended" : "its web helper still runs");
    return 0;
}
