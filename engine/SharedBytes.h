#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace tg
{
/** Bytes that nobody changes once they are made, shared by every copy: a copy costs a reference,
    not the bytes, so a project's source audio (up to a few hundred megabytes) is held once however
    many snapshots of it the processor, the editor and a host's save take. Copies may go to other
    threads; the last one to go frees the bytes, on whichever thread lets it go. */
class SharedBytes
{
public:
    SharedBytes() = default;

    /** Takes over the block's bytes without copying them. */
    SharedBytes (juce::MemoryBlock bytes)
        : block (bytes.isEmpty() ? nullptr : std::make_shared<const juce::MemoryBlock> (std::move (bytes)))
    {
    }

    /** A copy of `size` bytes at `data`. */
    SharedBytes (const void* data, std::size_t size)
        : SharedBytes (size > 0 ? juce::MemoryBlock (data, size) : juce::MemoryBlock())
    {
    }

    const void* getData() const noexcept { return block != nullptr ? block->getData() : nullptr; }
    std::size_t getSize() const noexcept { return block != nullptr ? block->getSize() : 0; }
    bool isEmpty() const noexcept { return getSize() == 0; }
    void reset() noexcept { block.reset(); }

    /** The bytes as a block (an empty one when there are none), valid while this holds them. */
    const juce::MemoryBlock& getBlock() const noexcept
    {
        static const juce::MemoryBlock none;
        return block != nullptr ? *block : none;
    }
    operator const juce::MemoryBlock&() const noexcept { return getBlock(); }

    juce::String toString() const { return getBlock().toString(); }

    bool operator== (const SharedBytes& other) const noexcept { return block == other.block || sameAs (other.getData(), other.getSize()); }
    bool operator!= (const SharedBytes& other) const noexcept { return ! operator== (other); }
    bool operator== (const juce::MemoryBlock& other) const noexcept { return sameAs (other.getData(), other.getSize()); }
    bool operator!= (const juce::MemoryBlock& other) const noexcept { return ! operator== (other); }

private:
    bool sameAs (const void* data, std::size_t size) const noexcept
    {
        // Not the block's own comparison: that hands memcmp a null pointer for two empty blocks.
        return size == getSize() && (size == 0 || std::memcmp (data, getData(), size) == 0);
    }

    std::shared_ptr<const juce::MemoryBlock> block;
};
} // namespace tg
