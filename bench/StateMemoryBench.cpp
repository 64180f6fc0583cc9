// What a big project's state costs on its way in and out: a host's load (setStateInformation)
// and save (getStateInformation), the page's chunked upload of the source, and an editor's
// restore snapshot with "restore.wav" served once. Each case runs in a child process of its own
// and reports the peak resident memory beyond what the process held when the case began (the
// host's copy of the state is there before a load; the block a save fills is the host's copy and
// is not counted), as a multiple of the state's size, and its wall time. A last case loads a state
// of many long names the plug-in does not use and reports what stays resident once everything is
// freed again.
//
//   StateMemoryBench [MiB]     the source's size, 250 by default

#include "editor/BridgeProtocol.h"
#include "editor/MessageDispatcher.h"
#include "editor/ResourceProvider.h"
#include "engine/SavedState.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
/** The page is not there: events go nowhere. */
struct NullSink : tg::BridgeEventSink
{
    void emit (const juce::Identifier&, const juce::var&) override {}
};

constexpr double mib = 1024.0 * 1024.0;

long statusKb (const char* key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    const std::string prefix = std::string (key) + ":";
    while (std::getline (status, line))
        if (line.rfind (prefix, 0) == 0)
            return std::atol (line.c_str() + prefix.size());
    return -1;
}

/** Starts the peak count afresh at what is resident now (the kernel's VmHWM reset). */
bool resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
    return statusKb ("VmHWM") <= statusKb ("VmRSS") + 64;
}

/** Bytes that look like a WAV file and touch every page, as a real source does. */
juce::MemoryBlock sourceBytes (std::size_t size)
{
    juce::MemoryBlock bytes (size);
    auto* d = static_cast<std::uint8_t*> (bytes.getData());
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < size; ++i)
    {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        d[i] = (std::uint8_t) x;
    }
    std::memcpy (d, "RIFF", juce::jmin<std::size_t> (4, size));
    return bytes;
}

std::unique_ptr<ThimbleGrooveProcessor> makeProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    return std::make_unique<ThimbleGrooveProcessor>();
}

struct Measure
{
    double peakBeyondMiB = 0.0;
    double seconds = 0.0;
};

/** Runs `body` once from a fresh peak; `notCounted` bytes (the host's own copy) come off the peak. */
Measure measure (const std::function<std::size_t()>& body)
{
    malloc_trim (0);
    if (! resetPeak())
        std::fprintf (stderr, "the kernel did not reset the peak: figures include earlier work\n");
    const long before = statusKb ("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const std::size_t notCounted = body();
    const auto end = std::chrono::steady_clock::now();
    const long peak = statusKb ("VmHWM");
    return { ((double) (peak - before) * 1024.0 - (double) notCounted) / mib, std::chrono::duration<double> (end - start).count() };
}

void report (const char* name, double stateMiB, const Measure& m)
{
    std::printf ("%-44s %9.1f %12.1f %8.2f %9.2f\n", name, stateMiB, m.peakBeyondMiB, m.peakBeyondMiB / stateMiB, m.seconds);
    std::fflush (stdout);
}

tg::RestoreRecord bigSource (std::size_t bytes)
{
    tg::RestoreRecord r;
    r.uiState = R"({"sensitivity":0.6,"gridDiv":16})";
    r.srcName = "long take.wav";
    r.srcBpm = 96.0;
    r.srcWav = sourceBytes (bytes);
    return r;
}

tg::RestoreRecord bigEditState (std::size_t bytes)
{
    tg::RestoreRecord r;
    std::string json (bytes, 'a');
    json.front() = '"';
    json.back() = '"';
    r.uiState = juce::String (json);
    r.srcName = "Porchlight";
    r.srcDemo = true;
    return r;
}

void load (const char* name, const tg::RestoreRecord& record)
{
    auto blob = tg::writeStateBlob (record);
    const auto p = makeProcessor();
    const double stateMiB = (double) blob.getSize() / mib;
    report (name, stateMiB, measure ([&] {
                p->setStateInformation (blob.getData(), (int) blob.getSize());
                return std::size_t { 0 };
            }));
    if (p->getRestoreSnapshot().srcName != record.srcName)
        std::fprintf (stderr, "%s: the state did not load\n", name);
}

void save (const char* name, tg::RestoreRecord record)
{
    const auto p = makeProcessor();
    p->setUiState (record.uiState);
    const auto stateBytes = tg::writeStateBlob (record).getSize();
    p->setSource (record.srcName, record.srcBpm, record.srcDemo, record.srcWav);
    record = {};
    juce::MemoryBlock hostCopy;
    report (name, (double) stateBytes / mib, measure ([&] {
                p->getStateInformation (hostCopy);
                return hostCopy.getSize();
            }));
}

juce::var message (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : fields)
        object->setProperty (key, value);
    return juce::var (object);
}

void upload (const char* name, std::size_t bytes)
{
    const auto p = makeProcessor();
    NullSink sink;
    tg::MessageDispatcher dispatcher (*p, sink, {});
    // The page's messages, as the bridge hands them over: slices of 1,048,576 base64 characters.
    // They are held before the case begins, so only the dispatcher's own memory counts.
    std::vector<juce::var> messages;
    {
        const auto wav = sourceBytes (bytes);
        messages.push_back (message ({ { "type", "sourceAudioBegin" }, { "id", "x1" }, { "name", "take.wav" }, { "bpm", 0.0 } }));
        constexpr std::size_t slice = 786432;
        for (std::size_t at = 0; at < bytes; at += slice)
            messages.push_back (message ({ { "type", "sourceAudioChunk" }, { "id", "x1" },
                                           { "data", juce::Base64::toBase64 (static_cast<const char*> (wav.getData()) + at,
                                                                             juce::jmin (slice, bytes - at)) } }));
        messages.push_back (message ({ { "type", "sourceAudioEnd" }, { "id", "x1" } }));
    }
    report (name, (double) bytes / mib, measure ([&] {
                for (const auto& m : messages)
                    dispatcher.handleNativeMessage (m);
                return std::size_t { 0 };
            }));
    if (p->getRestoreSnapshot().srcWav.getSize() != bytes)
        std::fprintf (stderr, "%s: the upload was not taken\n", name);
}

/** What one plain copy of the bytes into fresh memory costs on this machine, for scale. */
void oneCopy (const char* name, std::size_t bytes)
{
    const auto source = sourceBytes (bytes);
    std::unique_ptr<juce::MemoryBlock> copy;
    report (name, (double) bytes / mib, measure ([&] {
                copy = std::make_unique<juce::MemoryBlock> (source);
                return std::size_t { 0 };
            }));
}

void openEditorAndServe (const char* name, std::size_t bytes)
{
    const auto p = makeProcessor();
    p->setSource ("take.wav", 96.0, false, sourceBytes (bytes));
    p->setUiState ("{}");
    NullSink sink;
    std::size_t served = 0;
    report (name, (double) bytes / mib, measure ([&] {
                tg::MessageDispatcher dispatcher (*p, sink, {});
                dispatcher.handleNativeMessage (message ({ { "type", "ready" } }));
                dispatcher.handleNativeMessage (message ({ { "type", "ready" } }));
                tg::ResourceProvider provider (*p, {}, [&] { return dispatcher.getRestoreSnapshot().srcWav; });
                provider.serve ("/restore.wav", [&] (std::optional<tg::WebResource> r) { served = r ? r->data.size() : 0; });
                return std::size_t { 0 };
            }));
    if (served != bytes)
        std::fprintf (stderr, "%s: restore.wav was not served whole\n", name);
}

/** A state of `count` different names of `nameBytes` each, none of them the plug-in's, written
    byte for byte so that this process never makes identifiers of them itself. */
juce::MemoryBlock stateOfUnknownNames (int count, std::size_t nameBytes)
{
    juce::MemoryOutputStream out;
    out.writeString ("ThimbleGroove");
    out.writeCompressedInt (count);
    std::string name (nameBytes, 'n');
    for (int i = 0; i < count; ++i)
    {
        const auto digits = std::to_string (i);
        std::memcpy (name.data() + name.size() - digits.size(), digits.data(), digits.size());
        out.write (name.data(), name.size() + 1);
        out.writeCompressedInt (0);
    }
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

void namesStayAfterLoad (const char* name)
{
    auto blob = stateOfUnknownNames (16000, 4096);
    const double stateMiB = (double) blob.getSize() / mib;
    malloc_trim (0);
    const long before = statusKb ("VmRSS");
    {
        const auto p = makeProcessor();
        p->setStateInformation (blob.getData(), (int) blob.getSize());
    }
    malloc_trim (0);
    const double keptMiB = (double) (statusKb ("VmRSS") - before) * 1024.0 / mib;
    std::printf ("%-44s %9.1f %12.1f %8.2f %9s  (resident after everything is freed)\n", name, stateMiB, keptMiB, keptMiB / stateMiB, "-");
    std::fflush (stdout);
}

void inChild (const std::function<void()>& body)
{
    std::fflush (stdout);
    const pid_t pid = fork();
    if (pid == 0)
    {
        body();
        std::fflush (stdout);
        _exit (0);
    }
    int status = 0;
    waitpid (pid, &status, 0);
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        std::printf ("(the case ended with status %d)\n", status);
}
} // namespace

int main (int argc, char** argv)
{
    const std::size_t sourceMiB = argc > 1 ? (std::size_t) std::max (1, std::atoi (argv[1])) : 250;
    const std::size_t bytes = sourceMiB * (std::size_t) mib;
    const std::size_t editStateBytes = bytes * 4 / 5;

    std::printf ("State of a big project: peak resident memory beyond what was held before (MiB), as a multiple\n"
                 "of the state, and wall time; aim: at most 1.5x and 2 s for a load or a save of 250 MiB.\n");
    std::printf ("%-44s %9s %12s %8s %9s\n", "case", "state", "peak beyond", "x state", "seconds");
    const auto label = [] (const char* what, std::size_t size) { return juce::String (what) + " " + juce::String ((int) (size / (std::size_t) mib)) + " MiB"; };

    inChild ([&] { oneCopy (label ("for scale, one copy of", bytes).toRawUTF8(), bytes); });
    inChild ([&] { load (label ("load: a source of", bytes).toRawUTF8(), bigSource (bytes)); });
    inChild ([&] { save (label ("save: a source of", bytes).toRawUTF8(), bigSource (bytes)); });
    inChild ([&] { load (label ("load: an edit state of", editStateBytes).toRawUTF8(), bigEditState (editStateBytes)); });
    inChild ([&] { save (label ("save: an edit state of", editStateBytes).toRawUTF8(), bigEditState (editStateBytes)); });
    inChild ([&] { upload (label ("upload in chunks: a source of", bytes).toRawUTF8(), bytes); });
    inChild ([&] { openEditorAndServe (label ("editor snapshot and restore.wav: a source of", bytes).toRawUTF8(), bytes); });
    inChild ([&] { namesStayAfterLoad ("load: 16,000 unknown names of 4 KiB"); });
    return 0;
}
