#include <gtest/gtest.h>
#include "support/FrameworkTree.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace tg;
using namespace tg::test;

namespace
{
juce::MemoryBlock written (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock bytesOf (std::size_t size, unsigned seed)
{
    juce::MemoryBlock b (size);
    juce::Random random ((juce::int64) seed);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = (char) random.nextInt (256);
    return b;
}

/** A tree with every kind of value the framework writes, and lengths on both sides of each width
    of its compressed numbers. */
juce::ValueTree everyKind()
{
    juce::ValueTree tree ("ThimbleGroove");
    tree.setProperty ("int", 7, nullptr);
    tree.setProperty ("negative", -2147483647 - 1, nullptr);
    tree.setProperty ("large", (juce::int64) -9000000000000000123LL, nullptr);
    tree.setProperty ("true", true, nullptr);
    tree.setProperty ("false", false, nullptr);
    tree.setProperty ("real", 92.25, nullptr);
    tree.setProperty ("nan", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.setProperty ("infinite", -std::numeric_limits<double>::infinity(), nullptr);
    tree.setProperty ("minusZero", -0.0, nullptr);
    tree.setProperty ("emptyText", juce::String(), nullptr);
    tree.setProperty ("emptyBytes", juce::var (juce::MemoryBlock()), nullptr);
    tree.setProperty ("void", juce::var(), nullptr);
    tree.setProperty ("undefined", juce::var::undefined(), nullptr);
    tree.setProperty ("array", juce::Array<juce::var> { 1, "two", 3.5, juce::Array<juce::var> { true, juce::var() }, juce::var (bytesOf (3, 1)) }, nullptr);
    tree.setProperty ("emptyArray", juce::Array<juce::var>(), nullptr);
    for (const std::size_t size : { (std::size_t) 253, (std::size_t) 254, (std::size_t) 255, (std::size_t) 65534, (std::size_t) 65535, (std::size_t) 70000 })
        tree.setProperty (juce::String ("bytes") + juce::String ((int) size), juce::var (bytesOf (size, (unsigned) size)), nullptr);
    tree.setProperty ("text", juce::String (std::string (300, 'x')), nullptr);
    return tree;
}

juce::ValueTree withChildren()
{
    juce::ValueTree tree ("ThimbleGroove");
    tree.setProperty ("version", 2, nullptr);
    juce::ValueTree kit ("Kit");
    kit.setProperty ("midiOn", true, nullptr);
    for (int i = 0; i < 300; ++i)
    {
        juce::ValueTree pad ("Pad");
        pad.setProperty ("note", i % 128, nullptr);
        kit.appendChild (pad, nullptr);
    }
    juce::ValueTree deep ("Deep");
    juce::ValueTree at = deep;
    for (int level = 0; level < 31; ++level)
    {
        juce::ValueTree inner ("Level");
        inner.setProperty ("level", level, nullptr);
        at.appendChild (inner, nullptr);
        at = inner;
    }
    tree.appendChild (kit, nullptr);
    tree.appendChild (deep, nullptr);
    tree.appendChild (juce::ValueTree ("Empty"), nullptr);
    return tree;
}

juce::ValueTree unicodeNames()
{
    const auto text = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };
    juce::ValueTree tree (text (u8"Th\u00efmble \u2013 Gr\u00f6\u00f6ve"));
    tree.setProperty (text (u8"gr\u00f6\u00dfe"), text (u8"\u00fc\u00e9\u4e2d\U0001f941 drum"), nullptr);
    tree.setProperty (text (u8"\u540d\u524d"), 3, nullptr);
    juce::ValueTree child (text (u8"\u00dcnbekannt"));
    child.setProperty (text (u8"\U0001f3b5"), text (u8"\u00bd take"), nullptr);
    tree.appendChild (child, nullptr);
    return tree;
}

/** A blob written byte by byte: a type, then what follows it. */
juce::MemoryBlock crafted (std::initializer_list<int> bytes)
{
    juce::MemoryBlock b;
    for (const int v : bytes)
    {
        const auto c = (char) v;
        b.append (&c, 1);
    }
    return b;
}

void putCompressedInt (juce::MemoryOutputStream& out, int value) { out.writeCompressedInt (value); }

/** A tree with `count` items: the root, and `count - 1` empty children. */
juce::MemoryBlock treeOfItems (int count)
{
    juce::MemoryOutputStream out;
    out.writeString ("T");
    putCompressedInt (out, 0);
    putCompressedInt (out, count - 1);
    for (int i = 0; i < count - 1; ++i)
    {
        out.writeString ("c");
        putCompressedInt (out, 0);
        putCompressedInt (out, 0);
    }
    return out.getMemoryBlock();
}

/** Trees nested `depth` levels below the root. */
juce::MemoryBlock nested (int depth)
{
    juce::MemoryOutputStream out;
    for (int level = 0; level <= depth; ++level)
    {
        out.writeString ("n");
        putCompressedInt (out, 0);
        putCompressedInt (out, level < depth ? 1 : 0);
    }
    return out.getMemoryBlock();
}

/** A name the framework has never been asked for in this process (so not in its identifier pool). */
juce::String unusedName (const char* what)
{
    return juce::String ("tg-never-interned-") + what + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
}

/** Whether the framework's identifier pool holds this text: a text it holds already comes back as
    the pool's own copy, a new one as the very text it was given. */
bool isInIdentifierPool (const juce::String& text)
{
    const juce::String probe (text.toStdString()); // characters of its own, shared with no other text
    const juce::Identifier pooled (probe);
    return pooled.getCharPointer().getAddress() != probe.getCharPointer().getAddress();
}
} // namespace

TEST (TreeStreamReader, ReadsEveryTreeTheFrameworkWritesAsTheFrameworkReadsIt)
{
    juce::ValueTree repeated ("ThimbleGroove");
    const auto repeatedBlob = [&]
    {
        // A name given twice: the framework keeps the second value in the first one's place.
        juce::MemoryOutputStream out;
        out.writeString ("ThimbleGroove");
        out.writeCompressedInt (3);
        for (const auto& [name, value] : { std::pair<const char*, int> { "a", 1 }, { "b", 2 }, { "a", 3 } })
        {
            out.writeString (name);
            juce::var (value).writeToStream (out);
        }
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    }();

    juce::MemoryBlock withTrailingBytes = written (everyKind());
    withTrailingBytes.append ("trailing", 8);
    // A text holding a zero byte: the framework's text ends there.
    const auto textWithZero = crafted ({ 'T', 0, 1, 1, 't', 0, 1, 6, 5, 'a', 'b', 0, 'c', 0, 0 });

    struct Case { const char* name; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "no properties and no children", written (juce::ValueTree ("ThimbleGroove")) },
        { "every kind of value", written (everyKind()) },
        { "children, 300 of them in one, and trees 32 deep", written (withChildren()) },
        { "names, types and texts beyond ASCII", written (unicodeNames()) },
        { "a source of 3 MiB", written (juce::ValueTree ("ThimbleGroove").setProperty ("srcWav", juce::var (bytesOf (3u << 20, 9)), nullptr)) },
        { "a repeated name", repeatedBlob },
        { "bytes after the tree", withTrailingBytes },
        { "a text with a zero byte inside", textWithZero },
    };
    for (const auto& c : cases)
    {
        const auto expected = juce::ValueTree::readFromData (c.blob.getData(), c.blob.getSize());
        ASSERT_TRUE (expected.isValid()) << c.name;
        const auto read = readTreeStream (c.blob.getData(), c.blob.getSize());
        ASSERT_TRUE (read.has_value()) << c.name;
        EXPECT_EQ (treeDifference (asFrameworkTree (*read), expected), "") << c.name;
        // A name looked up gives the value the framework's tree holds for it.
        EXPECT_EQ (lookupDifference (*read, expected), "") << c.name;
    }
}

TEST (TreeStreamReader, RefusesWhatTheFrameworkCannotHaveWrittenOrWouldCostMoreThanItsBytes)
{
    const auto good = written (everyKind());
    for (std::size_t n = 0; n < good.getSize(); n += (n < 200 ? 1 : 997))
        EXPECT_FALSE (readTreeStream (good.getData(), n).has_value()) << "cut off after " << n << " bytes";

    struct Case { const char* name; juce::MemoryBlock blob; };
    const Case cases[] = {
        // Counts and lengths are compressed numbers: a byte giving how many bytes follow, then those.
        { "an empty type", crafted ({ 0, 0, 0 }) },
        { "an empty name", crafted ({ 'T', 0, 1, 1, 0, 0, 0 }) },
        { "a type without its terminator", crafted ({ 'T', 'h', 'i' }) },
        { "a compressed number of five bytes", crafted ({ 'T', 0, 5, 1, 0, 0, 0, 0, 0 }) },
        { "a negative property count", crafted ({ 'T', 0, 0x81, 1, 0 }) },
        { "a negative child count", crafted ({ 'T', 0, 0, 0x81, 1 }) },
        { "more properties than bytes", crafted ({ 'T', 0, 1, 9, 0 }) },
        { "two billion children", crafted ({ 'T', 0, 0, 4, 0, 0x94, 0x35, 0x77 }) },
        { "a value longer than the blob", crafted ({ 'T', 0, 1, 1, 'w', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2 }) },
        { "a value of negative length", crafted ({ 'T', 0, 1, 1, 'w', 0, 0x81, 2, 8, 1, 0 }) },
        { "an int of three bytes", crafted ({ 'T', 0, 1, 1, 'x', 0, 1, 4, 1, 7, 0, 0, 0 }) },
        { "a double of four bytes", crafted ({ 'T', 0, 1, 1, 'x', 0, 1, 5, 4, 0, 0, 0, 0, 0 }) },
        { "a large int of four bytes", crafted ({ 'T', 0, 1, 1, 'x', 0, 1, 5, 6, 0, 0, 0, 0, 0 }) },
        { "a flag with a payload", crafted ({ 'T', 0, 1, 1, 'x', 0, 1, 2, 2, 1, 0 }) },
        { "an undefined value with a payload", crafted ({ 'T', 0, 1, 1, 'x', 0, 1, 2, 9, 1, 0 }) },
        { "an array whose item runs past it", crafted ({ 'T', 0, 1, 1, 'x', 0, 1, 3, 7, 1, 1, 1, 5, 1, 7, 0, 0, 0, 0 }) },
        { "an array with a byte left after its items", crafted ({ 'T', 0, 1, 1, 'x', 0, 1, 5, 7, 1, 1, 0, 0, 0 }) },
        { "a type holding 0xff", crafted ({ 'T', 0xff, 0, 0, 0 }) },
        { "a name holding an overlong form", crafted ({ 'T', 0, 1, 1, 0xc1, 0x81, 0, 0, 0 }) },
        { "a text cut off in a sequence", crafted ({ 'T', 0, 1, 1, 't', 0, 1, 4, 5, 'a', 0xe2, 0, 0 }) },
        { "a text holding a surrogate", crafted ({ 'T', 0, 1, 1, 't', 0, 1, 5, 5, 0xed, 0xa0, 0x80, 0, 0 }) },
        { "trees 33 deep", nested (33) },
        { "16,385 trees", treeOfItems (16385) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (readTreeStream (c.blob.getData(), c.blob.getSize()).has_value()) << c.name;

    // The bounds themselves are allowed.
    for (const auto& [name, blob] : { std::pair<const char*, juce::MemoryBlock> { "trees 32 deep", nested (32) },
                                      { "16,384 trees", treeOfItems (16384) } })
        EXPECT_TRUE (readTreeStream (blob.getData(), blob.getSize()).has_value()) << name;
    EXPECT_FALSE (readTreeStream (nullptr, 10).has_value());
}

TEST (TreeStreamReader, NamesAndTypesItReadsNeverBecomeIdentifiers)
{
    // Each where a state may hold an unknown name: a property of the root, a child's type, a
    // child's property, a grandchild's type.
    // The pool lets go of unused names now and then; once it has just done so it waits 30 s.
    juce::StringPool::getGlobalPool().garbageCollect();
    const auto rootProperty = unusedName ("root-property"), childType = unusedName ("child-type"),
               childProperty = unusedName ("child-property"), grandchildType = unusedName ("grandchild-type");
    juce::MemoryOutputStream out;
    out.writeString ("ThimbleGroove");
    out.writeCompressedInt (2);
    out.writeString ("version");
    juce::var (2).writeToStream (out);
    out.writeString (rootProperty);
    juce::var ("x").writeToStream (out);
    out.writeCompressedInt (1);
    out.writeString (childType);
    out.writeCompressedInt (1);
    out.writeString (childProperty);
    juce::var (1.5).writeToStream (out);
    out.writeCompressedInt (1);
    out.writeString (grandchildType);
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);

    const auto read = readTreeStream (out.getData(), out.getDataSize());
    ASSERT_TRUE (read.has_value());
    ASSERT_EQ (read->children.size(), 1u);
    EXPECT_EQ (read->children[0].type, childType.toStdString());
    for (const auto& name : { rootProperty, childType, childProperty, grandchildType })
        EXPECT_FALSE (isInIdentifierPool (name)) << name;

    // The probe itself tells a pooled name from one that is not.
    const auto known = unusedName ("known");
    const juce::Identifier keep (known);
    EXPECT_TRUE (isInIdentifierPool (known));
}
