#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/TempFolder.h"
#include "editor/ThimbleGrooveEditor.h"

#include <atomic>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tg::test;

// Headless, like the other editor tests: the host closes the editor while one of its jobs
// waits on a file that stopped answering.

namespace
{
/** A sound file on a mount that stopped answering: its size is known, its bytes never come
    until the test lets them (by closing the pipe they wait on). */
struct StalledMount
{
    int fds[2] { -1, -1 };
    std::atomic<bool> entered { false }, readReturned { false };
    std::atomic<pid_t> readerThread { 0 };

    StalledMount() { EXPECT_EQ (::pipe2 (fds, O_CLOEXEC), 0); }
    ~StalledMount()
    {
        answerAgain();
        ::close (fds[0]);
    }
    void answerAgain()
    {
        if (fds[1] >= 0)
            ::close (fds[1]);
        fds[1] = -1;
    }

    tg::SampleReader::Opener opener()
    {
        struct Stream : juce::InputStream
        {
            Stream (int f, std::atomic<bool>& r) : fd (f), returned (r) {}
            juce::int64 getTotalLength() override { return 4; }
            bool isExhausted() override { return false; }
            juce::int64 getPosition() override { return 0; }
            bool setPosition (juce::int64) override { return false; }
            int read (void* d, int n) override
            {
                const auto got = ::read (fd, d, (size_t) n);
                returned = true; // the pipe is no longer used once this is seen
                return (int) got;
            }
            int fd;
            std::atomic<bool>& returned;
        };
        return [this] (const tg::PathBytes&) -> std::unique_ptr<juce::InputStream>
        {
            readerThread = (pid_t) ::syscall (SYS_gettid);
            entered = true;
            return std::make_unique<Stream> (fds[0], readReturned);
        };
    }

    bool readerThreadRuns() const
    {
        return juce::File ("/proc/self/task/" + juce::String (readerThread.load())).exists();
    }
};

juce::var readSampleMessage (const juce::String& path)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("type", "readSample");
    o->setProperty ("id", "s1");
    o->setProperty ("path", path);
    return juce::var (o);
}
} // namespace

TEST (EditorTeardown, ClosingTheEditorWhileASampleReadWaitsOnADeadMountIsQuickAndTheReadEndsByItself)
{
    becomeMessageThread();
    TempFolder t;
    const auto sample = t.file ("Kicks/kick.wav");
    auto processor = makeProcessor();
    StalledMount mount;

    auto editor = std::make_unique<ThimbleGrooveEditor> (*processor, mount.opener());
    editor->handleNativeMessage (readSampleMessage (sample.getFullPathName()));
    ASSERT_TRUE (pumpUntil ([&] { return mount.entered.load(); }, 10000));
    juce::Thread::sleep (20); // the read is now waiting inside the file system

    const auto closing = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - closing;
    EXPECT_LT (closeMs, 2000.0) << "the host's message thread waits a moment at most";
    EXPECT_TRUE (mount.readerThreadRuns()) << "the stuck read is left alone, never ended by force";

    // The process is still here: nothing aborted it. When the mount answers again, the read
    // finds its editor gone and its thread ends by itself.
    mount.answerAgain();
    EXPECT_TRUE (pumpUntil ([&] { return mount.readReturned && ! mount.readerThreadRuns(); }, 10000));
    pumpFor (50);
}
