#pragma once

// Reading the card list: open read-only, read the whole file in large blocks, close.
// Every failure raises EInOutError with the system's errno.

#include "base/bytebuffer.h"

#include <cstddef>
#include <string>

namespace Vantoro::StudyList {

class TTextFile {
public:
    // Opens path for reading without blocking. A directory fails as access denied, any
    // other kind of file that is not regular (FIFO, device, socket) with EINVAL, so a
    // card list can never hang start-up or be read forever.
    explicit TTextFile(const std::string &path);
    TTextFile(const TTextFile &) = delete;
    TTextFile &operator=(const TTextFile &) = delete;
    ~TTextFile();

    // Reads from the start to the size the file had when it was opened, or to its first
    // 0x1A byte, whichever comes first; the 0x1A and what follows it are not part of the
    // result.
    Base::TByteBuffer ReadToEndMark();
    void Close();

private:
    int FHandle = -1;
    std::size_t FSize = 0;
};

// A seam for the tests: the function that stands in for ::read (nullptr restores it), so
// that a test can change the file between two reads.
using TTextFileReadFn = long (*)(int fd, void *buffer, unsigned long count);
void SetTextFileReadHook(TTextFileReadFn fn);

} // namespace Vantoro::StudyList
