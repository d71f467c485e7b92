#include "studylist/textfile.h"

#include "base/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Vantoro::StudyList {

namespace {

TTextFileReadFn ReadFn = nullptr;

ssize_t ReadSome(int fd, void *buffer, std::size_t count)
{
    return ReadFn != nullptr ? ReadFn(fd, buffer, count) : ::read(fd, buffer, count);
}

} // namespace

void SetTextFileReadHook(TTextFileReadFn fn)
{
    ReadFn = fn;
}

TTextFile::TTextFile(const std::string &path)
{
    FHandle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (FHandle < 0) {
        int failure = errno;
        // A Unix socket cannot be opened at all (ENXIO); it is a file that is not
        // regular, like a FIFO or a device.
        struct stat info {};
        if (failure == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            failure = EINVAL;
        throw Base::EInOutError(failure);
    }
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
        throw Base::EInOutError(failure);
    }
    FSize = static_cast<std::size_t>(info.st_size);
}

TTextFile::~TTextFile()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

Base::TByteBuffer TTextFile::ReadToEndMark()
{
    // The file is read up to the size it had when it was opened: what is appended
    // meanwhile is left for the next start, so a list that keeps growing is not read
    // forever. The buffer is sized once, so it is never copied.
    Base::TByteBuffer buffer;
    if (FSize == 0)
        return buffer;
    char *const data = buffer.Reserve(FSize);
    Base::PrepareBlock(data, FSize);
    while (buffer.Size() < FSize) {
        // Linux reads at most about 2 GiB at once.
        const std::size_t want = std::min<std::size_t>(FSize - buffer.Size(), std::size_t(1) << 30);
        char *const at = data + buffer.Size();
        const ssize_t got = ReadSome(FHandle, at, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Base::EInOutError(errno);
        }
        if (got == 0)
            break; // the file shrank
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
        throw Base::EInOutError(errno);
}

} // namespace Vantoro::StudyList
