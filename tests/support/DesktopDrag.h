#pragma once

#include "support/MessageLoop.h"

#include <juce_graphics/juce_graphics.h>

namespace tg::test
{
/** Runs a short X command to its end and answers its output. */
inline juce::String runX (const juce::StringArray& args)
{
    juce::ChildProcess p;
    if (! p.start (args, juce::ChildProcess::wantStdOut))
        return {};
    const auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (5000);
    return out;
}

/** A drag source on the desktop offering files and folders as a file manager would (the
    program `source`, see tests/display/DragSource.c), and xdotool's hand on the mouse. */
struct DesktopDrag
{
    DesktopDrag (juce::String sourceProgram, juce::StringArray dragged) : program (std::move (sourceProgram)), paths (std::move (dragged)) {}
    ~DesktopDrag() { end (false); }

    /** Starts the source and waits until its window is on screen. */
    bool begin (int limitMs)
    {
        juce::StringArray args { program, paths[0], "1400", "100" };
        for (int i = 1; i < paths.size(); ++i)
            args.add (paths[i]);
        if (! source.start (args, 0))
            return false;
        return pumpUntil ([&] {
            pumpFor (100);
            return runX ({ "xdotool", "search", "--onlyvisible", "--classname", "^DragSource$" }).trim().isNotEmpty();
        }, limitMs);
    }

    /** Press on the source, move over the editor in steps (a drag starts only past a
        threshold), release over `to`. Unhurried, so that a busy source keeps up. */
    void run (juce::Point<int> to, int limitMs)
    {
        mouse.start ("xdotool mousemove 1500 200 sleep 0.5 mousedown 1 sleep 0.5 mousemove 1480 210 sleep 0.5 "
                     "mousemove 1100 300 sleep 0.5 mousemove " + juce::String (to.x + 100) + " " + juce::String (to.y - 20)
                     + " sleep 0.5 mousemove " + juce::String (to.x) + " " + juce::String (to.y) + " sleep 1 mouseup 1", 0);
        pumpUntil ([&] { return ! mouse.isRunning(); }, limitMs);
    }

    /** A drag that did not drop is cancelled before its source goes, so the editor never
        answers a window that no longer exists. */
    void end (bool dropped)
    {
        const bool stopped = mouse.isRunning();
        mouse.kill();
        if (stopped)
            runX ({ "xdotool", "mouseup", "1" });
        if (source.isRunning())
        {
            if (! dropped)
                runX ({ "xdotool", "key", "Escape" });
            pumpFor (300); // the editor hears that the drag left
            source.kill();
        }
    }

    juce::String program;
    juce::StringArray paths;
    juce::ChildProcess source, mouse;
};
} // namespace tg::test
