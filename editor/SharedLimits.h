#pragma once

#include <cstdint>

// The build reads these from the page's web/src/sharedLimits.json, so that the page and the
// native side can never disagree on them.
#ifndef TG_LARGEST_AUDIO_FILE_BYTES
 #error "TG_LARGEST_AUDIO_FILE_BYTES comes from the build"
#endif

namespace tg
{
/** The largest audio file the page takes and the native side reads for it (250 MiB): a sample
    read, a dropped file, an uploaded source, a stretch request's WAV. */
inline constexpr std::int64_t largestAudioFileBytes = TG_LARGEST_AUDIO_FILE_BYTES;
} // namespace tg
