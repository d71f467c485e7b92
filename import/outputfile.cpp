#include "import/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string SystemText(int errorCode)
{
    return std::strerror(errorCode);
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

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

mode_t CurrentUmask()
{
    // The tool has one thread, so setting the mask to learn it changes nothing for others.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

void SyncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

[[noreturn]] void Fail(const std::string &path, const std::string &what, int errorCode)
{
    throw EImportError("cannot write " + path + ": " + what + SystemText(errorCode));
}

// Moves temp to target without ever replacing a file there. Where the file system has no
// such rename, a hard link does the same.
bool RenameNoReplace(const std::string &temp, const std::string &target)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(temp.c_str(), target.c_str()) != 0)
        return false;
    ::unlink(temp.c_str());
    return true;
}

} // namespace

EFileError::EFileError(const std::string &path, int errorCode)
    : EImportError("cannot read " + path + ": " + SystemText(errorCode)), FErrorCode(errorCode)
{
}

std::string ReadInputFile(const std::string &path)
{
    const bool standardInput = path == "-";
    const int fd =
        standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw EFileError(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        if (!standardInput)
            ::close(fd);
        throw EFileError(path, EISDIR);
    }
    std::string bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            if (!standardInput)
                ::close(fd);
            throw EFileError(path, saved);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (!standardInput)
        ::close(fd);
    return bytes;
}

void CheckOutputFile(const std::string &path, bool force)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ELOOP)
            throw EImportError(path + " is a link in a loop of links, which never reach a file");
        // A link to nowhere would be replaced by a file, not followed: refuse it too.
        if (::lstat(path.c_str(), &info) == 0)
            throw EImportError(path + " is a link to a file that is not there");
        // No folder is made: a mistyped name should not leave folders behind.
        const std::string folder = FolderOf(path);
        if (::stat(folder.c_str(), &info) != 0 && errno == ENOENT)
            throw EImportError("cannot write " + path + ": the folder " + folder +
                               " is not there, and -o makes no folders");
        return;
    }
    if (!S_ISREG(info.st_mode))
        throw EImportError(path + " is there and is no regular file; it is not replaced");
    if (!force)
        throw EImportError(path + " is there already; --force replaces it");
}

void WriteOutputFile(const std::string &path, std::string_view bytes, bool force)
{
    CheckOutputFile(path, force);
    std::string target = path;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists) {
        char *real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr)
            Fail(path, "", errno);
        target = real;
        std::free(real);
        // rename() needs only the folder to be writable, so it would replace a file the
        // user may not write; that is refused here.
        if (::access(target.c_str(), W_OK) != 0)
            Fail(path, "", errno);
    }
    const mode_t mode = exists ? (info.st_mode & 07777) : (0666 & ~CurrentUmask());

    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        Fail(path, "no new file beside it: ", errno);
    if (exists && (info.st_uid != ::geteuid() || info.st_gid != ::getegid())) {
        // Only root may give the file back to its owner; anyone else makes it their own.
        const int ignored = ::fchown(fd, info.st_uid, info.st_gid);
        (void)ignored;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok) {
        ok = force ? ::rename(temp.c_str(), target.c_str()) == 0 : RenameNoReplace(temp, target);
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (saved == EEXIST)
            throw EImportError(path + " is there already; --force replaces it");
        Fail(path, "", saved);
    }
    SyncFolder(FolderOf(target));
}

void WriteStandardOutput(std::string_view bytes)
{
    if (!WriteAll(STDOUT_FILENO, bytes))
        throw EImportError("cannot write to standard output: " + SystemText(errno));
}
