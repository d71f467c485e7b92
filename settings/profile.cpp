#include "settings/profile.h"

#include "base/fileio.h"
#include "base/lettercase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <thread>
#include <utility>

using namespace Vantoro::Base;

namespace Vantoro::Settings {

namespace {

// From this size on a file's bytes get memory of their own, in huge pages where they can.
constexpr std::size_t HugeBlock = std::size_t(2) << 20;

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
    // from is the start of the file, or the start of a line found by an earlier scan.
    explicit TLineScanner(std::string_view bytes, std::size_t from = 0)
        : FBytes(bytes),
          FAt(from == 0 && bytes.starts_with(ProfileByteOrderMark) ? ProfileByteOrderMark.size()
                                                                   : from),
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
struct TEdit {
    std::size_t At = 0;
    std::size_t Removed = 0;
    std::string Inserted;
};

TEdit PlanWrite(std::string_view bytes, std::string_view section, std::string_view key,
                std::string_view value, TProfileSectionHint *hint = nullptr)
{
    const bool hinted =
        hint != nullptr && hint->Known && EqualIgnoringAsciiCase(hint->Section, section);
    TLineScanner lines(bytes, hinted ? hint->Begin : 0);
    TLine line;
    bool anyLine = hinted;
    std::string_view eol = hinted ? std::string_view(hint->Eol) : "\n"; // as the first line
    bool lastHasEnd = true;
    bool found = false;
    bool inSection = false;
    TLine anchor; // the section's last key, else its header
    const auto remember = [&](std::size_t begin) {
        if (hint != nullptr && !hinted)
            *hint = TProfileSectionHint{true, std::string(section), begin, std::string(eol)};
    };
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
            if (!found && EqualIgnoringAsciiCase(line.Name, section)) {
                found = inSection = true;
                anchor = line;
                remember(line.Begin);
            }
        } else if (inSection && line.Kind == TLineKind::Key) {
            if (EqualIgnoringAsciiCase(line.Name, key)) {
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
        remember(edit.At + edit.Inserted.size());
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

// Opens the folder for its lock (lock) and takes it, waiting at most ProfileLockWait for
// another writer; false when the lock was not had in time. Where the lock cannot be had at
// all (a file system without flock, a folder that may not be listed) the write goes on
// without one: it is still whole, and only the turn-taking is lost.
bool LockFolder(int folder, int &lock, bool &held)
{
    lock = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0)
        return errno == EACCES;
    const auto deadline = std::chrono::steady_clock::now() + ProfileLockWait;
    for (;;) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            return true;
        // An interruption waits for its turn as a held lock does, so the deadline bounds both.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            held = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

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
            inSection = !found && EqualIgnoringAsciiCase(line.Name, section);
            found = found || inSection;
        } else if (inSection && line.Kind == TLineKind::Key &&
                   EqualIgnoringAsciiCase(line.Name, key)) {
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
        TStringSink sink(bytes);
        struct stat info {};
        if (ReadRegularFileAt(folder.Get(), name.c_str(), 0, 0, sink, info) != TReadStatus::Ok)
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
    return writer.Write(section, key, value) && writer.Commit();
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
    TFileTarget target;
    if (ResolveTarget(path, TDanglingLink::WriteThrough, target) != TFileStatus::Ok)
        return false;
    FFolder = target.Folder.Release();
    FName = std::move(target.Name);
    if (!LockFolder(FFolder, FLock, FLockHeld))
        return false;
    struct stat info {};
    // Room for the values of a close to grow the file without a copy.
    TStringSink sink(FBytes);
    switch (ReadRegularFileAt(FFolder, FName.c_str(), AT_SYMLINK_NOFOLLOW, 16384, sink, info)) {
    case TReadStatus::Ok:
    case TReadStatus::Missing:
        return true;
    default:
        return false;
    }
}

bool TProfileWriter::Write(std::string_view section, std::string_view key,
                           std::string_view value) noexcept
{
    if (!FUsable)
        return false;
    try {
        const TEdit edit = PlanWrite(FBytes, section, key, value, &FHint);
        FBytes.replace(edit.At, edit.Removed, edit.Inserted);
        FChanged = true;
        return true;
    } catch (...) {
        FUsable = false;
        return false;
    }
}

bool TProfileWriter::Commit() noexcept
{
    if (!FUsable)
        return false;
    FUsable = false;
    if (!FChanged)
        return true;
    const std::string_view bytes = FBytes;
    const TReplaceRules rules{.ReplaceExisting = true, .InPlace = true};
    return ReplaceFile(FFolder, FName, std::span(&bytes, 1), rules) == TFileStatus::Ok;
}

} // namespace Vantoro::Settings
