#include "settings/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

namespace {

// From this size on a file's bytes get memory of their own, in huge pages where they can.
constexpr std::size_t HugeBlock = std::size_t(2) << 20;

std::atomic<TProfileWriteFn> WriteHook{nullptr};
std::atomic<TProfileStepFn> StepHook{nullptr};

bool Step(TProfileStep step, int folder, const char *tempName = nullptr)
{
    const TProfileStepFn hook = StepHook.load();
    if (hook == nullptr || hook(step, folder, tempName))
        return true;
    errno = EIO;
    return false;
}

// ---- Parsing -------------------------------------------------------------------------

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

enum class TLineKind { Other, Comment, Header, Key };

struct TLine {
    std::size_t Begin = 0; // first byte of the line
    std::size_t End = 0;   // first byte of the line end; Next on a last line without one
    std::size_t Next = 0;  // first byte of the next line
    TLineKind Kind = TLineKind::Other;
    std::string_view Name;  // section name or key name, trimmed
    std::string_view Value; // raw text after the "=", untrimmed
};

// The lines of a file one at a time, none of them stored. A line ends at LF, CR LF or a
// lone CR; the last may have no line end. A byte-order mark at the start of the file is
// not part of the first line, or an editor's mark would hide the first section header.
class TLineScanner {
public:
    explicit TLineScanner(std::string_view bytes)
        : FBytes(bytes),
          FAt(bytes.starts_with(ProfileByteOrderMark) ? ProfileByteOrderMark.size() : 0),
          FCr(Find('\r', FAt)), FLf(Find('\n', FAt))
    {
    }

    bool Next(TLine &line)
    {
        if (FAt >= FBytes.size())
            return false;
        // The next CR and the next LF are each kept until the scan passes them, so the file
        // is searched once for each byte whatever its lines are like: a file of short lines
        // costs a memchr a line, and a long line one memchr for each byte value.
        if (FCr < FAt)
            FCr = Find('\r', FAt);
        if (FLf < FAt)
            FLf = Find('\n', FAt);
        const std::size_t end = std::min(FCr, FLf);
        std::size_t next = end;
        if (end < FBytes.size())
            next = FBytes[end] == '\r' && end + 1 < FBytes.size() && FBytes[end + 1] == '\n'
                       ? end + 2
                       : end + 1;
        Classify(line, FAt, end, next);
        FAt = next;
        return true;
    }

private:
    std::size_t Find(char c, std::size_t from) const
    {
        if (from >= FBytes.size())
            return FBytes.size();
        const void *hit = std::memchr(FBytes.data() + from, c, FBytes.size() - from);
        return hit == nullptr
                   ? FBytes.size()
                   : static_cast<std::size_t>(static_cast<const char *>(hit) - FBytes.data());
    }

    void Classify(TLine &line, std::size_t begin, std::size_t end, std::size_t next) const
    {
        line = TLine{begin, end, next, TLineKind::Other, {}, {}};
        const std::string_view text = Trim(FBytes.substr(begin, end - begin));
        if (text.empty())
            return;
        if (text.front() == ';') {
            line.Kind = TLineKind::Comment;
            return;
        }
        if (text.front() == '[') {
            const std::size_t close = text.find(']');
            if (close != std::string_view::npos) {
                line.Kind = TLineKind::Header;
                line.Name = Trim(text.substr(1, close - 1));
                return;
            }
        }
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos) {
            line.Kind = TLineKind::Key;
            line.Name = Trim(text.substr(0, equals));
            line.Value = text.substr(equals + 1);
        }
    }

    std::string_view FBytes;
    std::size_t FAt;
    std::size_t FCr; // the next CR at or after FAt, or the size when there is none
    std::size_t FLf; // the same for LF
};

// A write as one change of the file's bytes: Removed bytes at At give way to Inserted.
// Keeping it apart from the bytes lets a write send the old bytes around it straight to
// the new file, without a copy of the whole file in between.
struct TEdit {
    std::size_t At = 0;
    std::size_t Removed = 0;
    std::string Inserted;
};

TEdit PlanWrite(std::string_view bytes, std::string_view section, std::string_view key,
                std::string_view value)
{
    TLineScanner lines(bytes);
    TLine line;
    bool anyLine = false;
    std::string_view eol = "\n"; // new lines end like the first line of the file
    bool lastHasEnd = true;
    bool found = false;
    bool inSection = false;
    TLine anchor; // the section's last key, else its header
    while (lines.Next(line)) {
        if (!anyLine && line.Next != line.End)
            eol = bytes.substr(line.End, line.Next - line.End);
        anyLine = true;
        lastHasEnd = line.Next != line.End;
        if (line.Kind == TLineKind::Header) {
            // Only the first section of a name counts; later ones of the same name are
            // never searched.
            if (inSection)
                break;
            if (!found && SameName(line.Name, section)) {
                found = inSection = true;
                anchor = line;
            }
        } else if (inSection && line.Kind == TLineKind::Key) {
            if (SameName(line.Name, key)) {
                // The key keeps its name as the file spells it; only its value changes.
                TEdit edit{line.Begin, line.End - line.Begin, {}};
                edit.Inserted.reserve(line.Name.size() + 1 + value.size());
                edit.Inserted.append(line.Name).append("=").append(value);
                return edit;
            }
            anchor = line;
        }
    }

    std::string keyLine;
    keyLine.reserve(key.size() + 1 + value.size());
    keyLine.append(key).append("=").append(value);
    TEdit edit{bytes.size(), 0, {}};
    if (!found) {
        if (anyLine && !lastHasEnd)
            edit.Inserted.append(eol);
        edit.Inserted.append("[").append(section).append("]").append(eol);
        edit.Inserted.append(keyLine).append(eol);
    } else if (anchor.Next == anchor.End) {
        edit.Inserted.append(eol).append(keyLine).append(eol);
    } else {
        // A new key goes after the section's last key, so comments and blank lines that
        // follow it (often notes on the next section) stay where they are. It ends like
        // the line before it: in a file of mixed line ends the first line's CR could
        // otherwise join a following LF into one line end.
        edit.At = anchor.Next;
        edit.Inserted.append(keyLine).append(bytes.substr(anchor.End, anchor.Next - anchor.End));
    }
    return edit;
}

std::string ApplyEdit(std::string_view bytes, const TEdit &edit)
{
    std::string out;
    out.reserve(bytes.size() - edit.Removed + edit.Inserted.size());
    out.append(bytes.substr(0, edit.At));
    out.append(edit.Inserted);
    out.append(bytes.substr(edit.At + edit.Removed));
    return out;
}

// ---- Files ---------------------------------------------------------------------------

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
    void Reset()
    {
        if (FFd >= 0) {
            const int saved = errno;
            ::close(FFd);
            errno = saved;
        }
        FFd = -1;
    }

private:
    int FFd = -1;
};

// A path as its folder and its last name; the folder of a bare name is ".".
std::pair<std::string, std::string> SplitPath(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {".", std::string(path)};
    return {std::string(slash == 0 ? "/" : path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

// Opens a folder relative to base (an absolute path ignores base), as a place to name files
// in (O_PATH): that needs no right to list the folder, as a path through it needs none. A
// path of PATH_MAX bytes or more is opened a piece at a time, because the system refuses
// it whole.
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

enum class TReadResult { Ok, Missing, Failed };

// Reads the regular file name in folder whole, in one block the size of the file. Anything
// else (directory, FIFO, device) is refused before it is opened; O_NONBLOCK keeps a FIFO
// swapped in after the stat from blocking the open. Throws std::bad_alloc when the file
// does not fit in memory.
TReadResult ReadRegularFile(int folder, const char *name, int statFlags, TProfileBytes &bytes,
                            struct stat &info)
{
    bytes.clear();
    if (::fstatat(folder, name, &info, statFlags) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TReadResult::Missing : TReadResult::Failed;
    if (!S_ISREG(info.st_mode))
        return TReadResult::Failed;
    const int noFollow = (statFlags & AT_SYMLINK_NOFOLLOW) != 0 ? O_NOFOLLOW : 0;
    const TFd fd(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
    if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return TReadResult::Failed;
    if (!Step(TProfileStep::Allocate, folder))
        throw std::bad_alloc();
    // Room for the writes of a session to grow the file in place.
    bytes.reserve(static_cast<std::size_t>(info.st_size) + 4096);
    if (!Step(TProfileStep::Read, folder))
        return TReadResult::Failed;
    std::size_t have = 0;
    for (;;) {
        // The file may have grown since the stat; it is read to its end all the same.
        if (have == bytes.size())
            bytes.resize(std::max<std::size_t>(bytes.capacity(), have + 4096));
        const ssize_t n = ::read(fd.Get(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            bytes.clear();
            return TReadResult::Failed;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return TReadResult::Ok;
}

bool WriteAll(int fd, std::string_view bytes)
{
    const TProfileWriteFn hook = WriteHook.load();
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long n = hook ? hook(fd, data, left) : ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that makes no progress would loop for ever; treat it like a full disk.
        if (n == 0 || static_cast<unsigned long>(n) > left) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Read from /proc where possible, because setting the umask to learn it briefly changes it
// for every thread of the process.
mode_t CurrentUmask()
{
    const TFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (fd) {
        std::string status;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd.Get(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0)
                status.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t at = status.find("\nUmask:");
        if (at != std::string::npos) {
            char *end = nullptr;
            const unsigned long mask = std::strtoul(status.c_str() + at + 7, &end, 8);
            if (end != status.c_str() + at + 7)
                return static_cast<mode_t>(mask & 0777);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Where a write goes, links followed: the folder that holds the file and its name there.
// Links are followed by hand, from the folder of each link, so that neither a dangling
// link (its target is created) nor a folder deeper than PATH_MAX stops a write, as
// realpath() would.
struct TTarget {
    TFd Folder;
    std::string Name;
};

bool ResolveTarget(const std::string &path, TTarget &target)
{
    auto [folderPath, name] = SplitPath(path);
    TFd folder = OpenFolder(AT_FDCWD, folderPath);
    if (!folder)
        return false;
    for (int hops = 0; hops <= 40; ++hops) {
        if (name.empty() || name == "." || name == "..") {
            errno = EISDIR;
            return false;
        }
        struct stat info {};
        const bool exists = ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT)
            return false;
        // A name that is no link is the file, and a missing one the file to create: a new
        // file, or the target of a dangling link.
        if (!exists || !S_ISLNK(info.st_mode)) {
            target.Folder = std::move(folder);
            target.Name = std::move(name);
            return true;
        }
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(folder.Get(), name.c_str(), to.data(), to.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) >= to.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        to.resize(static_cast<std::size_t>(n));
        auto [toFolder, toName] = SplitPath(to);
        if (to.find('/') != std::string::npos) {
            // A relative target counts from the folder of the link.
            TFd next = OpenFolder(folder.Get(), toFolder);
            if (!next)
                return false;
            folder = std::move(next);
        }
        name = std::move(toName);
    }
    errno = ELOOP;
    return false;
}

// Opens the folder for its lock (lock) and takes it, waiting at most ProfileLockWait for
// another writer; false when the lock was not had in time. Where the lock cannot be had at
// all (a file system without flock, a folder that may not be listed) the write goes on
// without one: it is still whole, and only the turn-taking is lost.
bool LockFolder(int folder, int &lock)
{
    lock = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0)
        return errno == EACCES;
    const auto deadline = std::chrono::steady_clock::now() + ProfileLockWait;
    for (;;) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            return true;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A fresh name beside name for a temporary file: name, a dot and six random letters.
std::string FreshTempName(const std::string &name)
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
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
    std::string out = name + ".";
    for (const unsigned char b : random)
        out += Letters[b % (sizeof Letters - 1)];
    return out;
}

// The new contents of a write, in a file of their own beside the file they replace. The
// file has no name while it is written where the file system allows (O_TMPFILE), so a
// process killed before the link leaves nothing behind; the name it gets just before the
// rename is one this run chose, and only such a name is ever removed again.
class TNewFile {
public:
    TNewFile(int folder, const std::string &name) : FFolder(folder), FName(name) {}
    ~TNewFile()
    {
        if (!FTempName.empty()) {
            const int saved = errno;
            ::unlinkat(FFolder, FTempName.c_str(), 0);
            errno = saved;
        }
    }
    TNewFile(const TNewFile &) = delete;
    TNewFile &operator=(const TNewFile &) = delete;

    bool Create()
    {
        if (Step(TProfileStep::UnnamedFile, FFolder) &&
            ::faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0) {
            FFd = TFd(::openat(FFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
            if (FFd)
                return true;
            // Only a file system without unnamed files gets a named one instead; any other
            // failure, such as a read-only folder, is the write's failure.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return false;
        }
        for (int tries = 0; tries < 100; ++tries) {
            std::string temp = FreshTempName(FName);
            FFd = TFd(::openat(FFolder, temp.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (FFd) {
                FTempName = std::move(temp);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int Fd() const { return FFd.Get(); }
    const char *TempName() const { return FTempName.empty() ? nullptr : FTempName.c_str(); }

    // Gives an unnamed file its temporary name; a named one has it already.
    bool Link()
    {
        if (!FTempName.empty())
            return true;
        const std::string self = "/proc/self/fd/" + std::to_string(FFd.Get());
        for (int tries = 0; tries < 100; ++tries) {
            std::string temp = FreshTempName(FName);
            if (::linkat(AT_FDCWD, self.c_str(), FFolder, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                FTempName = std::move(temp);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    bool Close()
    {
        const int fd = FFd.Release();
        return ::close(fd) == 0;
    }

    bool Rename()
    {
        if (::renameat(FFolder, FTempName.c_str(), FFolder, FName.c_str()) != 0)
            return false;
        FTempName.clear();
        return true;
    }

private:
    int FFolder;
    const std::string &FName;
    TFd FFd;
    std::string FTempName; // the name this run gave the file, until the rename takes it
};

} // namespace

void *AllocateProfileMemory(std::size_t bytes)
{
    if (bytes < HugeBlock)
        return ::operator new(bytes);
    void *memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(memory, bytes, MADV_HUGEPAGE); // a hint: without it the memory is as good
    return memory;
}

void FreeProfileMemory(void *memory, std::size_t bytes) noexcept
{
    if (bytes < HugeBlock)
        ::operator delete(memory);
    else
        ::munmap(memory, bytes);
}

std::string ProfileReadValue(std::string_view fileBytes, std::string_view section,
                             std::string_view key)
{
    TLineScanner lines(fileBytes);
    TLine line;
    bool found = false;
    bool inSection = false;
    while (lines.Next(line)) {
        if (line.Kind == TLineKind::Header) {
            // Only the first section of a name counts; later ones of the same name are
            // never searched.
            if (inSection)
                return {};
            inSection = !found && SameName(line.Name, section);
            found = found || inSection;
        } else if (inSection && line.Kind == TLineKind::Key && SameName(line.Name, key)) {
            std::string_view value = Trim(line.Value);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return std::string(value.substr(0, MaxProfileValue));
        }
    }
    return {};
}

std::string ProfileWriteValue(std::string_view fileBytes, std::string_view section,
                              std::string_view key, std::string_view value)
{
    return ApplyEdit(fileBytes, PlanWrite(fileBytes, section, key, value));
}

TProfileBytes ReadProfileFile(const std::string &path) noexcept
{
    try {
        const auto [folderPath, name] = SplitPath(path);
        const TFd folder = OpenFolder(AT_FDCWD, folderPath);
        if (!folder || name.empty())
            return {};
        TProfileBytes bytes;
        struct stat info {};
        if (ReadRegularFile(folder.Get(), name.c_str(), 0, bytes, info) != TReadResult::Ok)
            return {};
        return bytes;
    } catch (...) {
        // Settings that cannot be read are no settings; the program goes on with its
        // defaults rather than stop for them.
        return {};
    }
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    const std::string &path) noexcept
{
    try {
        return ProfileReadValue(ReadProfileFile(path), section, key);
    } catch (...) {
        return {};
    }
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string &path) noexcept
{
    TProfileWriter writer(path);
    return writer.Write(section, key, value);
}

TProfileWriter::TProfileWriter(const std::string &path) noexcept
{
    try {
        FUsable = Open(path);
    } catch (...) {
        FUsable = false;
    }
    if (!FUsable)
        FBytes = TProfileBytes();
}

TProfileWriter::~TProfileWriter()
{
    if (FLock >= 0)
        ::close(FLock); // and with it the lock
    if (FFolder >= 0)
        ::close(FFolder);
}

bool TProfileWriter::Open(const std::string &path)
{
    if (path.empty())
        return false;
    TTarget target;
    if (!ResolveTarget(path, target))
        return false;
    FFolder = target.Folder.Release();
    FName = std::move(target.Name);
    if (!LockFolder(FFolder, FLock))
        return false;

    struct stat info {};
    switch (ReadRegularFile(FFolder, FName.c_str(), AT_SYMLINK_NOFOLLOW, FBytes, info)) {
    case TReadResult::Ok:
        FExists = true;
        break;
    case TReadResult::Missing:
        FExists = false;
        break;
    case TReadResult::Failed:
        return false;
    }
    // rename() needs only the folder to be writable, so it would replace a file the user
    // may not write; refuse that here.
    if (FExists && ::faccessat(FFolder, FName.c_str(), W_OK, 0) != 0)
        return false;
    if (::faccessat(FFolder, ".", W_OK | X_OK, 0) != 0)
        return false;
    FMode = FExists ? (info.st_mode & 07777) : (0666 & ~CurrentUmask());
    FOwner = FExists ? info.st_uid : ::geteuid();
    FGroup = FExists ? info.st_gid : ::getegid();
    return true;
}

bool TProfileWriter::Write(std::string_view section, std::string_view key,
                           std::string_view value) noexcept
{
    if (!FUsable)
        return false;
    FUsable = false; // until this write is through
    try {
        const TEdit edit = PlanWrite(FBytes, section, key, value);
        // Taken now, so that following the new file in memory cannot fail once it is in place.
        FBytes.reserve(FBytes.size() - edit.Removed + edit.Inserted.size());
        TNewFile file(FFolder, FName);
        if (!file.Create())
            return false;
        if (FOwner != ::geteuid() || FGroup != ::getegid()) {
            // Best effort: only root may give the file back to its owner; anyone else gets
            // the file as their own, which rename() cannot avoid.
            const int ignored = ::fchown(file.Fd(), FOwner, FGroup);
            (void)ignored;
        }
        const std::string_view bytes = FBytes;
        if (::fchmod(file.Fd(), FMode) != 0 ||
            !Step(TProfileStep::BeforeWrite, FFolder, file.TempName()) ||
            !WriteAll(file.Fd(), bytes.substr(0, edit.At)) || !WriteAll(file.Fd(), edit.Inserted) ||
            !WriteAll(file.Fd(), bytes.substr(edit.At + edit.Removed)) ||
            !Step(TProfileStep::AfterWrite, FFolder, file.TempName()) || ::fsync(file.Fd()) != 0 ||
            !Step(TProfileStep::BeforeLink, FFolder, file.TempName()) || !file.Link() ||
            !file.Close() || !Step(TProfileStep::BeforeRename, FFolder, file.TempName()) ||
            !file.Rename())
            return false;
        if (FLock >= 0)
            ::fsync(FLock);
        FBytes.replace(edit.At, edit.Removed, edit.Inserted);
        FExists = true;
        FUsable = true;
        return true;
    } catch (...) {
        return false;
    }
}

void SetProfileStepHook(TProfileStepFn fn)
{
    StepHook.store(fn);
}

void SetProfileWriteHook(TProfileWriteFn fn)
{
    WriteHook.store(fn);
}
