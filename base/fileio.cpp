#include "base/fileio.h"

#include "base/filehooks.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace Vantoro::Base {

namespace {

std::atomic<TFileStepFn> StepHook{nullptr};
std::atomic<TFileCallFn> CallHook{nullptr};
std::atomic<TFileWriteFn> WriteHook{nullptr};
std::atomic<TFileReadFn> ReadHook{nullptr};

// The step hook, or true without one; errno is EIO when it fails the step.
bool Step(TFileStep step, int folder, const char *tempName = nullptr)
{
    const TFileStepFn hook = StepHook.load();
    if (hook == nullptr || hook(step, folder, tempName))
        return true;
    errno = EIO;
    return false;
}

// One read(2) that retries when interrupted, MaxInterruptions times at most: bytes read,
// 0 at the end, -1 on a failure.
long ReadSome(int fd, char *into, std::size_t count)
{
    // Linux reads at most about 2 GiB at once, and other systems refuse more than INT_MAX.
    count = std::min<std::size_t>(count, std::size_t(1) << 30);
    const TFileReadFn hook = ReadHook.load();
    for (int interrupted = 0;; ++interrupted) {
        const long n =
            hook != nullptr ? hook(fd, into, count) : static_cast<long>(::read(fd, into, count));
        if (n >= 0 || errno != EINTR || interrupted == MaxInterruptions)
            return n;
    }
}

// The one loop over read(2). sized: the block is made most bytes long at once and read
// into to there or to the end, whichever comes first; otherwise it grows as the bytes come,
// up to most. Returns Ok, or Failed with errno set; the caller tells a limit reached.
TReadStatus ReadBytes(int fd, bool sized, std::size_t most, int endMark, TByteSink &bytes,
                      std::size_t &have)
{
    have = 0;
    bytes.Resize(0);
    std::size_t room = sized ? most : 0;
    char *data = bytes.Resize(room);
    for (;;) {
        if (have == room) {
            if (sized || have == most)
                break;
            // Doubling, so a long stream costs amortised linear time.
            room = std::min(most, std::max<std::size_t>(have * 2, 65536));
            data = bytes.Resize(room);
        }
        const long n = ReadSome(fd, data + have, room - have);
        if (n < 0) {
            bytes.Resize(0);
            return TReadStatus::Failed;
        }
        if (n == 0)
            break;
        const auto got = static_cast<std::size_t>(n);
        if (endMark >= 0) {
            if (const void *mark = std::memchr(data + have, endMark, got)) {
                have = static_cast<std::size_t>(static_cast<const char *>(mark) - data);
                bytes.Resize(have);
                return TReadStatus::Ok;
            }
        }
        have += got;
    }
    bytes.Resize(have);
    return TReadStatus::Ok;
}

void Called(TFileCall call)
{
    if (const TFileCallFn hook = CallHook.load())
        hook(call);
}

// The named new file this process holds, for RemovePendingNewFile. It is set and cleared
// only while the end signals are blocked, so a handler never sees it half written.
volatile sig_atomic_t PendingSet = 0;
int PendingFolder = -1;
char PendingName[NAME_MAX + 1];

void SetPending(int folder, const std::string &name)
{
    if (name.size() > NAME_MAX)
        return;
    PendingFolder = folder;
    std::memcpy(PendingName, name.c_str(), name.size() + 1);
    PendingSet = 1;
}

void ClearPending()
{
    PendingSet = 0;
}

// What a replacement puts after the file's name to name its new file, before six random
// letters and digits: a mark of this program's own, so that a leftover of a killed write is
// told from every other file beside it.
constexpr std::string_view NewFileMark = ".vantoro-";
constexpr std::size_t NewFileRandom = 6;

bool IsLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// Whether entry is the name a replacement of name gave its new file: name, the mark and six
// letters and digits. Earlier versions wrote name, a dot and six letters and digits; such a
// name counts only when a capital letter follows the first character and a small letter is
// among them, as nearly every random one does and a suffix a person chose ("backup",
// "Backup", "BACKUP", "copy01", "202401") does not.
bool IsNewFileName(std::string_view entry, std::string_view name)
{
    if (!entry.starts_with(name))
        return false;
    std::string_view rest = entry.substr(name.size());
    if (rest.starts_with(NewFileMark) && rest.size() == NewFileMark.size() + NewFileRandom) {
        rest.remove_prefix(NewFileMark.size());
        return std::all_of(rest.begin(), rest.end(), IsLetterOrDigit);
    }
    if (rest.size() != 1 + NewFileRandom || rest.front() != '.')
        return false;
    rest.remove_prefix(1);
    return std::all_of(rest.begin(), rest.end(), IsLetterOrDigit) &&
           std::any_of(rest.begin() + 1, rest.end(), IsUpper) &&
           std::any_of(rest.begin(), rest.end(), IsLower);
}

// A fresh name beside name for a new file: name, the mark and six random letters and digits.
std::string FreshTempName(const std::string &name)
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[NewFileRandom] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        // Only the uniqueness matters, and O_EXCL or link() refuse a name in use.
        static std::atomic<unsigned long> counter{0};
        unsigned long seed =
            (static_cast<unsigned long>(::getpid()) << 20) ^ ++counter ^
            static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (unsigned char &b : random) {
            b = static_cast<unsigned char>(seed);
            seed = seed * 6364136223846793005UL + 1442695040888963407UL;
            b ^= static_cast<unsigned char>(seed >> 33);
        }
    }
    std::string out = name + std::string(NewFileMark);
    for (const unsigned char b : random)
        out += Letters[b % (sizeof Letters - 1)];
    return out;
}

// Moves from to to in folder without ever replacing a file there. Where the file system has
// no such rename, a hard link does the same.
bool RenameNoReplace(int folder, const char *from, const char *to)
{
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::linkat(folder, from, folder, to, 0) != 0)
        return false;
    ::unlinkat(folder, from, 0);
    return true;
}

// The new contents of a replacement, in a file of their own beside the file they replace.
// The file has no name while it is written where the file system allows (O_TMPFILE), so a
// process killed before the link leaves nothing behind. A name it has is one this call
// chose, and only such a name is ever removed again. The file is locked (flock) from the
// moment it is made: a lock ends with the process that holds it, so the removal of
// leftovers tells the new file of a write still under way from that of a killed one.
class TNewFile {
public:
    TNewFile(int folder, const std::string &name) : FFolder(folder), FName(name) {}
    ~TNewFile() { Discard(); }
    TNewFile(const TNewFile &) = delete;
    TNewFile &operator=(const TNewFile &) = delete;

    bool Create()
    {
        if (Step(TFileStep::UnnamedFile, FFolder) &&
            ::faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0) {
            FFd = TFd(::openat(FFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
            if (FFd) {
                ::flock(FFd.Get(), LOCK_EX | LOCK_NB);
                return true;
            }
            // Only a file system without unnamed files gets a named one instead; any other
            // failure, such as a read-only folder, is the replacement's failure.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return false;
        }
        for (int tries = 0; tries < 100; ++tries) {
            std::string temp = FreshTempName(FName);
            const TEndSignalsBlocked blocked;
            FFd = TFd(::openat(FFolder, temp.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (FFd) {
                ::flock(FFd.Get(), LOCK_EX | LOCK_NB);
                FTempName = std::move(temp);
                FMadeNamed = true;
                SetPending(FFolder, FTempName);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int Fd() const { return FFd.Get(); }
    bool MadeNamed() const { return FMadeNamed; }
    const char *TempName() const { return FTempName.empty() ? nullptr : FTempName.c_str(); }

    // Gives the file the name of the file it replaces. An unnamed file is linked to a
    // temporary name and renamed over the file at once, nothing between the two calls; one
    // that replaces no file is linked to the name straight away, so it is never seen under
    // another. replace false never takes the name from a file that is there.
    TFileStatus Place(bool exists, bool replace)
    {
        if (FMadeNamed) {
            if (!Step(TFileStep::BeforeRename, FFolder, TempName()))
                return TFileStatus::Failed;
            const TEndSignalsBlocked blocked;
            const bool moved =
                replace ? ::renameat(FFolder, FTempName.c_str(), FFolder, FName.c_str()) == 0
                        : RenameNoReplace(FFolder, FTempName.c_str(), FName.c_str());
            if (!moved)
                return errno == EEXIST ? TFileStatus::Exists : TFileStatus::Failed;
            Called(TFileCall::Rename);
            ClearPending();
            FTempName.clear();
            return TFileStatus::Ok;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(FFd.Get());
        if (!exists || !replace) {
            if (::linkat(AT_FDCWD, self.c_str(), FFolder, FName.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                Called(TFileCall::LinkNew);
                return TFileStatus::Ok;
            }
            if (errno != EEXIST)
                return TFileStatus::Failed;
            if (!replace)
                return TFileStatus::Exists;
            // Made by another program after the check; replaced, as one there before would be.
        }
        for (int tries = 0; tries < 100; ++tries) {
            std::string temp = FreshTempName(FName);
            const TEndSignalsBlocked blocked;
            if (::linkat(AT_FDCWD, self.c_str(), FFolder, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                Called(TFileCall::LinkTemp);
                if (::renameat(FFolder, temp.c_str(), FFolder, FName.c_str()) == 0) {
                    Called(TFileCall::Rename);
                    return TFileStatus::Ok;
                }
                const int saved = errno;
                ::unlinkat(FFolder, temp.c_str(), 0);
                Called(TFileCall::Unlink);
                errno = saved;
                return TFileStatus::Failed;
            }
            if (errno != EEXIST)
                return TFileStatus::Failed;
        }
        return TFileStatus::Failed;
    }

    // Removes a named file that has not replaced the file, and closes the file.
    void Discard()
    {
        const int saved = errno;
        if (!FTempName.empty()) {
            const TEndSignalsBlocked blocked;
            ::unlinkat(FFolder, FTempName.c_str(), 0);
            Called(TFileCall::Unlink);
            ClearPending();
            FTempName.clear();
        }
        FFd.Reset();
        errno = saved;
    }

    bool Close()
    {
        const int fd = FFd.Release();
        return ::close(fd) == 0;
    }

private:
    int FFolder;
    const std::string &FName;
    TFd FFd;
    std::string FTempName; // the name this call gave the file, until it replaces the file
    bool FMadeNamed = false;
};

bool WritePieces(int fd, std::span<const std::string_view> pieces)
{
    for (const std::string_view piece : pieces) {
        if (!WriteAll(fd, piece))
            return false;
    }
    return true;
}

// The new bytes written over the file's own. Room for them is taken first where the file
// system can, so a full disk fails the write before a byte of the file is changed.
TFileStatus WriteInPlace(int folder, const std::string &name,
                         std::span<const std::string_view> pieces)
{
    if (!Step(TFileStep::InPlace, folder))
        return TFileStatus::Failed;
    TFd fd(
        ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return TFileStatus::Failed;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return TFileStatus::Failed;
    if (!S_ISREG(info.st_mode))
        return TFileStatus::NotRegular;
    off_t total = 0;
    for (const std::string_view piece : pieces)
        total += static_cast<off_t>(piece.size());
    if (total > info.st_size && ::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, total) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return TFileStatus::Failed;
    if (::lseek(fd.Get(), 0, SEEK_SET) != 0 || !WritePieces(fd.Get(), pieces) ||
        ::ftruncate(fd.Get(), total) != 0 || ::fsync(fd.Get()) != 0)
        return TFileStatus::Failed;
    const int raw = fd.Release();
    if (::close(raw) != 0)
        return TFileStatus::Failed;
    Called(TFileCall::WriteInPlace);
    return TFileStatus::Ok;
}

// A path as the messages name it: folder, then name.
std::string Joined(const std::string &folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

// The rule of the kernel's protected_symlinks, for a link in folder: in a folder that is
// sticky and writable by everyone, only a link of the user or of the folder's owner is
// followed; otherwise anyone could point one at a file of the user's.
bool MayFollow(int folder, const struct stat &link, TFileStatus &status)
{
    struct stat info {};
    if (::fstat(folder, &info) != 0) {
        status = TFileStatus::Failed;
        return false;
    }
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != ::geteuid() && link.st_uid != info.st_uid) {
        status = TFileStatus::ForeignLink;
        return false;
    }
    return true;
}

// The target of the link open as link (O_PATH and O_NOFOLLOW), so that it is the link that
// was checked, whatever the name holds by now.
bool ReadLink(int link, std::string &to)
{
    to.assign(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(link, "", to.data(), to.size());
    if (n < 0)
        return false;
    if (static_cast<std::size_t>(n) >= to.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    to.resize(static_cast<std::size_t>(n));
    return true;
}

// The walk of a path a name at a time, for a write: each link on the way is checked by
// MayFollow and followed by hand, and all the links of one path count towards MaxLinkHops.
// A shown path spells where the walk stands as the messages name it; FailedAt is where the
// walk stopped.
struct TWalk {
    int Hops = 0;
    std::string FailedAt;

    // Checks the link open as link in folder, shown as here, and reads its target into to.
    TFileStatus Follow(int folder, int link, const struct stat &info, const std::string &here,
                       std::string &to)
    {
        TFileStatus status = TFileStatus::Ok;
        if (!MayFollow(folder, info, status)) {
            FailedAt = here;
            return status;
        }
        if (++Hops > MaxLinkHops) {
            FailedAt = here;
            errno = ELOOP;
            return TFileStatus::Failed;
        }
        if (!ReadLink(link, to)) {
            FailedAt = here;
            return TFileStatus::Failed;
        }
        return TFileStatus::Ok;
    }

    // Opens the folder path from at, where shown stands; makes a missing folder of path
    // itself when make is set (never one that a link's target names). On Ok folder is open
    // and shown spells its path.
    TFileStatus Folder(int at, std::string_view path, bool make, TFd &folder, std::string &shown)
    {
        TFd current;
        if (path.starts_with('/')) {
            current = TFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            shown = "/";
        } else {
            current = TFd(::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (!current) {
            FailedAt = shown.empty() ? "." : shown;
            return TFileStatus::Failed;
        }
        for (;;) {
            while (path.starts_with('/'))
                path.remove_prefix(1);
            if (path.empty())
                break;
            const std::size_t slash = std::min(path.find('/'), path.size());
            const std::string name(path.substr(0, slash));
            path.remove_prefix(slash);
            if (name == ".")
                continue;
            const std::string here = Joined(shown, name);
            // ".." is the folder's own parent, as in the system's lookup after a link.
            const int noFollow = name == ".." ? O_DIRECTORY : O_NOFOLLOW;
            TFd next(::openat(current.Get(), name.c_str(), O_PATH | noFollow | O_CLOEXEC));
            if (!next && errno == ENOENT && make) {
                if (::mkdirat(current.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                    FailedAt = here;
                    return TFileStatus::Failed;
                }
                next = TFd(::openat(current.Get(), name.c_str(), O_PATH | noFollow | O_CLOEXEC));
            }
            struct stat info {};
            if (!next || ::fstat(next.Get(), &info) != 0) {
                FailedAt = here;
                return TFileStatus::Failed;
            }
            std::string linkShown = shown;
            if (S_ISLNK(info.st_mode)) {
                std::string to;
                const TFileStatus status = Follow(current.Get(), next.Get(), info, here, to);
                if (status != TFileStatus::Ok)
                    return status;
                TFd reached;
                const TFileStatus walked = Folder(current.Get(), to, false, reached, linkShown);
                if (walked != TFileStatus::Ok)
                    return walked;
                next = std::move(reached);
                shown = std::move(linkShown);
            } else if (!S_ISDIR(info.st_mode)) {
                FailedAt = here;
                errno = ENOTDIR;
                return TFileStatus::Failed;
            } else {
                shown = here;
            }
            current = std::move(next);
        }
        folder = std::move(current);
        return TFileStatus::Ok;
    }
};

// Removes the leftover entry beside a file when it is a regular file of the user that no
// write holds: a write under way keeps its new file locked, and a killed one holds no lock.
// A file whose lock cannot be tested (a file system without locks) is left, since it may be
// in use. It is removed only if the name still holds the file that was checked.
void RemoveIfLeftover(int folder, const char *entry)
{
    struct stat info {};
    if (::fstatat(folder, entry, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
        return;
    const TFd fd(
        ::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.Get(), &opened) != 0 || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat now {};
    if (::fstatat(folder, entry, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != info.st_dev ||
        now.st_ino != info.st_ino)
        return;
    if (::unlinkat(folder, entry, 0) == 0)
        Called(TFileCall::UnlinkStray);
}

} // namespace

TReadStatus ReadOpenFile(int fd, const struct stat &info, std::size_t limit, TByteSink &bytes,
                         int endMark)
{
    const bool regular = S_ISREG(info.st_mode);
    const std::size_t most = regular ? static_cast<std::size_t>(info.st_size) : limit;
    std::size_t have = 0;
    if (ReadBytes(fd, regular, most, endMark, bytes, have) != TReadStatus::Ok)
        return TReadStatus::Failed;
    if (!regular && have == most) {
        // Exactly the limit is allowed; one byte more is not.
        char probe;
        const long n = ReadSome(fd, &probe, 1);
        if (n != 0) {
            bytes.Resize(0);
            return n > 0 ? TReadStatus::TooLong : TReadStatus::Failed;
        }
    }
    return TReadStatus::Ok;
}

TReadStatus OpenRegularFile(int folder, const char *name, int statFlags, TFd &fd, struct stat &info)
{
    const int noFollow = (statFlags & AT_SYMLINK_NOFOLLOW) != 0 ? O_NOFOLLOW : 0;
    fd = TFd(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
    if (!fd) {
        const int failure = errno;
        if (failure == ENXIO && ::fstatat(folder, name, &info, statFlags) == 0 &&
            S_ISSOCK(info.st_mode))
            return TReadStatus::NotRegular;
        errno = failure;
        return TReadStatus::Failed;
    }
    if (::fstat(fd.Get(), &info) != 0) {
        fd.Reset();
        return TReadStatus::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        fd.Reset();
        return TReadStatus::NotRegular;
    }
    return TReadStatus::Ok;
}

TReadStatus ReadRegularFileAt(int folder, const char *name, int statFlags, std::size_t spare,
                              TByteSink &bytes, struct stat &info)
{
    bytes.Resize(0);
    if (::fstatat(folder, name, &info, statFlags) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TReadStatus::Missing : TReadStatus::Failed;
    if (!S_ISREG(info.st_mode))
        return TReadStatus::NotRegular;
    TFd fd;
    const TReadStatus opened = OpenRegularFile(folder, name, statFlags, fd, info);
    if (opened != TReadStatus::Ok)
        return opened;
    if (!Step(TFileStep::Allocate, folder))
        throw std::bad_alloc();
    bytes.Reserve(static_cast<std::size_t>(info.st_size) + spare);
    if (!Step(TFileStep::Read, folder))
        return TReadStatus::Failed;
    return ReadOpenFile(fd.Get(), info, 0, bytes);
}

std::pair<std::string, std::string> SplitPath(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {".", std::string(path)};
    return {slash == 0 ? "/" : std::string(path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

TFd OpenFolder(int base, std::string_view path)
{
    TFd current;
    int at = base;
    while (path.size() >= PATH_MAX) {
        const std::size_t cut = path.rfind('/', PATH_MAX - 2);
        if (cut == std::string_view::npos) {
            errno = ENAMETOOLONG;
            return {};
        }
        const std::string piece(cut == 0 ? std::string_view("/") : path.substr(0, cut));
        TFd next(::openat(at, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next)
            return {};
        current = std::move(next);
        at = current.Get();
        path.remove_prefix(cut + 1);
    }
    const std::string last(path.empty() ? std::string_view(".") : path);
    return TFd(::openat(at, last.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool WriteAll(int fd, std::string_view bytes)
{
    const TFileWriteFn hook = WriteHook.load();
    int interrupted = 0;
    while (!bytes.empty()) {
        const long n = hook ? hook(fd, bytes.data(), bytes.size())
                            : static_cast<long>(::write(fd, bytes.data(), bytes.size()));
        if (n < 0) {
            if (errno == EINTR && ++interrupted <= MaxInterruptions)
                continue;
            return false;
        }
        interrupted = 0;
        // A write that makes no progress would loop for ever; treat it like a full disk.
        if (n == 0 || static_cast<unsigned long>(n) > bytes.size()) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

mode_t CurrentUmask()
{
    const TFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    std::string status;
    TStringSink sink(status);
    std::size_t have = 0;
    // The files of /proc have no size: read as a stream is, to its end.
    if (fd && ReadBytes(fd.Get(), false, 65536, -1, sink, have) == TReadStatus::Ok) {
        const std::size_t at = status.find("\nUmask:");
        if (at != std::string::npos) {
            char *end = nullptr;
            const unsigned long mask = std::strtoul(status.c_str() + at + 7, &end, 8);
            if (end != status.c_str() + at + 7)
                return static_cast<mode_t>(mask & 0777);
        }
    }
    // Without /proc the mask can only be learnt by setting it; it is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

void SyncFolder(int folder)
{
    // A descriptor of the folder opened only to name files in (O_PATH) cannot be synced.
    const TFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable)
        ::fsync(readable.Get());
    Called(TFileCall::SyncFolder);
}

TFileStatus MakeFolders(const std::string &path, std::string &failedAt)
{
    TWalk walk;
    TFd folder;
    std::string shown;
    const TFileStatus status = walk.Folder(AT_FDCWD, path, true, folder, shown);
    failedAt = std::move(walk.FailedAt);
    return status;
}

TFileStatus OpenFolderToWrite(const std::string &path, TFd &folder, std::string &failedAt)
{
    TWalk walk;
    std::string shown;
    const TFileStatus status = walk.Folder(AT_FDCWD, path, false, folder, shown);
    failedAt = std::move(walk.FailedAt);
    return status;
}

TLockStatus LockFolder(const std::string &folder, bool make, TFd &lock, std::string &failedAt)
{
    const std::string path = Joined(folder, FolderLockName);
    const auto resolve = [&](TFileTarget &target) {
        switch (ResolveTarget(path, TDanglingLink::Refuse, target)) {
        case TFileStatus::Ok:
            return TLockStatus::Taken;
        case TFileStatus::ForeignLink:
            failedAt = target.FailedAt;
            return TLockStatus::ForeignLink;
        case TFileStatus::DanglingLink:
            return TLockStatus::NotRegular;
        default:
            failedAt = target.FailedAt;
            return TLockStatus::Failed;
        }
    };
    // Each round that finds the file swapped starts over; a folder whose lock file is
    // replaced on every round is given up on.
    for (int round = 0; round < 100; ++round) {
        TFileTarget target;
        if (const TLockStatus status = resolve(target); status != TLockStatus::Taken)
            return status;
        // Without blocking, so that a FIFO put in its place cannot hang the open.
        const int flags =
            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (make ? O_CREAT : 0);
        TFd file(::openat(target.Folder.Get(), target.Name.c_str(), flags, 0666));
        if (!file) {
            if (errno == ENOENT && !make)
                return TLockStatus::Absent;
            if (errno == ELOOP || errno == ENXIO)
                return TLockStatus::NotRegular;
            return TLockStatus::Failed;
        }
        struct stat locked {};
        if (::fstat(file.Get(), &locked) != 0)
            return TLockStatus::Failed;
        if (!S_ISREG(locked.st_mode))
            return TLockStatus::NotRegular;
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? TLockStatus::Held : TLockStatus::Failed;
        TFileTarget now;
        struct stat named {};
        if (resolve(now) == TLockStatus::Taken &&
            ::fstatat(now.Folder.Get(), now.Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            lock = std::move(file);
            return TLockStatus::Taken;
        }
        failedAt.clear();
    }
    errno = EAGAIN;
    return TLockStatus::Failed;
}

TFileStatus ResolveTarget(const std::string &path, TDanglingLink dangling, TFileTarget &target)
{
    auto [folderPath, name] = SplitPath(path);
    TWalk walk;
    TFd folder;
    std::string shown;
    TFileStatus status = walk.Folder(AT_FDCWD, folderPath, false, folder, shown);
    bool followed = false;
    while (status == TFileStatus::Ok) {
        if (name.empty() || name == "." || name == "..") {
            errno = EISDIR;
            return TFileStatus::Failed;
        }
        const std::string here = Joined(shown, name);
        TFd link(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!link && errno != ENOENT)
            return TFileStatus::Failed;
        if (link && ::fstat(link.Get(), &info) != 0)
            return TFileStatus::Failed;
        // A name that is no link is the file, and a missing one the file to make: a new
        // file, or the target of a dangling link.
        if (!link || !S_ISLNK(info.st_mode)) {
            if (!link && followed && dangling == TDanglingLink::Refuse)
                return TFileStatus::DanglingLink;
            target.Folder = std::move(folder);
            target.Name = std::move(name);
            return TFileStatus::Ok;
        }
        std::string to;
        status = walk.Follow(folder.Get(), link.Get(), info, here, to);
        if (status != TFileStatus::Ok) {
            if (!followed)
                walk.FailedAt.clear(); // the file of path itself
            break;
        }
        auto [toFolder, toName] = SplitPath(to);
        if (to.find('/') != std::string::npos) {
            // A relative target counts from the folder of the link.
            TFd next;
            status = walk.Folder(folder.Get(), toFolder, false, next, shown);
            folder = std::move(next);
        }
        name = std::move(toName);
        followed = true;
    }
    target.FailedAt = std::move(walk.FailedAt);
    return status;
}

void RemoveLeftoverNewFiles(int folder, const std::string &name)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    // The names are taken first: a folder changed while it is listed may list a name twice.
    std::vector<std::string> found;
    while (const dirent *entry = ::readdir(dir)) {
        if (IsNewFileName(entry->d_name, name))
            found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string &entry : found)
        RemoveIfLeftover(folder, entry.c_str());
}

TFileStatus ReplaceFile(int folder, const std::string &name,
                        std::span<const std::string_view> pieces, const TReplaceRules &rules)
{
    struct stat info {};
    const bool exists = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return TFileStatus::Failed;
    if (exists && !rules.ReplaceExisting)
        return TFileStatus::Exists;
    if (exists && !S_ISREG(info.st_mode))
        return TFileStatus::NotRegular;
    // rename() needs only the folder to be writable, so it would replace a file the user may
    // not write; refuse that here.
    if (exists && ::faccessat(folder, name.c_str(), W_OK, 0) != 0)
        return TFileStatus::Failed;
    const mode_t mode = exists ? (info.st_mode & 07777) : (0666 & ~CurrentUmask());

    const auto inPlace = [&] {
        const TFileStatus status = WriteInPlace(folder, name, pieces);
        if (status == TFileStatus::Ok)
            RemoveLeftoverNewFiles(folder, name);
        return status;
    };
    TNewFile file(folder, name);
    if (!file.Create()) {
        if (exists && rules.InPlace && (errno == EACCES || errno == EPERM))
            return inPlace();
        return TFileStatus::Failed;
    }
    if (exists && (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) &&
        ::fchown(file.Fd(), info.st_uid, info.st_gid) != 0) {
        // Only root may give a file to another user; anyone else would make the file their
        // own by replacing it. Where that is not wanted the bytes go into the file itself.
        if (rules.InPlace) {
            file.Discard();
            return inPlace();
        }
    }
    if (::fchmod(file.Fd(), mode) != 0 || !Step(TFileStep::BeforeWrite, folder, file.TempName()) ||
        !WritePieces(file.Fd(), pieces) || !Step(TFileStep::AfterWrite, folder, file.TempName()) ||
        ::fsync(file.Fd()) != 0 || !Step(TFileStep::BeforeLink, folder, file.TempName()))
        return TFileStatus::Failed;
    const TFileStatus placed = file.Place(exists, rules.ReplaceExisting);
    if (placed != TFileStatus::Ok)
        return placed;
    // The new bytes are in place: a close that fails now changes nothing.
    file.Close();
    Step(TFileStep::Replaced, folder);
    SyncFolder(folder);
    RemoveLeftoverNewFiles(folder, name);
    return TFileStatus::Ok;
}

TEndSignalsBlocked::TEndSignalsBlocked() noexcept
{
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &block, &FOld);
}

TEndSignalsBlocked::~TEndSignalsBlocked()
{
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
}

void RemovePendingNewFile() noexcept
{
    if (PendingSet != 0) {
        const int saved = errno;
        ::unlinkat(PendingFolder, PendingName, 0);
        PendingSet = 0;
        errno = saved;
    }
}

void SetFileHooks(const TFileHooks &hooks)
{
    StepHook.store(hooks.Step);
    CallHook.store(hooks.Call);
    WriteHook.store(hooks.Write);
    ReadHook.store(hooks.Read);
}

} // namespace Vantoro::Base
