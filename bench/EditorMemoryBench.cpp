// Memory of the program while a user opens a long song and leaves it for a short loop, ten
// times over: both files are dropped onto the open editor as from a file manager, and after
// each round the proportional set size of the program (this process, the web helper and its
// WebKit processes) is printed, then once more after a quiet half minute. A page that lets go
// of what it no longer shows stays level; one that keeps each song grows by it every round.
// Run through bench/editor-memory.sh, which writes the song.
#include "editor/ThimbleGrooveEditor.h"
#include "tests/support/MessageLoop.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
using tg::test::pumpFor;
using tg::test::pumpUntil;

/** Kilobytes of a process's proportional set size: shared pages count by their share. */
long long pssKb (int pid)
{
    const auto text = juce::File ("/proc/" + juce::String (pid) + "/smaps_rollup").loadFileAsString();
    return text.fromFirstOccurrenceOf ("Pss:", false, false).trim().getLargeIntValue();
}

/** The process and every process below it. */
std::vector<int> tree (int root)
{
    std::map<int, int> parentOf;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const int pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0)
            continue;
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() > 2)
            parentOf[pid] = fields[2].getIntValue();
    }
    std::vector<int> found { root };
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : parentOf)
            if (parent == found[i])
                found.push_back (pid);
    return found;
}

juce::String processName (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
}

void report (const char* label, int helper)
{
    // The helper's processes by name, largest first: the web content process holds the page.
    std::map<juce::String, long long> byName;
    long long web = 0;
    for (int pid : tree (helper))
    {
        const auto kb = pssKb (pid);
        byName[processName (pid)] += kb;
        web += kb;
    }
    const double host = (double) pssKb (getpid()) / 1024.0;
    juce::String parts;
    for (const auto& [name, kb] : byName)
        if (kb >= 10 * 1024)
            parts << name << " " << juce::String (juce::roundToInt ((double) kb / 1024.0)) << ", ";
    std::printf ("%-28s program %6.0f MB (host process %4.0f MB; helper and web processes %6.0f MB: %s)\n", label,
                 host + (double) web / 1024.0, host, (double) web / 1024.0, parts.dropLastCharacters (2).toRawUTF8());
    std::fflush (stdout);
}

/** Drops a file onto the middle of the page and waits until the project holds it as its source:
    the page has decoded it and handed it over. */
bool dropAndWait (ThimbleGrooveEditor& editor, ThimbleGrooveProcessor& processor, const juce::File& file, double timeoutMs)
{
    auto& view = editor.getWebView();
    static_cast<juce::FileDragAndDropTarget&> (view).filesDropped ({ file.getFullPathName() }, view.getWidth() / 2, view.getHeight() / 2);
    return pumpUntil ([&] { return processor.getRestoreSnapshot().srcName == file.getFileName(); }, timeoutMs);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: EditorMemoryBench SONG.wav LOOP.wav [rounds]\n");
        return 2;
    }
    const juce::File song (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File loop (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const int rounds = argc > 3 ? std::max (1, std::atoi (argv[3])) : 10;

    juce::ScopedJuceInitialiser_GUI gui;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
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
    // The starter loop is fetched, decoded and analysed after ready; let that finish.
    pumpFor (8000);
    const int helper = editor->getWebView().getHelperProcessId();
    std::printf ("a %.0f MB song (%s) and a %.1f MB loop, dropped in turn\n", (double) song.getSize() / 1048576.0,
                 song.getFileName().toRawUTF8(), (double) loop.getSize() / 1048576.0);
    report ("open, starter loop shown:", helper);

    for (int round = 1; round <= rounds; ++round)
    {
        if (! dropAndWait (*editor, processor, song, 180000))
        {
            std::fprintf (stderr, "round %d: the song never reached the project\n", round);
            return 1;
        }
        // The song map is drawn after the hand-over.
        pumpFor (6000);
        if (round == 1)
            report ("first song shown:", helper);
        if (! dropAndWait (*editor, processor, loop, 60000))
        {
            std::fprintf (stderr, "round %d: the loop never reached the project\n", round);
            return 1;
        }
        pumpFor (4000);
        const auto label = juce::String ("after song ") + juce::String (round) + " and the loop:";
        report (label.toRawUTF8(), helper);
    }
    pumpFor (30000);
    report ("then 30 s idle:", helper);
    return 0;
}
