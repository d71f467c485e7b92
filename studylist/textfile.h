#pragma once

// Reading the card list: open read-only, read the whole file through the file module,
// close. Every failure raises EInOutError with the system's errno.

#include "base/bytebuffer.h"
#include "base/fd.h"

#include <sys/stat.h>

#include <string>

namespace Vantoro::StudyList {

class TTextFile {
public:
    // Opens path for reading without blocking, following a link. A directory fails as
    // access denied, any other kind of file that is not regular (FIFO, device, socket)
    // with EINVAL, so a card list can never hang start-up or be read forever.
    explicit TTextFile(const std::string &path);

    // Reads from the start to the size the file had when it was opened, or to its first
    // 0x1A byte, whichever comes first; the 0x1A and what follows it are not part of the
    // result.
    Base::TByteBuffer ReadToEndMark();
    void Close();

private:
    Base::TFd FFile;
    struct stat FInfo {};
};

} // namespace Vantoro::StudyList
