#include "editor/StretchService.h"

#include "editor/StretchJob.h"
#include "editor/WavCodec.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace tg
{
namespace
{
// Room in the answer event for the WAV header, the event's script and the JSON around it.
constexpr double answerAllowanceBytes = 8192.0;
// A request id written into the event may grow by JSON escaping twice over.
constexpr double idGrowth = 12.0;

double base64Length (double bytes) { return 4.0 * std::ceil (bytes / 3.0); }

double answerBytes (double frames, int channels, const juce::String& reqId)
{
    return base64Length (frames * channels * (double) sizeof (float)) + answerAllowanceBytes
           + idGrowth * (double) reqId.getNumBytesAsUTF8();
}

StretchService::Post defaultPost()
{
    return [] (std::function<void()> call) { juce::MessageManager::callAsync (std::move (call)); };
}

/** False when a stretch of this shape is outside the limits. */
bool acceptable (const StretchLimits& limits, const juce::String& reqId, int channels, double rate, int frames, double ratio)
{
    if (! std::isfinite (rate) || rate < limits.minSampleRate || rate > limits.maxSampleRate || frames < 1)
        return false;
    const double outputFrames = stretchOutputFrames (frames, ratio);
    return outputFrames <= limits.maxOutputFrames
        && answerBytes (outputFrames, std::clamp (channels, 1, 2), reqId) <= (double) limits.maxAnswerBytes;
}
} // namespace

StretchService::StretchService (Deliver d, StretchLimits l, int workerCount, Post p)
    : deliver (std::move (d)), limits (l), sender { p ? std::move (p) : defaultPost(), deliver, alive },
      workers (std::clamp (workerCount, 1, 8))
{
}

StretchService::~StretchService()
{
    *alive = false;
}

int StretchService::startedWorkers() const
{
    return workers.runningThreads()->load();
}

bool StretchService::refuse (const juce::String& reqId)
{
    if (deliver)
        deliver (StretchAnswer::refusal (reqId));
    return false;
}

bool StretchService::request (const juce::String& reqId, const juce::String& base64, double ratio)
{
    if (reqId.isEmpty() || ! std::isfinite (ratio) || ratio < limits.minRatio || ratio > limits.maxRatio)
        return refuse (reqId);
    if ((double) base64.getNumBytesAsUTF8() > base64Length ((double) limits.maxPayloadBytes))
        return refuse (reqId);

    Job job;
    job.reqId = reqId;
    job.ratio = ratio;
    try
    {
        // The headers answer at once whether the request can be served; decoding the samples,
        // about a second per 14 MB of text, is the worker's.
        WavShape shape;
        const auto probe = probeWavBase64 (base64, shape);
        if (probe == WavProbe::unreadable)
            return refuse (reqId);
        if (probe == WavProbe::needsMore)
        {
            // Headers beyond the first kilobytes: rare enough to decode here, as a whole.
            auto input = std::make_shared<juce::AudioBuffer<float>>();
            if (! decodeWavBase64 (base64, *input, shape.sampleRate))
                return refuse (reqId);
            shape.channels = input->getNumChannels();
            shape.frames = input->getNumSamples();
            job.input = std::move (input);
            job.sampleRate = shape.sampleRate;
        }
        else
        {
            job.base64 = base64;
        }
        if (! acceptable (limits, reqId, shape.channels, shape.sampleRate, shape.frames, ratio))
            return refuse (reqId);
    }
    catch (...)
    {
        // No memory for the decoded audio: the request cannot be served.
        return refuse (reqId);
    }

    // Workers start with the first requests, so an editor that never stretches has none.
    if (! workers.add ([job = std::move (job), l = limits, send = sender] (const WorkerThreads::OwnerGone& serviceGone)
                       { run (job, l, serviceGone, send); }))
        return refuse (reqId);
    return true;
}

void StretchService::run (const Job& job, const StretchLimits& limits, const WorkerThreads::OwnerGone& serviceGone, const Sender& send)
{
    StretchAnswer answer { job.reqId, {}, false };
    try
    {
        auto input = job.input;
        double rate = 0.0;
        if (input == nullptr)
        {
            auto decoded = std::make_shared<juce::AudioBuffer<float>>();
            if (! decodeWavBase64 (job.base64, *decoded, rate))
            {
                send (StretchAnswer::refusal (job.reqId));
                return;
            }
            input = std::move (decoded);
        }
        else
        {
            rate = job.sampleRate;
        }
        if (serviceGone)
            return;
        if (! acceptable (limits, job.reqId, input->getNumChannels(), rate, input->getNumSamples(), job.ratio))
        {
            send (StretchAnswer::refusal (job.reqId));
            return;
        }
        const int outputFrames = (int) stretchOutputFrames (input->getNumSamples(), job.ratio);
        auto result = stretchToLength (*input, rate, outputFrames, &serviceGone);
        if (! result.has_value())
            return; // cancelled: the service is going and nobody waits for the answer
        answer.base64 = encodeWavBase64 (*result, rate);
        if ((double) answer.base64.getNumBytesAsUTF8() + answerAllowanceBytes
                + idGrowth * (double) job.reqId.getNumBytesAsUTF8()
            > (double) limits.maxAnswerBytes)
            answer = StretchAnswer::refusal (job.reqId);
    }
    catch (...)
    {
        // The stretch library throws on settings it cannot use and on exhausted memory; the
        // page is told at once instead of waiting out its own time limit.
        answer = StretchAnswer::refusal (job.reqId);
    }
    if (! serviceGone)
        send (std::move (answer));
}

void StretchService::Sender::operator() (StretchAnswer answer) const
{
    try
    {
        post ([flag = alive, d = deliver, a = std::move (answer)]
              {
                  if (*flag && d)
                      d (a);
              });
    }
    catch (...)
    {
        // Without memory for the hand-over the answer is lost; the page's time limit covers it.
    }
}
} // namespace tg
