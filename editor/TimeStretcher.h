#pragma once

#include <memory>

namespace tg
{
/** A streaming time-stretcher (tempo change without pitch change) with a configure / seek /
    process / flush contract, over Debian's libsoundtouch.

    The stream is aligned at its start: output frame j carries the input heard at j × rate.
    (The library skips some input when a stream begins, more at slow tempos; a lead-in of
    silence takes that skip and its measured rendering is dropped from the output.)
    Until the end of the input is known the stretcher holds some input back; `inputLatency`
    is an upper bound on that hold-back for every rate from 0.25 to 4, so that after a seek
    of at least that many frames every `process` call can be answered in full.

    Every call fills exactly the number of output frames it is asked for: what the library
    has not delivered by then is silence. The library may throw (bad settings, no memory);
    those exceptions pass through to the caller, which must catch them. Not thread-safe:
    one stretcher per job. */
class TimeStretcher
{
public:
    TimeStretcher();
    ~TimeStretcher();

    /** Channels 1 or 2. `blockSamples` sizes the stretcher's working buffers and
        `intervalSamples` is the step in which input is handed to the library. Resets. */
    void configure (int channels, int blockSamples, int intervalSamples, double sampleRate);

    /** Input frames held back before output can follow (see the class note). */
    int inputLatency() const noexcept;
    /** Output frames the stretcher delays on its own side: none, the stream starts aligned. */
    int outputLatency() const noexcept { return 0; }

    /** Starts a new stream at `playbackRate` (input frames per output frame) and primes it
        with `inputSamples` frames that produce no output of their own yet. */
    void seek (const float* const* input, int inputSamples, double playbackRate);

    /** Consumes `inputSamples` frames and writes exactly `outputSamples` frames. */
    void process (const float* const* input, int inputSamples, float* const* output, int outputSamples);

    /** Ends the stream: writes exactly `outputSamples` frames of what is still held back. */
    void flush (float* const* output, int outputSamples, double playbackRate);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace tg
