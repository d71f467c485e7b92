/*
 * Reads the input whole into memory and puts finished lists on disk or standard output, turning
 * failures into EImportError texts fit for the user. An output path is first resolved to an open
 * folder and a name in it, and later steps work on that pair instead of walking the path again.
 * Refuse is the one place where a file status becomes a message. A caller that writes into a
 * folder of its own makes the folder first, then locks it, then writes.
 */
#include "import/outputfile.h"

#include "base/fileio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>

using namespace Vantoro::Base;

namespace Vantoro::Import {

namespace {

std::string SystemText(int errorCode)
{
    return std::strerror(errorCode);
}

[[noreturn]] void Fail(const std::string &path, int errorCode)
{
    throw EImportError("cannot write " + path + ": " + SystemText(errorCode));
}

const char *const ForeignLinkText =
    "a link that another user made in a folder that everyone may write to; it is not followed";

// The refusal of a status other than Ok, with the errno it came with; failedAt, where the
// walk to path stopped when that was not at path itself (TFileTarget::FailedAt).
[[noreturn]] void Refuse(const std::string &path, TFileStatus status, int errorCode,
                         const std::string &failedAt = {})
{
    switch (status) {
    case TFileStatus::DanglingLink:
        throw EImportError(path + " is a link to a file that is not there");
    case TFileStatus::ForeignLink:
        if (!failedAt.empty() && failedAt != path)
            throw EImportError(path + ": " + failedAt + " on the way to it is " + ForeignLinkText);
        throw EImportError(path + " is " + ForeignLinkText);
    case TFileStatus::NotRegular:
        throw EImportError(path + " is there and is no regular file; it is not replaced");
    case TFileStatus::Exists:
        throw EImportError(path + " is there already; --force replaces it");
    case TFileStatus::Ok:
    case TFileStatus::Failed:
        break;
    }
    // Exists, NotRegular and the link cases have thrown by now, so errorCode counts only for Ok
    // and Failed; callers that pass one of the others may give 0.
    if (errorCode == ELOOP)
        throw EImportError(path + " is a link whose links loop, or lead on through more than " +
                           std::to_string(MaxLinkHops) + " links");
    Fail(path, errorCode);
}

// The folder part by text alone: "list.txt" gives ".", "/list.txt" gives "/", and "a/b.txt" gives
// "a".
std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

TFileTarget Resolve(const std::string &path)
{
    TFileTarget target;
    const TFileStatus status = ResolveTarget(path, TDanglingLink::Refuse, target);
    if (status != TFileStatus::Ok) {
        // Saved at once, since the stat below overwrites errno.
        const int errorCode = errno;
        // No folder is made: a mistyped name should not leave folders behind.
        struct stat info {};
        const std::string folder = FolderOf(path);
        // ENOENT alone does not say what is missing, so the folder is looked up too; only when it
        // is absent as well does the message blame the folder.
        if (errorCode == ENOENT && ::stat(folder.c_str(), &info) != 0 && errno == ENOENT)
            throw EImportError("cannot write " + path + ": the folder " + folder +
                               " is not there, and -o makes no folders");
        Refuse(path, status, errorCode, target.FailedAt);
    }
    return target;
}

void OnEndSignal(int signal)
{
    // The pending file goes first, because the raise ends the program. With the default action
    // back in place, the parent process sees a death by this signal, not an ordinary exit.
    RemovePendingNewFile();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

EFileError::EFileError(const std::string &path, int errorCode)
    : EImportError("cannot read " + path + ": " + SystemText(errorCode)), FErrorCode(errorCode)
{
}

std::string SizeText(std::uint64_t bytes)
{
    const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    int unit = -1;
    std::uint64_t amount = bytes;
    // Divides only while nothing is lost, so the text is exact: 1048576 becomes "1 MiB", 1572864
    // stops at "1536 KiB", and 1500 stays "1500 bytes". The bound of 5 keeps unit within the
    // table.
    while (amount >= 1024 && amount % 1024 == 0 && unit < 5) {
        amount /= 1024;
        ++unit;
    }
    if (unit < 0)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    return std::to_string(amount) + " " + units[unit];
}

std::string ReadInputFile(const std::string &path, std::uint64_t maxInput)
{
    const bool standardInput = path == "-";
    // Stays empty for standard input, so that descriptor is used without being owned here.
    TFd opened;
    if (!standardInput) {
        opened = TFd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
        if (!opened)
            throw EFileError(path, errno);
    }
    const int fd = standardInput ? STDIN_FILENO : opened.Get();
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw EFileError(path, errno);
    // Opening a folder for reading succeeds, so it has to be turned away here.
    if (S_ISDIR(info.st_mode))
        throw EFileError(path, EISDIR);
    const auto tooLong = [&] {
        return EImportError((standardInput ? std::string("standard input") : path) +
                            " holds more than " + SizeText(maxInput) +
                            ", the input limit; --max-input SIZE sets another");
    };
    // A regular file is read to the size it has now, which a sparse file or one still
    // being written may make far larger than its data: that size is held to the limit too.
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > maxInput)
        throw tooLong();
    std::string bytes;
    TStringSink sink(bytes);
    // Where size_t is narrower than 64 bits, a plain cast could wrap a huge limit to a small one.
    const std::size_t limit = static_cast<std::size_t>(
        std::min<std::uint64_t>(maxInput, static_cast<std::uint64_t>(SIZE_MAX)));
    switch (ReadOpenFile(fd, info, limit, sink)) {
    case TReadStatus::Ok:
        return bytes;
    case TReadStatus::TooLong:
        throw tooLong();
    default:
        throw EFileError(path, errno);
    }
}

void CheckOutputFile(const std::string &path, bool force)
{
    const TFileTarget target = Resolve(path);
    struct stat info {};
    // A link at the path was already resolved, so the name is looked at as it stands, without
    // following another link. ENOENT is the good case: the file will be new.
    if (::fstatat(target.Folder.Get(), target.Name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            Fail(path, errno);
        return;
    }
    if (!S_ISREG(info.st_mode))
        Refuse(path, TFileStatus::NotRegular, 0);
    if (!force)
        Refuse(path, TFileStatus::Exists, 0);
}

void WriteOutputFile(const std::string &path, std::string_view bytes, bool force)
{
    // Resolves afresh and passes force on to ReplaceFile, so the write does not rely on an earlier
    // CheckOutputFile, whose answer may be out of date.
    const TFileTarget target = Resolve(path);
    // The list is the old one or the new one, never a mix: no write into the file itself.
    const TReplaceRules rules{.ReplaceExisting = force, .InPlace = false};
    const TFileStatus status =
        ReplaceFile(target.Folder.Get(), target.Name, std::span(&bytes, 1), rules);
    if (status != TFileStatus::Ok)
        Refuse(path, status, errno);
}

void MakeOutputFolders(const std::string &folder)
{
    std::string failedAt;
    const TFileStatus status = MakeFolders(folder, failedAt);
    if (status == TFileStatus::Ok)
        return;
    const int errorCode = errno;
    // Goes through Refuse so that the message names the link where the walk stopped, not just the
    // folder asked for.
    if (status == TFileStatus::ForeignLink)
        Refuse(folder, status, errorCode, failedAt);
    throw EImportError("cannot make the folder " + (failedAt.empty() ? folder : failedAt) + ": " +
                       SystemText(errorCode));
}

TFd LockOutputFolder(const std::string &folder, bool make)
{
    TFd lock;
    std::string failedAt;
    const std::string path = folder + "/" + FolderLockName;
    switch (LockFolder(folder, make, lock, failedAt)) {
    case TLockStatus::Taken:
    // Absent raises nothing, so a caller that must hold the lock has to test the returned TFd.
    case TLockStatus::Absent:
        return lock;
    case TLockStatus::Held:
        throw EImportError("the list in " + folder + " is open in a drill: close the drill first");
    case TLockStatus::ForeignLink:
        // Refuse never returns, so this case does not run on into the next.
        Refuse(path, TFileStatus::ForeignLink, 0, failedAt);
    case TLockStatus::NotRegular:
        throw EImportError(path + " is no regular file; the list's lock cannot be taken");
    case TLockStatus::Failed:
        break;
    }
    Fail(path, errno);
}

void WriteStandardOutput(std::string_view bytes)
{
    if (!WriteAll(STDOUT_FILENO, bytes))
        throw EImportError("cannot write to standard output: " + SystemText(errno));
}

void RemoveNewFileOnEndSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        // A signal ignored from the start, as nohup does with SIGHUP, stays ignored; a handler
        // here would let it end the program after all.
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        // Clears what the query filled in, so no old flags carry over into the new handler.
        action = {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace Vantoro::Import
