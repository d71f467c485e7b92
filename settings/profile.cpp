#include "settings/profile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<TProfileWriteFn> WriteHook{nullptr};
std::atomic<TProfileBeforeRenameFn> BeforeRenameHook{nullptr};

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
    std::size_t Begin; // first byte of the line
    std::size_t End;   // first byte of the line end; Next on a last line without one
    std::size_t Next;  // first byte of the next line
    TLineKind Kind;
    std::string_view Name;  // section name or key name, trimmed
    std::string_view Value; // raw text after the "=", untrimmed
};

TLine ClassifyLine(std::string_view bytes, std::size_t begin, std::size_t end, std::size_t next)
{
    TLine line{begin, end, next, TLineKind::Other, {}, {}};
    const std::string_view text = Trim(bytes.substr(begin, end - begin));
    if (text.empty())
        return line;
    if (text.front() == ';') {
        line.Kind = TLineKind::Comment;
        return line;
    }
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close != std::string_view::npos) {
            line.Kind = TLineKind::Header;
            line.Name = Trim(text.substr(1, close - 1));
            return line;
        }
    }
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
        line.Kind = TLineKind::Key;
        line.Name = Trim(text.substr(0, equals));
        line.Value = text.substr(equals + 1);
    }
    return line;
}

// A line ends at LF, CR LF or a lone CR; the last line may have no line end.
std::vector<TLine> SplitLines(std::string_view bytes)
{
    std::vector<TLine> lines;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", begin);
        std::size_t next;
        if (end == std::string_view::npos) {
            end = bytes.size();
            next = end;
        } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
            next = end + 2;
        } else {
            next = end + 1;
        }
        lines.push_back(ClassifyLine(bytes, begin, end, next));
        begin = next;
    }
    return lines;
}

struct TSectionPlace {
    bool Found = false;
    std::size_t Header = 0;  // index of the header line
    std::size_t BodyEnd = 0; // index of the line after the section's last line
};

// Only the first section of a name counts; later ones of the same name are never searched.
TSectionPlace FindSection(const std::vector<TLine> &lines, std::string_view section)
{
    TSectionPlace place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Kind != TLineKind::Header)
            continue;
        if (place.Found) {
            place.BodyEnd = i;
            return place;
        }
        if (SameName(lines[i].Name, section)) {
            place.Found = true;
            place.Header = i;
        }
    }
    place.BodyEnd = lines.size();
    return place;
}

const TLine *FindKey(const std::vector<TLine> &lines, const TSectionPlace &place,
                     std::string_view key)
{
    for (std::size_t i = place.Header + 1; i < place.BodyEnd; ++i) {
        if (lines[i].Kind == TLineKind::Key && SameName(lines[i].Name, key))
            return &lines[i];
    }
    return nullptr;
}

std::string LineEndOf(std::string_view bytes, const std::vector<TLine> &lines)
{
    if (lines.empty() || lines.front().Next == lines.front().End)
        return "\n";
    const TLine &first = lines.front();
    return std::string(bytes.substr(first.End, first.Next - first.End));
}

// ---- Files ---------------------------------------------------------------------------

enum class TReadResult { Ok, Missing, Failed };

// Reads a regular file whole. Anything else (directory, FIFO, device) is refused before a
// byte is read; O_NONBLOCK keeps a FIFO swapped in after the stat() from blocking open().
TReadResult ReadRegularFile(const std::string &path, std::string &bytes, struct stat &info)
{
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TReadResult::Missing : TReadResult::Failed;
    if (!S_ISREG(info.st_mode))
        return TReadResult::Failed;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return TReadResult::Failed;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return TReadResult::Failed;
    }
    bytes.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return TReadResult::Failed;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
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
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::string status;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0)
                status.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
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

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void SyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes bytes to a new temporary file beside target and renames it over target, so the
// file on disk is always either the old one or the new one.
bool ReplaceFile(const std::string &target, std::string_view bytes, mode_t mode,
                 const struct stat *old)
{
    std::string tempPath = target + ".XXXXXX";
    int fd = ::mkstemp(tempPath.data());
    if (fd < 0)
        return false;
    if (old != nullptr && (old->st_uid != ::geteuid() || old->st_gid != ::getegid())) {
        // Best effort: only root may give the file back to its owner; anyone else gets
        // the file as their own, which rename() cannot avoid.
        const int ignored = ::fchown(fd, old->st_uid, old->st_gid);
        (void)ignored;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok) {
        const TProfileBeforeRenameFn hook = BeforeRenameHook.load();
        ok = hook == nullptr || hook(tempPath);
    }
    if (ok)
        ok = ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int saved = errno;
        ::unlink(tempPath.c_str());
        errno = saved;
        return false;
    }
    SyncFolder(FolderOf(target));
    return true;
}

} // namespace

std::string ProfileReadValue(std::string_view fileBytes, std::string_view section,
                             std::string_view key)
{
    const std::vector<TLine> lines = SplitLines(fileBytes);
    const TSectionPlace place = FindSection(lines, section);
    if (!place.Found)
        return {};
    const TLine *line = FindKey(lines, place, key);
    if (line == nullptr)
        return {};
    std::string_view value = Trim(line->Value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, MaxProfileValue));
}

std::string ProfileWriteValue(std::string_view fileBytes, std::string_view section,
                              std::string_view key, std::string_view value)
{
    const std::vector<TLine> lines = SplitLines(fileBytes);
    const std::string eol = LineEndOf(fileBytes, lines);
    std::string keyLine = std::string(key) + "=" + std::string(value);
    std::string out;
    out.reserve(fileBytes.size() + section.size() + keyLine.size() + 8);

    const TSectionPlace place = FindSection(lines, section);
    if (!place.Found) {
        out.append(fileBytes);
        if (!lines.empty() && lines.back().Next == lines.back().End)
            out += eol;
        out += "[";
        out.append(section);
        out += "]" + eol + keyLine + eol;
        return out;
    }

    if (const TLine *line = FindKey(lines, place, key)) {
        // The key keeps its name as the file spells it; only its value changes.
        out.append(fileBytes.substr(0, line->Begin));
        out.append(line->Name);
        out += "=";
        out.append(value);
        out.append(fileBytes.substr(line->End));
        return out;
    }

    // A new key goes after the section's last key, so comments and blank lines that
    // follow it (often notes on the next section) stay where they are.
    std::size_t after = place.Header;
    for (std::size_t i = place.Header + 1; i < place.BodyEnd; ++i) {
        if (lines[i].Kind == TLineKind::Key)
            after = i;
    }
    const TLine &anchor = lines[after];
    if (anchor.Next == anchor.End) {
        out.append(fileBytes);
        out += eol + keyLine + eol;
    } else {
        // The new line ends like the line before it: in a file of mixed line ends the
        // first line's CR could otherwise join a following LF into one line end.
        out.append(fileBytes.substr(0, anchor.Next));
        out += keyLine;
        out.append(fileBytes.substr(anchor.End, anchor.Next - anchor.End));
        out.append(fileBytes.substr(anchor.Next));
    }
    return out;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    const std::string &path)
{
    std::string bytes;
    struct stat info {};
    if (ReadRegularFile(path, bytes, info) != TReadResult::Ok)
        return {};
    return ProfileReadValue(bytes, section, key);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string &path)
{
    if (path.empty())
        return false;

    // A link stays a link: the file it points to is the one replaced.
    std::string target;
    bool exists;
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) == 0) {
        char *real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr)
            return false;
        target = real;
        std::free(real);
        exists = true;
    } else if (errno == ENOENT) {
        target = path;
        exists = false;
    } else {
        return false;
    }

    std::string bytes;
    struct stat info {};
    if (exists) {
        if (ReadRegularFile(target, bytes, info) != TReadResult::Ok)
            return false;
        // rename() needs only the folder to be writable, so it would replace a file the
        // user may not write; refuse that here.
        if (::access(target.c_str(), W_OK) != 0)
            return false;
    }
    if (::access(FolderOf(target).c_str(), W_OK | X_OK) != 0)
        return false;

    const mode_t mode = exists ? (info.st_mode & 07777) : (0666 & ~CurrentUmask());
    return ReplaceFile(target, ProfileWriteValue(bytes, section, key, value), mode,
                       exists ? &info : nullptr);
}

void SetProfileWriteHook(TProfileWriteFn fn)
{
    WriteHook.store(fn);
}

void SetProfileBeforeRenameHook(TProfileBeforeRenameFn fn)
{
    BeforeRenameHook.store(fn);
}
