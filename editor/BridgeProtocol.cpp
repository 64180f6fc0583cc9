#include "editor/BridgeProtocol.h"

#include <cmath>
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
    auto* value = object->getProperties().getVarPointer (juce::Identifier (field));
    if (value == nullptr || value->isVoid() || value->isUndefined() || value->isObject()
        || value->isArray() || value->isBinaryData() || value->isMethod())
        return nullptr;
    return value;
}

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
    const double d = v->isInt64() ? (double) (juce::int64) *v : (double) *v;
    if (std::isnan (d))
        return fallback;
    // Converting a double outside the int range is undefined, so saturate first.
    if (d >= (double) std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (d <= (double) std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return (int) std::trunc (d);
}

bool readBool (const juce::var& message, const char* field, bool fallback)
{
    if (auto* v = usableField (message, field))
        return (bool) *v;
    return fallback;
}

//==============================================================================
UiStateMessage parseUiState (const juce::var& m) { return { readText (m, "json") }; }

SourceAudioMessage parseSourceAudio (const juce::var& m)
{
    SourceAudioMessage s;
    s.demo = readBool (m, "demo", false);
    if (! s.demo)
        s.wavBase64 = readText (m, "wavBase64");
    s.bpm = readNumber (m, "bpm", 0.0);
    s.name = readText (m, "name");
    return s;
}

SourceAudioBeginMessage parseSourceAudioBegin (const juce::var& m)
{
    return { readText (m, "id"), readText (m, "name"), readNumber (m, "bpm", 0.0) };
}

SourceAudioChunkMessage parseSourceAudioChunk (const juce::var& m) { return { readText (m, "id"), readText (m, "data") }; }
SourceAudioEndMessage parseSourceAudioEnd (const juce::var& m) { return { readText (m, "id") }; }

DownloadFreeMessage parseDownloadFree (const juce::var& m)
{
    return { readText (m, "filename", "remap.mid"), readText (m, "base64") };
}

OpenExternalMessage parseOpenExternal (const juce::var& m) { return { readText (m, "url") }; }
PreviewBufferMessage parsePreviewBuffer (const juce::var& m) { return { readText (m, "base64"), readNumber (m, "loopEndSec", 0.0) }; }
PreviewShotMessage parsePreviewShot (const juce::var& m) { return { readText (m, "base64"), readNumber (m, "fromSec", 0.0) }; }

KitSampleMessage parseKitSample (const juce::var& m)
{
    KitSampleMessage k;
    k.base64 = readText (m, "base64");
    k.group = readInteger (m, "group", 0);
    k.note = readInteger (m, "note", -1);
    return k;
}

KitMidiMessage parseKitMidi (const juce::var& m) { return { readBool (m, "on", true), readNumber (m, "velCurve", 1.0) }; }
PreviewPlayMessage parsePreviewPlay (const juce::var& m) { return { readNumber (m, "offsetSec", 0.0) }; }
PreviewArmMessage parsePreviewArm (const juce::var& m) { return { readNumber (m, "offsetSec", 0.0) }; }

StretchAudioMessage parseStretchAudio (const juce::var& m)
{
    return { readText (m, "reqId"), readText (m, "base64"), readNumber (m, "ratio", 0.0) };
}

PickSamplesMessage parsePickSamples (const juce::var& m)
{
    const auto mode = readText (m, "mode", "files");
    return { (mode == "audio" || mode == "folder") ? mode : juce::String ("files") };
}

ReadSampleMessage parseReadSample (const juce::var& m) { return { readText (m, "id"), readText (m, "path") }; }
ExportStateMessage parseExportState (const juce::var& m) { return { readText (m, "filename"), readText (m, "base64") }; }
SaveExportMessage parseSaveExport (const juce::var& m) { return { readOptionalText (m, "filename"), readOptionalText (m, "base64") }; }

//==============================================================================
juce::var makeMidiDevices (const juce::StringArray& names, bool fromHost)
{
    juce::Array<juce::var> list;
    if (! fromHost)
        for (const auto& n : names)
            list.add (n);
    if (fromHost)
        return objectWith ({ { "names", list }, { "host", true } });
    return objectWith ({ { "names", list } });
}

juce::var makeMidiIn (int note, int velocity, bool played)
{
    return objectWith ({ { "note", note }, { "velocity", velocity }, { "played", played } });
}

juce::var makeSaved (bool ok, const juce::String& filename, const juce::String& path)
{
    return objectWith ({ { "ok", ok }, { "filename", filename }, { "path", path } });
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
