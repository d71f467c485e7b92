#include "studylist/textfile.h"

#include "base/errors.h"
#include "base/fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Vantoro::StudyList {

namespace {

// The card list's block: sized once to the file, its pages mapped in one call and backed
// by huge pages where the system has them, so it is never copied and faults no page in.
class TListSink final : public Base::TByteSink {
public:
    explicit TListSink(Base::TByteBuffer &buffer) : FBuffer(buffer) {}

    void Reserve(std::size_t size) override
    {
        if (size > FBuffer.Size())
            FBuffer.Reserve(size - FBuffer.Size());
    }

    char *Resize(std::size_t size) override
    {
        const std::size_t had = FBuffer.Size();
        if (size <= had) {
            FBuffer.Truncate(size);
            return const_cast<char *>(FBuffer.Data());
        }
        char *const added = FBuffer.Reserve(size - had);
        Base::PrepareBlock(added, size - had);
        FBuffer.Grow(size - had);
        return added - had;
    }

private:
    Base::TByteBuffer &FBuffer;
};

} // namespace

TTextFile::TTextFile(const std::string &path)
{
    switch (Base::OpenRegularFile(AT_FDCWD, path.c_str(), 0, FFile, FInfo)) {
    case Base::TReadStatus::Ok:
        return;
    case Base::TReadStatus::NotRegular:
        throw Base::EInOutError(S_ISDIR(FInfo.st_mode) ? EISDIR : EINVAL);
    default:
        throw Base::EInOutError(errno);
    }
}

Base::TByteBuffer TTextFile::ReadToEndMark()
{
    // The file is read up to the size it had when it was opened: what is appended
    // meanwhile is left for the next start, so a list that keeps growing is not read
    // forever.
    Base::TByteBuffer buffer;
    TListSink sink(buffer);
    if (Base::ReadOpenFile(FFile.Get(), FInfo, 0, sink, 0x1A) != Base::TReadStatus::Ok)
        throw Base::EInOutError(errno);
    return buffer;
}

void TTextFile::Close()
{
    if (!FFile)
        return;
    if (::close(FFile.Release()) != 0 && errno != EINTR)
        throw Base::EInOutError(errno);
}

} // namespace Vantoro::StudyList
