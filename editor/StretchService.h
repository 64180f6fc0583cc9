#pragma once

#include "editor/WorkerThreads.h"
#include "editor/web/FrameCodec.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace tg
{
/** What a stretch request may ask for. */
struct StretchLimits
{
    /** Tempo factors beyond these are not musical and would only make huge or empty outputs. */
    double minRatio = 0.25, maxRatio = 4.0;
    double minSampleRate = 8000.0, maxSampleRate = 384000.0;
    /** The WAV payload is held to the same cap as a source file (decoded bytes). */
    std::size_t maxPayloadBytes = (std::size_t) largestAudioFileBytes;
    /** Per channel; 2^25 frames is about 12 minutes at 44.1 kHz. */
    double maxOutputFrames = 33554432.0;
    /** The answer event must fit one frame to the web view's helper, or it would be lost. */
    std::size_t maxAnswerBytes = webhost::maxFrameBytes;
};

/** The answer to one request: the stretched audio as a base64 32-bit float WAV (empty when
    it could not be encoded), or a refusal, which the bridge reports as its "bad request". */
struct StretchAnswer
{
    juce::String reqId, base64;
    bool refused = false;

    static StretchAnswer refusal (const juce::String& id) { return { id, {}, true }; }
};

/** The offline time-stretch job of the page's audition: checks a request on the message thread
    from the WAV's headers alone, decodes and stretches it on a small pool of owned worker
    threads and hands the answer, tagged with the request id, back to the message thread.

    Refused requests (empty id, ratio outside the limits or not finite, payload too large, not
    a readable WAV, sample rate outside the limits, output or answer too large) are answered
    at once, before `request` returns; a payload whose headers promise a WAV that its samples
    then do not hold whole is refused by the worker, answered as late as a result would be.
    Destroying the service cancels queued and running jobs without waiting for them (a job
    in the middle of decoding ends by itself soon after); answers still on their way to the
    message thread are then dropped.
    Create, call and destroy on the message thread. */
class StretchService
{
public:
    using Deliver = std::function<void (const StretchAnswer&)>;
    /** Hands a call to the message thread, from any thread; the default is the framework's
        asynchronous call. */
    using Post = std::function<void (std::function<void()>)>;

    explicit StretchService (Deliver deliver, StretchLimits limits = {}, int workers = 2, Post post = {});
    ~StretchService();

    /** True when the job was queued; false when it was refused (and already answered). */
    bool request (const juce::String& reqId, const juce::String& base64, double ratio);

    /** Worker threads running (they start with the first accepted request). */
    int startedWorkers() const;

private:
    struct Job
    {
        juce::String reqId;
        juce::String base64;  // shared with the message, not copied; decoded by the worker
        std::shared_ptr<const juce::AudioBuffer<float>> input;  // already decoded, for odd files
        double sampleRate = 0.0;                                // of `input`
        double ratio = 1.0;
    };

    /** Hands an answer to the message thread, where it is delivered while the service exists. */
    struct Sender
    {
        Post post;
        Deliver deliver;
        std::shared_ptr<bool> alive;
        void operator() (StretchAnswer answer) const;
    };

    bool refuse (const juce::String& reqId);
    static void run (const Job& job, const StretchLimits& limits, const WorkerThreads::OwnerGone& serviceGone, const Sender& send);

    Deliver deliver;
    StretchLimits limits;
    // Set on the message thread when the service goes; posted answers check it there.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    Sender sender;
    WorkerThreads workers;

    JUCE_DECLARE_NON_COPYABLE (StretchService)
};
} // namespace tg
