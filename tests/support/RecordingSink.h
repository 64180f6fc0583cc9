#pragma once

#include "editor/BridgeProtocol.h"
#include <vector>

namespace tg::test
{
/** Keeps every event the native side sends to the page, in order. */
struct RecordingSink : BridgeEventSink
{
    struct Event
    {
        juce::String id;
        juce::var payload;
    };
    std::vector<Event> events;

    void emit (const juce::Identifier& eventId, const juce::var& payload) override
    {
        events.push_back ({ eventId.toString(), payload });
    }

    juce::StringArray ids() const
    {
        juce::StringArray result;
        for (const auto& e : events)
            result.add (e.id);
        return result;
    }

    const Event* last (const juce::String& id) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }
};

/** The names of an event object's properties, in the order they were set. */
inline juce::StringArray propertyNames (const juce::var& object)
{
    juce::StringArray names;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());
    return names;
}
} // namespace tg::test
