#pragma once

#include <juce_core/juce_core.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tg::test
{
/** A fresh folder for one test's files, deleted with everything in it (links are not followed). */
struct TempFolder
{
    juce::File root;

    explicit TempFolder (const char* prefix = "tg-test")
    {
        root = juce::File::createTempFile (prefix);
        root.createDirectory();
    }

    ~TempFolder() { root.deleteRecursively (false); }

    juce::File operator[] (const juce::String& rel) const { return root.getChildFile (rel); }

    /** A file of `size` bytes, each the low byte of its position; folders on the way are made. */
    juce::File file (const juce::String& rel, std::size_t size = 4) const
    {
        auto f = root.getChildFile (rel);
        f.getParentDirectory().createDirectory();
        juce::MemoryBlock bytes (size);
        for (std::size_t i = 0; i < size; ++i)
            static_cast<char*> (bytes.getData())[i] = (char) (i & 0xff);
        if (size == 0)
            f.create(); // writing no data would delete the file
        else
            f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    }

    juce::File folder (const juce::String& rel) const
    {
        auto f = root.getChildFile (rel);
        f.createDirectory();
        return f;
    }

    /** A symbolic link at `rel` that points at `target` as written (relative targets allowed). */
    juce::File link (const juce::String& rel, const juce::String& target) const
    {
        auto f = root.getChildFile (rel);
        f.getParentDirectory().createDirectory();
        [[maybe_unused]] const int r = ::symlink (target.toRawUTF8(), f.getFullPathName().toRawUTF8());
        return f;
    }

    juce::File fifo (const juce::String& rel) const
    {
        auto f = root.getChildFile (rel);
        f.getParentDirectory().createDirectory();
        [[maybe_unused]] const int r = ::mkfifo (f.getFullPathName().toRawUTF8(), 0644);
        return f;
    }
};
} // namespace tg::test
