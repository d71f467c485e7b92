#pragma once

// A block of bytes owned without initialising it first, as the card list is read into it.

#include <cstddef>
#include <string_view>

namespace Vantoro::Base {

// Readies a block that is about to be filled: its pages are mapped by one call instead of
// one page fault each, and the whole huge pages inside a block of megabytes are backed by
// huge pages where the system has them. Only a hint: it changes nothing in the block;
// small blocks, and systems without these calls, are left as they are.
void PrepareBlock(void *data, std::size_t size);

// Only the first half of that: the whole huge pages inside the block are backed by huge
// pages as they are touched, and pages never touched take no memory.
void AdviseHugePages(void *data, std::size_t size);

class TByteBuffer {
public:
    TByteBuffer() = default;
    TByteBuffer(TByteBuffer &&other) noexcept;
    TByteBuffer &operator=(TByteBuffer &&other) noexcept;
    TByteBuffer(const TByteBuffer &) = delete;
    TByteBuffer &operator=(const TByteBuffer &) = delete;
    ~TByteBuffer();

    const char *Data() const { return FData; }
    std::size_t Size() const { return FSize; }
    std::string_view View() const { return {FData, FSize}; }
    void Clear();

    // Room for at least extra more bytes after Size(); returns where they go.
    char *Reserve(std::size_t extra);
    void Grow(std::size_t added) { FSize += added; }
    void Truncate(std::size_t size) { FSize = size; }

private:
    char *FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

} // namespace Vantoro::Base
