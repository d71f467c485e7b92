#pragma once

// Files read whole and files replaced whole, for every part of the program that reads or
// writes a file by name: the settings layer and the importer. Each policy that differs
// between them (a link to nowhere, a file that is there, a write into the file itself) is
// a parameter. POSIX and the standard library only.

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace Vantoro::Base {

// An open file descriptor, closed when it goes. Closing keeps errno, so a failure can be
// reported after the files of the failed step are closed.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd &&other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFd &operator=(TFd &&other) noexcept
    {
        if (this != &other) {
            Reset();
            FFd = std::exchange(other.FFd, -1);
        }
        return *this;
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;

    int Get() const { return FFd; }
    explicit operator bool() const { return FFd >= 0; }
    int Release() { return std::exchange(FFd, -1); }
    void Reset() noexcept;

private:
    int FFd = -1;
};

// A path as its folder and its last name; the folder of a bare name is ".".
std::pair<std::string, std::string> SplitPath(std::string_view path);

// Opens a folder relative to base (an absolute path ignores base) as a place to name files
// in (O_PATH), which needs no right to list it. A path of PATH_MAX bytes or more is opened
// a piece at a time, because the system refuses it whole.
TFd OpenFolder(int base, std::string_view path);

// Writes all of bytes, going on after short and interrupted writes; false with errno set
// on a failure, ENOSPC for a write that makes no progress.
bool WriteAll(int fd, std::string_view bytes);

// The process's file mode creation mask, without changing it: setting the mask to learn
// it would change it for a moment for every thread of the process.
mode_t CurrentUmask();

// fsync on the folder, so that a new name in it survives a power cut.
void SyncFolder(int folder);

// ---- Reading -------------------------------------------------------------------------

enum class TReadStatus {
    Ok,
    Missing,    // no file of that name (ReadRegularFileAt only)
    NotRegular, // a folder, FIFO, device or socket where a regular file was wanted
    TooLong,    // more bytes than the limit; the bytes are empty
    Failed,     // errno says why
};

// Reading fd from where it stands to its end. A regular file is read up to the size that
// info (its fstat at open) gives, so a file another program still appends to is read as
// it was and never chased. Anything else (standard input, a pipe, a device) is read to
// its end, but no further than limit bytes: /dev/zero has no end. On any status but Ok the
// bytes are empty. TBytes is a std::basic_string of char; its allocator may throw
// std::bad_alloc, which is passed on.
template <class TBytes>
TReadStatus ReadOpenFile(int fd, const struct stat &info, std::size_t limit, TBytes &bytes);

// Reads the regular file name in folder whole. Anything else is refused before it is
// opened, and O_NONBLOCK keeps a FIFO swapped in after the stat from blocking the open.
// statFlags are those of fstatat (AT_SYMLINK_NOFOLLOW: a link is no regular file). info
// is the file's fstat. spare bytes of room are reserved beyond the file's size.
template <class TBytes>
TReadStatus ReadRegularFileAt(int folder, const char *name, int statFlags, std::size_t spare,
                              TBytes &bytes, struct stat &info);

// ---- Replacing -----------------------------------------------------------------------

// What becomes of a link whose target is not there.
enum class TDanglingLink {
    WriteThrough, // the target is made, and the link stays a link
    Refuse,       // the write fails with TFileStatus::DanglingLink
};

enum class TFileStatus {
    Ok,
    Failed,       // errno says why (ELOOP: links that loop, or more than MaxLinkHops)
    DanglingLink, // a link to nowhere, refused by the rules
    ForeignLink,  // a link another user made in a folder that all may write to, never followed
    NotRegular,   // the name holds a folder, FIFO, device or socket
    Exists,       // a file is there and the rules do not replace one
};

// Links followed one after another before a write gives up with ELOOP, as the system's own
// path lookup does.
inline constexpr int MaxLinkHops = 40;

// Where a write to a path goes: the folder that holds the file, links followed, and the
// file's name there. The folder's descriptor stays open for the write.
struct TFileTarget {
    TFd Folder;
    std::string Name;
};

// Follows the links of path by hand, from the folder of each link, so that neither a link
// to a file not yet made nor a folder deeper than PATH_MAX stops a write, as realpath()
// would. A link in a folder that is both sticky and writable by everyone is followed only
// when the link belongs to the user writing or to the folder's owner, the rule the
// kernel's protected_symlinks applies where it is on: otherwise anyone could point such a
// link at a file of the user's and have the write replace it.
TFileStatus ResolveTarget(const std::string &path, TDanglingLink dangling, TFileTarget &target);

struct TReplaceRules {
    // Without it a file that is there is never replaced, not even one that another program
    // made after the check: the new file takes the name only where none is.
    bool ReplaceExisting = true;
    // Write the new bytes into the file itself where no new file can be made beside it (a
    // folder the user may not write) or a new file could not keep the file's owner and
    // group. Such a write is fsync'ed but not whole: a crash in the middle of it leaves a
    // mix of old and new bytes.
    bool InPlace = false;
};

// Replaces the file name in folder with the concatenation of pieces, as a whole: a new file
// beside it (unnamed where the file system allows, O_TMPFILE, so a killed process leaves
// nothing behind), written, fsync'ed, given its name by link, or by link and rename, and the
// folder fsync'ed. A file replaced keeps its mode, and its owner and group where the user
// may give them; a new file gets 0666 less the umask. A file the user may not write is
// not replaced, though the folder would allow it. On a failure the file is as it was, and
// any named new file this call made is removed.
TFileStatus ReplaceFile(int folder, const std::string &name,
                        std::span<const std::string_view> pieces, const TReplaceRules &rules);

// Blocks SIGINT, SIGTERM and SIGHUP while the calling thread holds a named new file that a
// handler of those signals could not yet remove, and restores the mask when it goes.
class TEndSignalsBlocked {
public:
    TEndSignalsBlocked() noexcept;
    ~TEndSignalsBlocked();
    TEndSignalsBlocked(const TEndSignalsBlocked &) = delete;
    TEndSignalsBlocked &operator=(const TEndSignalsBlocked &) = delete;

private:
    sigset_t FOld;
};

// Removes the named new file that a replacement of this process holds at this moment, if
// any. Async-signal-safe, for a handler of a signal that ends the program.
void RemovePendingNewFile() noexcept;

// ---- Points where a test looks in ----------------------------------------------------

// Points of a read and of a replacement where a test can make it fail, as a full memory, a
// failing disk or a killed process would. The hook returns false to fail there.
enum class TFileStep {
    Allocate,     // before memory for a file's bytes is taken: fails as std::bad_alloc
    Read,         // before a file's bytes are read: fails as a read error (EIO)
    UnnamedFile,  // before the new contents get an unnamed file (O_TMPFILE): false acts as a
                  // file system without them, and a named new file is made instead
    BeforeWrite,  // the new file is open and empty
    AfterWrite,   // the new contents are written, not yet synced
    BeforeLink,   // the new file is whole and synced; still unnamed when it can be
    BeforeRename, // a named new file (made named, not linked) is about to replace the file
    Replaced,     // the new bytes are in place; the folder is not yet synced
    InPlace,      // before the new bytes are written into the file itself
};

// folder is the open folder of the file; tempName the new file's name in it while it has
// one, else nullptr.
using TFileStepFn = bool (*)(TFileStep step, int folder, const char *tempName);
void SetFileStepHook(TFileStepFn fn);

// The calls of a replacement that change names on the disk, reported just after each is
// made, so a test can see their order and count them. It cannot fail or stop a call.
enum class TFileCall {
    LinkTemp,     // the unnamed new file got a temporary name
    LinkNew,      // the unnamed new file got the file's name, where no file was
    Rename,       // the new file was renamed over the file (or to its name)
    Unlink,       // a named new file was removed after a failure
    WriteInPlace, // the new bytes were written into the file itself
    SyncFolder,   // the folder was fsync'ed
};
using TFileCallFn = void (*)(TFileCall call);
void SetFileCallHook(TFileCallFn fn);

// Stands in for ::write in WriteAll (nullptr restores it), so a test can make the disk full
// or the writes short.
using TFileWriteFn = long (*)(int fd, const void *buf, unsigned long count);
void SetFileWriteHook(TFileWriteFn fn);

// ---- Template bodies -----------------------------------------------------------------

namespace fileio_detail {
// One read(2) that retries when interrupted: bytes read, 0 at the end, -1 on a failure.
long ReadSome(int fd, char *into, std::size_t count);
// The step hook, or true without one; errno is EIO when it fails the step.
bool Step(TFileStep step, int folder, const char *tempName = nullptr);
// Opens name in folder for reading without blocking, not following a link with
// AT_SYMLINK_NOFOLLOW; -1 on a failure.
int OpenForReading(int folder, const char *name, int statFlags);
} // namespace fileio_detail

template <class TBytes>
TReadStatus ReadOpenFile(int fd, const struct stat &info, std::size_t limit, TBytes &bytes)
{
    bytes.clear();
    const bool regular = S_ISREG(info.st_mode);
    const std::size_t most = regular ? static_cast<std::size_t>(info.st_size) : limit;
    std::size_t have = 0;
    if (regular)
        bytes.resize(most);
    for (;;) {
        if (have == bytes.size()) {
            if (regular || have == most)
                break;
            // Doubling, so a long stream costs amortised linear time.
            bytes.resize(std::min(most, std::max<std::size_t>(have * 2, 65536)));
        }
        const long n = fileio_detail::ReadSome(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            bytes.clear();
            return TReadStatus::Failed;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    if (!regular && have == most) {
        // Exactly the limit is allowed; one byte more is not.
        char probe;
        const long n = fileio_detail::ReadSome(fd, &probe, 1);
        if (n != 0) {
            bytes.clear();
            return n > 0 ? TReadStatus::TooLong : TReadStatus::Failed;
        }
    }
    return TReadStatus::Ok;
}

template <class TBytes>
TReadStatus ReadRegularFileAt(int folder, const char *name, int statFlags, std::size_t spare,
                              TBytes &bytes, struct stat &info)
{
    bytes.clear();
    if (::fstatat(folder, name, &info, statFlags) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TReadStatus::Missing : TReadStatus::Failed;
    if (!S_ISREG(info.st_mode))
        return TReadStatus::NotRegular;
    const TFd fd(fileio_detail::OpenForReading(folder, name, statFlags));
    if (!fd || ::fstat(fd.Get(), &info) != 0)
        return TReadStatus::Failed;
    if (!S_ISREG(info.st_mode))
        return TReadStatus::NotRegular;
    if (!fileio_detail::Step(TFileStep::Allocate, folder))
        throw std::bad_alloc();
    bytes.reserve(static_cast<std::size_t>(info.st_size) + spare);
    if (!fileio_detail::Step(TFileStep::Read, folder))
        return TReadStatus::Failed;
    return ReadOpenFile(fd.Get(), info, 0, bytes);
}

} // namespace Vantoro::Base
