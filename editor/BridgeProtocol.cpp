/*
 * Turns the page's messages (dynamic objects with a text `type`) into the protocol's typed
 * structs, and builds the event objects sent back to the page. Every field goes through one filter
 * that treats missing values, objects, arrays, binary data and methods as absent, so each reader
 * falls back to its default instead. parseMessage checks that the value is an object and reads its
 * type. It then walks the variant's alternatives in order until a name matches, and fills that
 * struct with its readFields overload. A compile-time check keeps the variant's order equal to the
 * list of message names.
 */
#include "editor/BridgeProtocol.h"

#include <cmath>
#include <iterator>
#include <utility>
#include <limits>

namespace tg::bridge
{
namespace
{
/** The field's value, or nullptr when it is missing or of a kind no field can use. */
const juce::var* usableField (const juce::var& message, const char* field)
{
    auto* object = message.getDynamicObject();
    if (object == nullptr)
        return nullptr;
    // The pointer points into the message's own property set, so it is valid only while `message`
    // keeps that property unchanged.
    auto* value = object->getProperties().getVarPointer (juce::Identifier (field));
    if (value == nullptr || value->isVoid() || value->isUndefined() || value->isObject()
        || value->isArray() || value->isBinaryData() || value->isMethod())
        return nullptr;
    return value;
}

// Properties are set in the list's order, and the returned var holds the new object by reference
// count.
juce::var objectWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object);
}
} // namespace

juce::String messageType (const juce::var& message)
{
    if (auto* object = message.getDynamicObject())
    {
        // This is read directly rather than through usableField because only a string counts: a
        // numeric type such as 3 gives an empty type, which no message name matches.
        const auto& type = object->getProperty ("type");
        if (type.isString())
            return type.toString();
    }
    return {};
}

juce::String readText (const juce::var& message, const char* field, const juce::String& fallback)
{
    if (auto* v = usableField (message, field))
        return v->toString();
    return fallback;
}

std::optional<juce::String> readOptionalText (const juce::var& message, const char* field)
{
    if (auto* v = usableField (message, field))
        return v->toString();
    return std::nullopt;
}

double readNumber (const juce::var& message, const char* field, double fallback)
{
    if (auto* v = usableField (message, field))
    {
        // Text and other kinds follow the framework's double conversion; a NaN or an infinity from
        // it takes the fallback.
        const double d = (double) *v;
        if (std::isfinite (d))
            return d;
    }
    return fallback;
}

int readInteger (const juce::var& message, const char* field, int fallback)
{
    auto* v = usableField (message, field);
    if (v == nullptr)
        return fallback;
    if (v->isInt())
        return (int) *v;
    // A 64-bit value goes through double so that the saturation below covers it too; 5,000,000,000
    // becomes the int maximum instead of wrapping.
    const double d = v->isInt64() ? (double) (juce::int64) *v : (double) *v;
    if (std::isnan (d))
        return fallback;
    // Converting a double outside the int range is undefined, so saturate first.
    if (d >= (double) std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (d <= (double) std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    // Truncation goes toward zero, so -2.7 gives -2 and 2.7 gives 2.
    return (int) std::trunc (d);
}

bool readBool (const juce::var& message, const char* field, bool fallback)
{
    if (auto* v = usableField (message, field))
        return (bool) *v;
    return fallback;
}

//==============================================================================
void readFields (const juce::var& m, UiStateMessage& f) { f.json = readText (m, "json"); }

void readFields (const juce::var& m, SourceAudioMessage& f)
{
    f.demo = readBool (m, "demo", false);
    // With demo set, wavBase64 stays empty even when the page sent one.
    if (! f.demo)
        f.wavBase64 = readText (m, "wavBase64");
    f.bpm = readNumber (m, "bpm", 0.0);
    f.name = readText (m, "name");
}

void readFields (const juce::var& m, SourceAudioBeginMessage& f)
{
    f.id = readText (m, "id");
    f.name = readText (m, "name");
    f.bpm = readNumber (m, "bpm", 0.0);
}

void readFields (const juce::var& m, SourceAudioChunkMessage& f)
{
    f.id = readText (m, "id");
    f.data = readText (m, "data");
}

void readFields (const juce::var& m, SourceAudioEndMessage& f) { f.id = readText (m, "id"); }

void readFields (const juce::var& m, DownloadFreeMessage& f)
{
    f.filename = readText (m, "filename", "remap.mid");
    f.base64 = readText (m, "base64");
}

void readFields (const juce::var& m, OpenExternalMessage& f) { f.url = readText (m, "url"); }

void readFields (const juce::var& m, PreviewBufferMessage& f)
{
    f.base64 = readText (m, "base64");
    f.loopEndSec = readNumber (m, "loopEndSec", 0.0);
}

void readFields (const juce::var& m, PreviewShotMessage& f)
{
    f.base64 = readText (m, "base64");
    f.fromSec = readNumber (m, "fromSec", 0.0);
    f.note = readInteger (m, "note", -1);
    f.gain = readNumber (m, "gain", 1.0);
}

void readFields (const juce::var& m, KitSampleMessage& f)
{
    f.base64 = readText (m, "base64");
    f.group = readInteger (m, "group", 0);
    f.note = readInteger (m, "note", -1);
}

void readFields (const juce::var& m, KitMidiMessage& f)
{
    f.velCurve = readNumber (m, "velCurve", 1.0);
    f.on = readBool (m, "on", true);
}

void readFields (const juce::var& m, PreviewPlayMessage& f) { f.offsetSec = readNumber (m, "offsetSec", 0.0); }
void readFields (const juce::var& m, PreviewArmMessage& f) { f.offsetSec = readNumber (m, "offsetSec", 0.0); }

void readFields (const juce::var& m, StretchAudioMessage& f)
{
    f.reqId = readText (m, "reqId");
    f.ratio = readNumber (m, "ratio", 0.0);
    f.base64 = readText (m, "base64");
}

void readFields (const juce::var& m, PickSamplesMessage& f)
{
    const auto mode = readText (m, "mode", "files");
    // The comparison is case-sensitive, so "Audio" or "FOLDER" also becomes "files".
    f.mode = (mode == "audio" || mode == "folder") ? mode : juce::String ("files");
}

void readFields (const juce::var& m, ReadSampleMessage& f)
{
    f.id = readText (m, "id");
    f.path = readText (m, "path");
}

void readFields (const juce::var& m, ExportStateMessage& f)
{
    f.filename = readText (m, "filename");
    f.base64 = readText (m, "base64");
}

void readFields (const juce::var& m, SaveExportMessage& f)
{
    // An empty string that is present comes through as an empty value, not as nullopt; only a
    // missing or unusable field stays absent.
    f.filename = readOptionalText (m, "filename");
    f.base64 = readOptionalText (m, "base64");
}

namespace
{
// A hand-written comparison because it must run at compile time; "ready" and "readyX" differ at
// the final step, where one ends and the other does not.
constexpr bool sameText (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

template <std::size_t... I>
constexpr bool typesFollowTheList (std::index_sequence<I...>)
{
    // The fold compares each alternative's `type` with the name at the same index, and the count
    // test catches a name list longer than the variant, which the fold alone would not see.
    return std::size (messageTypes) == sizeof... (I)
        && (sameText (std::variant_alternative_t<I, Message>::type, messageTypes[I]) && ...);
}

// A reordered, missing or misspelt name stops the build here.
static_assert (typesFollowTheList (std::make_index_sequence<std::variant_size_v<Message>>()),
               "Message must hold one struct per name of messageTypes, in the same order");

template <std::size_t I = 0>
std::optional<Message> parseAs (const juce::String& type, const juce::var& message)
{
    // The alternatives are tried in variant order, and past the last one no name matched, so
    // nothing is returned.
    if constexpr (I == std::variant_size_v<Message>)
        return std::nullopt;
    else
    {
        using Fields = std::variant_alternative_t<I, Message>;
        // juce::String equality is case-sensitive, so "Ready" matches no alternative.
        if (type != Fields::type)
            return parseAs<I + 1> (type, message);
        Fields fields;
        // Structs without fields (ready, kitClear, previewStop, startCapture, stopCapture) have no
        // readFields overload, so the call is compiled only for the others.
        if constexpr (! std::is_empty_v<Fields>)
            readFields (message, fields);
        // The alternative is chosen by its index, which the static_assert ties to the same
        // position in messageTypes.
        return Message { std::in_place_index<I>, std::move (fields) };
    }
}
} // namespace

std::optional<Message> parseMessage (const juce::var& message)
{
    if (! message.isObject())
        return std::nullopt;
    return parseAs (messageType (message), message);
}

//==============================================================================
juce::var makeMidiDevices (const juce::StringArray& names, bool fromHost)
{
    juce::Array<juce::var> list;
    // When fromHost is true, `names` is not read at all and the list is sent empty.
    if (! fromHost)
        for (const auto& n : names)
            list.add (n);
    if (fromHost)
        return objectWith ({ { "names", list }, { "host", true } });
    return objectWith ({ { "names", list } });
}

juce::var makeMidiIn (int note, int velocity, bool played, double loopPosSec)
{
    auto in = objectWith ({ { "note", note }, { "velocity", velocity }, { "played", played } });
    // A NaN already fails the first test, since every comparison with NaN is false; isfinite
    // removes positive infinity.
    if (loopPosSec >= 0.0 && std::isfinite (loopPosSec))
        in.getDynamicObject()->setProperty ("loopPosSec", loopPosSec);
    return in;
}

juce::var makeSaved (bool ok, const juce::String& filename, const juce::String& path, const juce::String& reason)
{
    auto saved = objectWith ({ { "ok", ok }, { "filename", filename }, { "path", path } });
    if (reason.isNotEmpty())
        saved.getDynamicObject()->setProperty ("reason", reason);
    return saved;
}

juce::var makeStretchAudio (const juce::String& reqId, const juce::String& base64)
{
    return objectWith ({ { "reqId", reqId }, { "base64", base64 } });
}

juce::var makeStretchError (const juce::String& reqId, const juce::String& error)
{
    return objectWith ({ { "reqId", reqId }, { "error", error } });
}

juce::var makeRestore (const juce::String& uiState, const juce::String& name, double bpm, bool demo)
{
    return objectWith ({ { "uiState", uiState }, { "name", name }, { "bpm", bpm }, { "demo", demo } });
}

juce::var makeNoRestore() { return objectWith ({}); }

juce::var makeSourceRefused (const juce::String& name, const juce::String& reason)
{
    return objectWith ({ { "name", name }, { "reason", reason } });
}

juce::var makeFileDrag (bool over)
{
    return objectWith ({ { "over", over } });
}

juce::var makeSampleFile (const juce::String& path, const juce::String& name, const juce::String& rel)
{
    return objectWith ({ { "path", path }, { "name", name }, { "rel", rel } });
}

juce::var makeSampleFolder (const juce::String& path, const juce::String& name, const juce::Array<juce::var>& files)
{
    return objectWith ({ { "path", path }, { "name", name }, { "files", files } });
}

juce::var makeSamplesPicked (const juce::Array<juce::var>& folders) { return objectWith ({ { "folders", folders } }); }

juce::var makeSampleData (const juce::String& id, const juce::String& base64)
{
    return objectWith ({ { "id", id }, { "base64", base64 } });
}

juce::var makeSampleError (const juce::String& id, const juce::String& error)
{
    return objectWith ({ { "id", id }, { "error", error } });
}
} // namespace tg::bridge
