#pragma once

// Reading the card list: open read-only, read the whole file in large blocks, close.
// Every failure raises EInOutError with the system's errno.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Readies a block that is about to be filled: its pages are mapped by one call instead of
// one page fault each, and the whole huge pages inside a block of megabytes are backed by
// huge pages where the system has them. Only a hint: it changes nothing in the block;
// small blocks, and systems without these calls, are left as they are.
void PrepareBlock(void *data, std::size_t size);

// A block of bytes owned without initialising it first; grows like a vector.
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

class TTextFile {
public:
    // Opens path for reading without blocking. A directory fails as access denied, any
    // other kind of file that is not regular (FIFO, device, socket) with EINVAL, so a
    // card list can never hang start-up or be read forever.
    explicit TTextFile(const std::string &path);
    TTextFile(const TTextFile &) = delete;
    TTextFile &operator=(const TTextFile &) = delete;
    ~TTextFile();

    // Reads from the current position to the end of the file or to its first 0x1A byte,
    // whichever comes first; the 0x1A and what follows it are not part of the result.
    TByteBuffer ReadToEndMark();
    void Close();

private:
    int FHandle = -1;
    std::size_t FSizeHint = 0;
};
