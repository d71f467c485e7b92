#include "base/bytebuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace Vantoro::Base {

namespace {

// Blocks smaller than this are left to the allocator as they are.
constexpr std::size_t SmallBlock = std::size_t(64) << 10;

} // namespace

void AdviseHugePages(void *data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
    if (data == nullptr || size < SmallBlock)
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const auto last = first + size;
    // Only the whole huge pages inside the block: the hint must not reach memory around it.
    const std::uintptr_t hugeBegin = (first + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t hugeEnd = last & ~(Huge - 1);
    if (hugeEnd > hugeBegin)
        ::madvise(reinterpret_cast<void *>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void PrepareBlock(void *data, std::size_t size)
{
    AdviseHugePages(data, size);
#if defined(__linux__)
    // A page fault costs more than copying the page it brings in, several times more in a
    // virtual machine; one call that maps every page of the block costs less.
    if (data == nullptr || size < SmallBlock)
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const auto last = first + size;
#if defined(MADV_POPULATE_WRITE)
    constexpr int PopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int PopulateWrite = 23; // its value since Linux 5.14
#endif
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = first & ~(page - 1);
    // Kernels before 5.14 do not know this and refuse it; the pages then fault one by one.
    ::madvise(reinterpret_cast<void *>(begin), last - begin, PopulateWrite);
#else
    (void)data;
    (void)size;
#endif
}

TByteBuffer::TByteBuffer(TByteBuffer &&other) noexcept
    : FData(other.FData), FSize(other.FSize), FCapacity(other.FCapacity)
{
    other.FData = nullptr;
    other.FSize = other.FCapacity = 0;
}

TByteBuffer &TByteBuffer::operator=(TByteBuffer &&other) noexcept
{
    if (this != &other) {
        std::free(FData);
        FData = other.FData;
        FSize = other.FSize;
        FCapacity = other.FCapacity;
        other.FData = nullptr;
        other.FSize = other.FCapacity = 0;
    }
    return *this;
}

TByteBuffer::~TByteBuffer()
{
    std::free(FData);
}

void TByteBuffer::Clear()
{
    std::free(FData);
    FData = nullptr;
    FSize = FCapacity = 0;
}

char *TByteBuffer::Reserve(std::size_t extra)
{
    if (FCapacity - FSize < extra) {
        if (extra > SIZE_MAX - FSize)
            throw std::bad_alloc();
        // Exactly what is asked the first time (the file's size), doubling after that.
        const std::size_t capacity =
            std::max(FSize + extra, FCapacity > SIZE_MAX / 2 ? SIZE_MAX : FCapacity * 2);
        auto *data = static_cast<char *>(std::realloc(FData, capacity));
        if (data == nullptr)
            throw std::bad_alloc();
        FData = data;
        FCapacity = capacity;
    }
    return FData + FSize;
}

} // namespace Vantoro::Base
