#pragma once

#include <juce_events/juce_events.h>
#include <functional>

namespace juce
{
// The framework's own step of its Linux message loop; the public loop runner is not built
// into the shared code, and tests must run the loop on their own thread.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tg::test
{
/** Makes the calling thread the message thread (once per process). */
inline void becomeMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

/** Runs the message loop until `done` answers true or the time runs out; returns `done()`. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}
} // namespace tg::test
