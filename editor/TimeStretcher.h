#pragma once

#include <memory>

namespace tg
{
/** A streaming time-stretcher (tempo change without pitch change) with a configure / seek /
    process contract, over Debian's libsoundtouch.

    A stream starts with `seek`, which is handed the `leadInLength` frames heard before the
    first one wanted (for a loop, its end): the library skips some input when a stream begins,
    more at slow tempos, and the lead-in takes that skip; its measured rendering is dropped from
    the output. The stream is then aligned: output frame j carries the input heard at j × rate.
    Output comes as the library delivers it, frame after frame with nothing left out or added,
    so a caller that wants a length keeps feeding input until it has it; `inputLatency` is an
    upper bound on the input the library holds back for every rate from 0.25 to 4.

    The library may throw (bad settings, no memory); those exceptions pass through to the
    caller, which must catch them. Not thread-safe: one stretcher per job. */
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
    /** Frames `seek` takes: a quarter of a second at the configured rate. */
    int leadInLength() const noexcept;

    /** Starts a new stream at `playbackRate` (input frames per output frame), primed with the
        `leadInLength` frames of `leadIn`, which are heard before the stream's first frame and
        give no output of their own. */
    void seek (const float* const* leadIn, double playbackRate);

    /** Consumes `inputSamples` frames and writes what the library has ready, up to
        `outputCapacity` frames; returns how many it wrote. What does not fit stays for the
        next call. */
    int process (const float* const* input, int inputSamples, float* const* output, int outputCapacity);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace tg
