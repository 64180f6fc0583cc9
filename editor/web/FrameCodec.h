#pragma once

// Wire format between the editor and its web helper process. Plain C++ so that the
// helper (which links no JUCE) compiles the same file.

#include "editor/SharedLimits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tg::webhost
{
enum class FrameType : std::uint8_t
{
    // editor -> helper
    init = 1,              // fields: initialisation-data JSON ("" = no native integration)
    navigate = 2,          // fields: address
    evaluate = 3,          // fields: script
    resourceAnswer = 4,    // id: request; fields: status, MIME type, body
    navigationAnswer = 5,  // id: request; fields: "1" allow / "0" refuse
    unload = 6,            // no fields: show a blank page without asking
    quit = 7,
    fileChooserAnswer = 8, // id: request; fields: the chosen paths (none: cancelled)

    // helper -> editor
    plugReady = 64,        // fields: X window id of the plug, decimal
    resourceRequest = 65,  // id: request; fields: address
    navigationRequest = 66,// id: request; fields: address
    scriptMessage = 67,    // fields: message text posted by the page
    pageLoaded = 68,       // fields: address
    contentCrashed = 69,   // the page's web process died and is being reloaded
    fileChooserRequest = 70// id: request; fields: "folder" or "files", "1" several / "0" one, the input's accept text
};

struct Frame
{
    FrameType type = FrameType::quit;
    std::uint32_t id = 0;
    std::vector<std::string> fields; // binary-safe

    const std::string& field (std::size_t index) const;
};

/** True when every byte is visible ASCII (0x21 to 0x7e). A web engine hands over addresses
    percent-encoded, so a real address never holds anything else. */
bool isPlainAddress (const std::string& bytes);

/** The largest frame either side accepts: room for the event that answers a sample read of the
    largest audio file, in base64 (its largest frame), with a mebibyte for the event around it. */
constexpr std::size_t maxFrameBytes = (std::size_t) (largestAudioFileBytes + 2) / 3 * 4 + (1u << 20);

/** Length prefix (4 bytes, little endian) + type + id + fields, each field length-prefixed.
    Returns an empty string when the frame would exceed `limit`. */
std::string encodeFrame (const Frame& frame, std::size_t limit = maxFrameBytes);

/** Reassembles frames from a byte stream that arrives in arbitrary pieces. Once a frame
    announces a length above the limit or its fields do not add up, the reader stays
    failed: the stream can no longer be trusted and the connection must be dropped.
    The address of a resource request, navigation request or loaded page that is not a plain
    address arrives empty, so that everything after the reader refuses it. */
class FrameReader
{
public:
    explicit FrameReader (std::size_t limitBytes = maxFrameBytes) : limit (limitBytes) {}

    void append (const char* data, std::size_t size);
    std::optional<Frame> next();

    bool failed() const noexcept { return broken; }
    std::size_t bufferedBytes() const noexcept { return buffer.size() - readPos; }

private:
    std::size_t limit;
    std::string buffer;
    std::size_t readPos = 0;
    bool broken = false;
};
} // namespace tg::webhost
