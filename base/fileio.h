#pragma once

// Files read whole and files replaced whole, for every part of the program that reads or
// writes a file by name: the card list, the settings layer and the importer. Each policy that
// differs between them (a link to nowhere, a file that is there, a write into the file itself) is
// a parameter. POSIX and the standard library only.

#include "base/fd.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace Vantoro::Base {

// A path as its folder and its last name; the folder of a bare name is ".".
std::pair<std::string, std::string> SplitPath(std::string_view path);

// Opens a folder relative to base (an absolute path ignores base) as a place to name files
// in (O_PATH), which needs no right to list it. A path of PATH_MAX bytes or more is opened
// a piece at a time, because the system refuses it whole. The links on the way are followed
// as the system's lookup follows them: this is the open of a read. A write opens its folder
// by ResolveTarget or MakeFolders.
TFd OpenFolder(int base, std::string_view path);

// Writes all of bytes, going on after short and interrupted writes; false with errno set
// on a failure, ENOSPC for a write that makes no progress.
bool WriteAll(int fd, std::string_view bytes);

// The process's file mode creation mask, without changing it: setting the mask to learn
// it would change it for a moment for every thread of the process.
mode_t CurrentUmask();

// fsync on the folder, so that a new name in it survives a power cut.
void SyncFolder(int folder);

enum class TReadStatus {
    Ok,
    Missing,    // no file of that name (ReadRegularFileAt only)
    NotRegular, // a folder, FIFO, device or socket where a regular file was wanted
    TooLong,    // more bytes than the limit; the bytes are empty
    Failed,     // errno says why
};

// Where a read puts a file's bytes: one block that the read sizes and fills from its start.
class TByteSink {
public:
    // Room for size bytes in all, so that growing the block up to there does not move it.
    virtual void Reserve(std::size_t size) = 0;
    // Makes the block size bytes long, keeping its bytes up to there, and returns its start.
    // It may throw std::bad_alloc, which the read passes on.
    virtual char *Resize(std::size_t size) = 0;

protected:
    ~TByteSink() = default;
};

// A std::basic_string of char as the block of a read.
template <class TString> class TStringSink final : public TByteSink {
public:
    explicit TStringSink(TString &bytes) : FBytes(bytes) {}
    void Reserve(std::size_t size) override { FBytes.reserve(size); }
    char *Resize(std::size_t size) override
    {
        FBytes.resize(size);
        return FBytes.data();
    }

private:
    TString &FBytes;
};

// Reading fd from where it stands to its end. A regular file is read up to the size that
// info (its fstat at open) gives, so a file another program still appends to is read as
// it was and never chased. Anything else (standard input, a pipe, a device) is read to
// its end, but no further than limit bytes: /dev/zero has no end. With an endMark (0 to
// 255), reading also stops at the first byte of that value, which is not kept. On any
// status but Ok the bytes are empty. This is the one place the program reads a file.
TReadStatus ReadOpenFile(int fd, const struct stat &info, std::size_t limit, TByteSink &bytes,
                         int endMark = -1);

// Opens name in folder for reading, without blocking, so that a FIFO without a writer
// cannot hang the open, and checks its kind: NotRegular for anything but a regular file,
// also for a socket, which cannot be opened at all (ENXIO). statFlags are those of fstatat
// (AT_SYMLINK_NOFOLLOW: a link is not followed and fails to open). info is the file's
// fstat, or on NotRegular what the name holds. On Failed errno says why.
TReadStatus OpenRegularFile(int folder, const char *name, int statFlags, TFd &fd,
                            struct stat &info);

// Reads the regular file name in folder whole. Anything else is refused before it is
// opened, so that opening a device has no effect of its own, and then opened as
// OpenRegularFile does, which refuses a FIFO swapped in after the check. info is the file's
// fstat. spare bytes of room are reserved beyond the file's size. The steps Allocate and
// Read of the file hooks are made here.
TReadStatus ReadRegularFileAt(int folder, const char *name, int statFlags, std::size_t spare,
                              TByteSink &bytes, struct stat &info);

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

// A system call interrupted (EINTR) this many times in a row, with no byte moved in
// between, is given up with EINTR: signals that keep coming must not hold the program in
// a loop for ever.
inline constexpr int MaxInterruptions = 100;

// Where a write to a path goes: the folder that holds the file, links followed, and the
// file's name there. The folder's descriptor stays open for the write.
struct TFileTarget {
    TFd Folder;
    std::string Name;
    // On a status other than Ok, where the walk stopped, spelt as path and the targets of
    // the links before it spell it: the link not followed (ForeignLink), or the name that
    // could not be opened. Empty when the walk stopped at the file itself.
    std::string FailedAt;
};

// Opens the folder of path and follows the links of path by hand, a name at a time and from
// the folder of each link, so that neither a link to a file not yet made nor a folder deeper
// than PATH_MAX stops a write, as realpath() would. Every link on the way is followed under
// one rule, the file's own and each folder's alike: a link in a folder that is both sticky
// and writable by everyone is followed only when the link belongs to the user writing or to
// the folder's owner, the rule the kernel's protected_symlinks applies where it is on.
// Otherwise anyone could point such a link (the file, or a folder on the way to it) at a
// file or folder of the user's and have the write replace a file there.
TFileStatus ResolveTarget(const std::string &path, TDanglingLink dangling, TFileTarget &target);

// Makes the folder path and each missing folder on the way to it (0777 less the umask), as
// mkdir -p does, the links on the way followed under the rule of ResolveTarget. A link on
// the way to a folder that is not there is an error: its target is not made. On a status
// other than Ok failedAt is where it stopped, as in TFileTarget.
TFileStatus MakeFolders(const std::string &path, std::string &failedAt);

// Opens the folder path (O_PATH) as MakeFolders walks to it, making nothing: the links on
// the way are followed under the rule of ResolveTarget, the last name's too. On a status
// other than Ok failedAt is where it stopped.
TFileStatus OpenFolderToWrite(const std::string &path, TFd &folder, std::string &failedAt);

// The lock file of a folder the drill runs in: whoever holds its lock has the folder's card
// list and settings to itself.
inline constexpr const char *FolderLockName = ".vantoro.lock";

enum class TLockStatus {
    Taken,       // the lock is held through the descriptor given back
    Held,        // another open file of the lock file holds it
    Absent,      // no lock file, and none was to be made
    Failed,      // errno says why
    ForeignLink, // a link on the way is not followed (ResolveTarget's rule)
    NotRegular,  // the lock file's name holds a folder, FIFO, device, socket or dangling link
};

// Takes the flock of folder's FolderLockName without waiting, making the file (0666 less
// the umask) when make is set, reached under the link rule of ResolveTarget. The descriptor
// is closed on exec, so no program started later holds the lock, and the lock ends with the
// descriptor, also when the process is killed. A lock file that was removed or replaced
// between its open and its lock (a list folder removed, or renamed away) guards nothing:
// the lock is taken again on the file the folder's path now names. On a status other than
// Taken, failedAt is where a walk stopped, as in TFileTarget.
TLockStatus LockFolder(const std::string &folder, bool make, TFd &lock, std::string &failedAt);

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
// any named new file this call made is removed. After a write that succeeded, the new
// files that killed writes of the same file left are removed (RemoveLeftoverNewFiles).
TFileStatus ReplaceFile(int folder, const std::string &name,
                        std::span<const std::string_view> pieces, const TReplaceRules &rules);

// Removes what a replacement of name in folder that was killed left beside it: a new file
// named name, ".vantoro-" and six letters and digits, or name, "." and six letters and
// digits as earlier versions named it when a capital follows the first of the six and a
// small letter is among them; only a regular file of the user that no write under way
// holds. Nothing else is removed: not the file itself, not a link, not another user's file,
// not a name a person would choose ("Vantoro.ini.backup", "Vantoro.ini.copy01").
void RemoveLeftoverNewFiles(int folder, const std::string &name);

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

} // namespace Vantoro::Base
