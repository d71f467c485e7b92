#include "studylist/textfile.h"

#include "studylist/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TTextFile::TTextFile(const std::string &path)
{
    FHandle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (FHandle < 0)
        throw EInOutError(errno);
    struct stat info {};
    int failure = 0;
    if (::fstat(FHandle, &info) != 0)
        failure = errno;
    else if (S_ISDIR(info.st_mode))
        failure = EISDIR;
    else if (!S_ISREG(info.st_mode))
        failure = EINVAL;
    if (failure != 0) {
        ::close(FHandle);
        FHandle = -1;
        throw EInOutError(failure);
    }
    FSizeHint = static_cast<std::size_t>(info.st_size);
}

TTextFile::~TTextFile()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

TByteBuffer TTextFile::ReadToEndMark()
{
    constexpr std::size_t Block = 1 << 20;
    TByteBuffer buffer;
    // One byte more than the size the file had at open, so that a file which did not
    // grow is read whole by one read and ended by a second that returns 0.
    for (;;) {
        // Up to the expected end in one read; past it (a growing file), a block at a time.
        std::size_t want = buffer.Size() <= FSizeHint ? FSizeHint + 1 - buffer.Size() : Block;
        want = std::min<std::size_t>(want, std::size_t(1) << 30);
        char *at = buffer.Reserve(want);
        PrepareBlock(at, want);
        const ssize_t got = ::read(FHandle, at, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError(errno);
        }
        if (got == 0)
            break;
        if (const void *mark = std::memchr(at, 0x1A, static_cast<std::size_t>(got))) {
            buffer.Grow(static_cast<std::size_t>(static_cast<const char *>(mark) - at));
            break;
        }
        buffer.Grow(static_cast<std::size_t>(got));
    }
    return buffer;
}

void TTextFile::Close()
{
    if (FHandle < 0)
        return;
    const int handle = FHandle;
    FHandle = -1;
    if (::close(handle) != 0 && errno != EINTR)
        throw EInOutError(errno);
}
