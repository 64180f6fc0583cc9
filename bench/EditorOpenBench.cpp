// Editor open and close cost on an X display: milliseconds from constructing the editor
// to the page's first event ("ready"), the resident memory of the helper and its web
// processes while the editor is open, and how long deleting the editor holds the message
// thread. Run through bench/editor-open.sh.
#include "editor/ThimbleGrooveEditor.h"
#include "tests/support/MessageLoop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
using tg::test::pumpFor;
using tg::test::pumpUntil;

long residentKiB (int pid)
{
    // The value is read in kibibytes. The text after "VmRSS:" up to the newline is trimmed, and
    // getLargeIntValue stops at the " kB" unit. A process that has already exited yields empty
    // text and counts as 0.
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getLargeIntValue();
}

/** The helper and every process below it. */
long treeResidentKiB (int root)
{
    // A breadth-first walk. Each pass rescans all of /proc and appends every child of tree[i], so
    // processes found later are searched in turn.
    std::vector<int> tree { root };
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            // Splitting only after the last ")" skips the command name, which can itself hold
            // spaces or parentheses.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
            if (fields.size() > 2 && fields[1].getIntValue() == tree[i])
                tree.push_back (entry.getFile().getFileName().getIntValue());
        }
    // RSS counts shared pages in full for each process, so this sum can exceed the memory the tree
    // really uses.
    long total = 0;
    for (auto pid : tree)
        total += residentKiB (pid);
    return total;
}
} // namespace

int main (int argc, char** argv)
{
    // Defaults to 5 rounds. atoi gives 0 for text that is not a number, which max raises to 1.
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;

    juce::ScopedJuceInitialiser_GUI gui;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    // One processor serves every round, so each round repeats only the editor's construction and
    // teardown.
    ThimbleGrooveProcessor processor;

    std::vector<double> firstEventMs, closeMs;
    std::vector<long> helperKiB;
    const long hostBeforeKiB = residentKiB (getpid());
    long hostOpenKiB = 0;

    for (int i = 0; i < rounds; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto editor = std::make_unique<ThimbleGrooveEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (! pumpUntil ([&] { return editor->getReadyCount() > 0; }, 30000))
        {
            std::fprintf (stderr, "the page sent no event within 30 s\n");
            return 1;
        }
        firstEventMs.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        // The predicate is never true, so this just runs the message loop for one second.
        pumpUntil ([] { return false; }, 1000); // settle before measuring memory
        helperKiB.push_back (treeResidentKiB (editor->getWebView().getHelperProcessId()));
        // Overwritten on each round, so the printed figure is the last round's.
        hostOpenKiB = residentKiB (getpid());
        const auto closeStart = juce::Time::getMillisecondCounterHiRes();
        editor.reset();
        // Only the synchronous part of destruction is timed. Work posted for later runs in the 300
        // ms pump that follows.
        closeMs.push_back (juce::Time::getMillisecondCounterHiRes() - closeStart);
        pumpUntil ([] { return false; }, 300);
    }

    std::sort (firstEventMs.begin(), firstEventMs.end());
    std::sort (closeMs.begin(), closeMs.end());
    // For an even count this takes the upper middle value: with 4 rounds, index 2 is the third
    // smallest.
    std::printf ("editor open -> first page event: median %.0f ms, min %.0f ms, max %.0f ms (%d opens)\n",
                 firstEventMs[firstEventMs.size() / 2], firstEventMs.front(), firstEventMs.back(), rounds);
    std::printf ("editor close (deleting it on the message thread): median %.1f ms, max %.1f ms\n",
                 closeMs[closeMs.size() / 2], closeMs.back());
    std::printf ("open editor memory: helper and web processes %.0f MB, host process %.0f MB (%.0f MB before the first open)\n",
                 (double) helperKiB.back() / 1024.0, (double) hostOpenKiB / 1024.0, (double) hostBeforeKiB / 1024.0);
    return 0;
}
