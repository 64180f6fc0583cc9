#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tg
{
/** One property value of the framework's binary tree stream, seen where it lies: text and binary
    values point into the bytes that were read, which must outlive the value. */
struct TreeStreamValue
{
    /** `none` is what the framework's reader makes of an empty value or of a kind it skips. */
    enum class Kind { none, integer, largeInteger, boolean, real, text, binary, array };

    Kind kind = Kind::none;
    std::int64_t integer = 0;              // integer, largeInteger; boolean as 0 or 1
    double real = 0.0;
    std::string_view bytes;                // text: its UTF-8 up to the first zero byte; binary: all of it
    std::vector<TreeStreamValue> items;    // array

    /** The value as the framework's reader makes it (a binary value's bytes are copied). */
    juce::var toVar() const;
};

/** One tree of the stream. Names and types stay bytes of the blob: none becomes a framework
    identifier, which the framework keeps in its pool for the life of the process. */
struct TreeStreamNode
{
    std::string_view type;
    /** In the stream's order, a repeated name as often as it comes. */
    std::vector<std::pair<std::string_view, TreeStreamValue>> properties;
    std::vector<TreeStreamNode> children;

    /** The value of the named property: the last one the stream gives, as the framework's reader
        keeps it; nullptr when there is none. */
    const TreeStreamValue* find (std::string_view name) const noexcept;
    bool has (std::string_view name) const noexcept { return find (name) != nullptr; }
    /** The first child of this type, as the framework's getChildWithName finds it; nullptr when none. */
    const TreeStreamNode* firstChildOfType (std::string_view childType) const noexcept;
};

/** Reads one tree of the framework's binary tree stream (what `juce::ValueTree::writeToStream`
    writes), giving what `juce::ValueTree::readFromStream` would give. Bytes after the tree are
    ignored, as that reader ignores them. nullopt for anything it would have to guess at or that
    would cost more than its bytes: a length or count that runs past the end, a compressed number
    the framework cannot have written, a type or name that is empty, a name, type or text that is
    not well-formed UTF-8, a number, flag or array whose size is not its own, trees more than 32
    deep, or more than 16,384 trees, properties and array items together (the writer's largest
    state, a kit of 128 pads and 128 files, has about 1,000). Any thread. */
std::optional<TreeStreamNode> readTreeStream (const void* data, std::size_t size);
} // namespace tg
