#pragma once

#include "engine/SavedState.h"
#include "engine/TreeStreamReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstring>
#include <string>

// The framework's own trees, to hold the state's reader and writer to: what the reader reads, made
// into the tree the framework's reader would make and compared kind for kind and bit for bit, and
// the state as the framework's tree writer writes it.
namespace tg::test
{
/** Same kind and same value, bit for bit (doubles by their bits, so NaN and -0.0 count too). */
inline bool sameVar (const juce::var& a, const juce::var& b)
{
    if (a.isVoid() || b.isVoid())
        return a.isVoid() && b.isVoid();
    if (a.isInt() || b.isInt())
        return a.isInt() && b.isInt() && (int) a == (int) b;
    if (a.isInt64() || b.isInt64())
        return a.isInt64() && b.isInt64() && (juce::int64) a == (juce::int64) b;
    if (a.isBool() || b.isBool())
        return a.isBool() && b.isBool() && (bool) a == (bool) b;
    if (a.isDouble() || b.isDouble())
    {
        const double x = a, y = b;
        return a.isDouble() && b.isDouble() && std::memcmp (&x, &y, sizeof (x)) == 0;
    }
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && a.toString().toStdString() == b.toString().toStdString();
    if (a.isBinaryData() || b.isBinaryData())
    {
        if (! (a.isBinaryData() && b.isBinaryData()))
            return false;
        const auto &x = *a.getBinaryData(), &y = *b.getBinaryData();
        return x.getSize() == y.getSize() && (x.isEmpty() || std::memcmp (x.getData(), y.getData(), x.getSize()) == 0);
    }
    if (a.isArray() || b.isArray())
    {
        if (! (a.isArray() && b.isArray()) || a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (! sameVar (a[i], b[i]))
                return false;
        return true;
    }
    return false;
}

/** What the framework's tree holds, with its own rules (a repeated name keeps the last value,
    in the first one's place), made from what the reader read. */
inline juce::ValueTree asFrameworkTree (const TreeStreamNode& node)
{
    juce::ValueTree tree (juce::Identifier (juce::String::fromUTF8 (node.type.data(), (int) node.type.size())));
    for (const auto& [name, value] : node.properties)
        tree.setProperty (juce::String::fromUTF8 (name.data(), (int) name.size()), value.toVar(), nullptr);
    for (const auto& child : node.children)
        tree.appendChild (asFrameworkTree (child), nullptr);
    return tree;
}

/** Where two framework trees first differ, by the rules of sameVar; empty when they do not. */
inline std::string treeDifference (const juce::ValueTree& a, const juce::ValueTree& b, const std::string& at = "root")
{
    if (a.getType().toString() != b.getType().toString())
        return at + ": type " + a.getType().toString().toStdString() + " against " + b.getType().toString().toStdString();
    if (a.getNumProperties() != b.getNumProperties())
        return at + ": " + std::to_string (a.getNumProperties()) + " properties against " + std::to_string (b.getNumProperties());
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        if (name.toString() != b.getPropertyName (i).toString() || ! sameVar (a[name], b[name]))
            return at + ": property " + std::to_string (i) + " (" + name.toString().toStdString() + ") differs";
    }
    if (a.getNumChildren() != b.getNumChildren())
        return at + ": " + std::to_string (a.getNumChildren()) + " children against " + std::to_string (b.getNumChildren());
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto d = treeDifference (a.getChild (i), b.getChild (i), at + "/" + std::to_string (i)); ! d.empty())
            return d;
    return {};
}

/** Where looking a name up in what the reader read first gives another value than the framework's
    tree holds for it (a repeated name keeps its last value there); empty when nowhere. */
inline std::string lookupDifference (const TreeStreamNode& node, const juce::ValueTree& framework, const std::string& at = "root")
{
    for (int i = 0; i < framework.getNumProperties(); ++i)
    {
        const auto name = framework.getPropertyName (i);
        const auto* found = node.find (name.toString().toStdString());
        if (found == nullptr || ! sameVar (found->toVar(), framework[name]))
            return at + ": property " + name.toString().toStdString();
    }
    if ((int) node.children.size() != framework.getNumChildren())
        return at + ": children";
    for (int i = 0; i < framework.getNumChildren(); ++i)
        if (auto d = lookupDifference (node.children[(std::size_t) i], framework.getChild (i), at + "/" + std::to_string (i)); ! d.empty())
            return d;
    return {};
}

/** The state as the framework's own tree writer writes it: the format the plug-in has always saved. */
inline juce::MemoryBlock frameworkBlob (const RestoreRecord& record, const SavedKit* kit)
{
    juce::ValueTree tree ("ThimbleGroove");
    tree.setProperty ("version", 2, nullptr);
    tree.setProperty ("uiState", record.uiState, nullptr);
    tree.setProperty ("srcName", record.srcName, nullptr);
    tree.setProperty ("srcBpm", record.srcBpm, nullptr);
    tree.setProperty ("srcDemo", record.srcDemo, nullptr);
    if (! record.srcDemo && record.srcWav.getSize() > 0)
        tree.setProperty ("srcWav", juce::var (record.srcWav.getBlock()), nullptr);
    const auto pads = kit != nullptr ? padsWithinCap (*kit) : std::vector<SavedPad>();
    if (! pads.empty())
    {
        juce::ValueTree kitTree ("Kit");
        kitTree.setProperty ("midiOn", kit->midiOn, nullptr);
        kitTree.setProperty ("velCurve", (double) kit->velocityCurve, nullptr);
        std::vector<const juce::MemoryBlock*> samples;
        for (const auto& pad : pads)
        {
            juce::ValueTree p ("Pad");
            p.setProperty ("note", pad.note, nullptr);
            p.setProperty ("group", pad.chokeGroup, nullptr);
            if (pad.oneShot.isNotEmpty())
            {
                p.setProperty ("oneShot", pad.oneShot, nullptr);
                p.setProperty ("gain", (double) pad.gain, nullptr);
                p.setProperty ("channels", pad.channels, nullptr);
            }
            else
            {
                auto at = std::find (samples.begin(), samples.end(), pad.wav.get());
                if (at == samples.end())
                {
                    juce::ValueTree sample ("Sample");
                    sample.setProperty ("wav", juce::var (*pad.wav), nullptr);
                    kitTree.appendChild (sample, nullptr);
                    at = samples.insert (samples.end(), pad.wav.get());
                }
                p.setProperty ("sample", (int) (at - samples.begin()), nullptr);
            }
            kitTree.appendChild (p, nullptr);
        }
        tree.appendChild (kitTree, nullptr);
    }
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

} // namespace tg::test
