#include "import/importrun.h"

#include "base/bytebuffer.h"
#include "base/errors.h"
#include "base/fileio.h"
#include "base/lettercase.h"
#include "import/kanjicards.h"
#include "import/kanjidic.h"
#include "import/listcheck.h"
#include "import/listname.h"
#include "import/messagetext.h"
#include "import/outputfile.h"
#include "import/review.h"
#include "import/writtencheck.h"
#include "settings/settingsfile.h"
#include "studylist/kanjilist.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Vantoro::Import {

using namespace Base;
using namespace StudyList;

namespace {

// Every message goes out here, one line each: what a source or a name brings in cannot
// break the line or reach the terminal as a control sequence.
void Say(TToolOutput &output, const QString &text)
{
    output.WriteMessage(
        QStringLiteral("vantoro-import: %1\n").arg(WithoutControls(text)).toUtf8().toStdString());
}

void Report(TToolOutput &output, const QString &source, std::vector<TImportNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TImportNote &a, const TImportNote &b) { return a.Line < b.Line; });
    for (const TImportNote &note : notes)
        Say(output, note.Line != 0
                        ? QStringLiteral("%1:%2: %3").arg(source).arg(note.Line).arg(note.Text)
                        : QStringLiteral("%1: %2").arg(source, note.Text));
}

QString Cards(std::int64_t count)
{
    return count == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(count);
}

QString PathText(const std::string &path)
{
    return path == "-" ? QStringLiteral("standard input") : ShownName(path);
}

// An error's text with the request's file names as the messages show them: the file
// layer puts them in as they are.
QString ErrorText(const std::exception &error, const TImportRequest &request,
                  const std::string &outputPath)
{
    std::string text = error.what();
    for (const std::string *path : {&request.InputPath, &outputPath, &request.OnlyKanjiPath}) {
        const QString shown = PathText(*path);
        if (path->empty() || *path == "-" || shown == QString::fromUtf8(*path))
            continue;
        const std::string replacement = shown.toStdString();
        for (std::size_t at = text.find(*path); at != std::string::npos;
             at = text.find(*path, at + replacement.size()))
            text.replace(at, path->size(), replacement);
    }
    return QString::fromUtf8(text);
}

// A card list written as a drill's kanjilst.txt (in any letter case) where that folder's
// settings file is there: its start is set back to 1, as for a named list, since the old
// place means nothing in the new list. Only the start changes, and no settings file is
// made. False when that could not be done.
bool ResetStartBeside(const std::string &path)
{
    const auto [folder, name] = SplitPath(path);
    if (!EqualIgnoringAsciiCase(name, KanjiListFileName))
        return true;
    const std::string settings = PathInAnyLetterCase(folder, "Vantoro.ini");
    struct stat info {};
    if (::lstat(settings.c_str(), &info) != 0)
        return true;
    return Settings::ResetSettingStart(settings);
}

// The block of a list read for the checker, sized once to the file.
class TBufferSink final : public TByteSink {
public:
    explicit TBufferSink(TByteBuffer &buffer) : FBuffer(buffer) {}
    void Reserve(std::size_t size) override
    {
        if (size > FBuffer.Size())
            FBuffer.Reserve(size - FBuffer.Size());
    }
    char *Resize(std::size_t size) override
    {
        if (size <= FBuffer.Size()) {
            FBuffer.Truncate(size);
        } else {
            const std::size_t added = size - FBuffer.Size();
            PrepareBlock(FBuffer.Reserve(added), added);
            FBuffer.Grow(added);
        }
        return const_cast<char *>(FBuffer.Data());
    }

private:
    TByteBuffer &FBuffer;
};

// A card list file read once, whole, for the checker: bytes (the 0x1A and what follows
// it too) and set, the record set the drill's loader makes of the bytes before the 0x1A.
// The set owns the block and keeps it in place, so bytes stays valid as long as set: a
// second copy of a list of ten million cards would cost another 400 MB. The file is
// opened as the loader opens it, so a folder, a FIFO or a device is refused at once,
// where reading one could wait for ever.
void ReadListToCheck(const std::string &path, std::string_view &bytes, TRecordSet &set)
{
    TFd file;
    struct stat info {};
    switch (OpenRegularFile(AT_FDCWD, path.c_str(), 0, file, info)) {
    case TReadStatus::Ok:
        break;
    case TReadStatus::NotRegular:
        throw EInOutError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    default:
        throw EInOutError(errno);
    }
    TByteBuffer buffer;
    TBufferSink sink(buffer);
    if (ReadOpenFile(file.Get(), info, 0, sink) != TReadStatus::Ok)
        throw EInOutError(errno);
    bytes = buffer.View();
    buffer.Truncate(std::min(bytes.size(), bytes.find('\x1A')));
    set = ParseKanjiList(std::move(buffer));
}

// A name beside path that no file has, for the converted list before it replaces the file:
// path with ".utf8", else ".utf8.2", ".utf8.3" and on; empty when none of the first hundred
// is free (a name too long for one more suffix among them).
std::string FreeNameBeside(const std::string &path)
{
    for (int k = 1; k <= 100; ++k) {
        const std::string name =
            path + ".utf8" + (k == 1 ? std::string() : "." + std::to_string(k));
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0 && errno == ENOENT)
            return name;
    }
    return {};
}

// Findings on standard output, where an editor or a script reads them; the list is read
// by the drill's own loader, and nothing is written.
int RunCheck(const TImportRequest &request, TToolOutput &output)
{
    const std::string path =
        request.ListName.empty() ? request.InputPath : ListFilePath(request.ListName);
    const QString name = PathText(path);
    TRecordSet set;
    std::string read;
    std::string_view bytes;
    try {
        if (path != "-")
            ReadListToCheck(path, bytes, set);
    } catch (const EInOutError &error) {
        throw EImportError(
            QStringLiteral("cannot read %1: %2")
                .arg(name, QString::fromLocal8Bit(std::strerror(error.ErrorCode()))));
    }
    if (path == "-") {
        read = ReadInputFile(path);
        bytes = read;
        set = ParseKanjiList(bytes);
    }
    if (request.CountOnly)
        return output.WriteText(std::to_string(set.Count()) + "\n") ? 0 : 2;
    // Written a block at a time: the findings of a list of millions of cards can take
    // megabytes as one text.
    constexpr std::size_t Block = 64 * 1024;
    bool found = false;
    std::string text;
    TCheckSource source;
    source.Typed = true;
    if (path != "-") {
        source.Path = path;
        source.FreeName = FreeNameBeside(path);
    }
    bool written = true;
    // Each finding is written as it is found, so that a list of millions of them is never
    // held; once a write fails the rest are only counted.
    CheckCardList(bytes, set, source, [&](TCheckFinding &&finding) {
        found = found || finding.Kind != TFindingKind::Summary;
        if (!written)
            return;
        text += (finding.Line != 0
                     ? QStringLiteral("%1:%2: %3\n").arg(name).arg(finding.Line).arg(finding.Text)
                     : QStringLiteral("%1: %2\n").arg(name, finding.Text))
                    .toStdString();
        if (text.size() >= Block) {
            written = output.WriteText(text);
            text.clear();
        }
    });
    if (!written || !output.WriteText(text))
        return 2;
    return found ? 1 : 0;
}

// Every named list with the number of cards the drill loads from it and the number its
// review would take now (0 without a history), "NAME COUNT REVIEW" a line on standard output, in
// the byte order of the names; a folder of the lists folder whose cards cannot be counted (its name
// is no list name, it has no card list) is said instead, and the rest are still counted. Names are
// shown as every message shows names, so a folder made by hand with a line break or an escape
// sequence in its name can neither forge a line nor reach the terminal as a control sequence. The
// card list is found in any letter case, as the drill finds it. Each line is written as soon as it
// is known, so the messages stand among the lines they belong between.
int RunLists(TToolOutput &output)
{
    const std::string folder = ListsFolder();
    std::vector<std::string> names;
    {
        DIR *dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            if (errno == ENOENT)
                return 0;
            throw EImportError(
                QStringLiteral("cannot read the folder %1: %2")
                    .arg(ShownName(folder), QString::fromLocal8Bit(std::strerror(errno))));
        }
        while (const dirent *entry = ::readdir(dir)) {
            struct stat info {};
            // A name starting with "." is hidden, "." and ".." among them; a link to a
            // folder is a list folder too.
            if (entry->d_name[0] != '.' && ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 &&
                S_ISDIR(info.st_mode))
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    bool allCounted = true;
    for (const std::string &name : names) {
        const QString shown = ShownName(name);
        std::string path;
        try {
            CheckListName(name);
            path = PathInAnyLetterCase(folder + "/" + name, KanjiListFileName);
            const std::int32_t count = LoadKanjiList(path).Count();
            const std::int64_t review = ReviewCount(folder + "/" + name);
            if (!output.WriteText(
                    (shown + QStringLiteral(" %1 %2\n").arg(count).arg(review)).toStdString()))
                return 2;
            continue;
        } catch (const EImportError &error) {
            Say(output, shown + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        } catch (const EInOutError &error) {
            Say(output, QStringLiteral("%1: cannot read %2: %3")
                            .arg(shown, PathText(path),
                                 QString::fromLocal8Bit(std::strerror(error.ErrorCode()))));
        }
        allCounted = false;
    }
    return allCounted ? 0 : 1;
}

// The folders of the lists folder that hold a card list (in any letter case, or a link to
// one) under a list name; none when there is no lists folder.
std::vector<std::string> ListNames()
{
    const std::string folder = ListsFolder();
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        if (errno == ENOENT)
            return names;
        throw EImportError(
            QStringLiteral("cannot read the folder %1: %2")
                .arg(ShownName(folder), QString::fromLocal8Bit(std::strerror(errno))));
    }
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info {};
        if (entry->d_name[0] == '.' || ::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0 ||
            !S_ISDIR(info.st_mode))
            continue;
        try {
            CheckListName(entry->d_name);
        } catch (const EImportError &) {
            continue;
        }
        const std::string list =
            PathInAnyLetterCase(folder + "/" + entry->d_name, KanjiListFileName);
        if (::lstat(list.c_str(), &info) == 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// The edits (a character put in, taken out or changed) that make one name the other,
// counted in characters, not bytes.
std::size_t EditDistance(const std::string &a, const std::string &b)
{
    const QList<uint> from = QString::fromUtf8(a).toUcs4();
    const QList<uint> to = QString::fromUtf8(b).toUcs4();
    std::vector<std::size_t> row(to.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = j;
    for (qsizetype i = 0; i < from.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i + 1;
        for (qsizetype j = 0; j < to.size(); ++j) {
            const std::size_t above = row[j + 1];
            row[j + 1] = std::min({above + 1, row[j] + 1, diagonal + (from[i] == to[j] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// The names of the lists, one a line, the nearest to the request's name first and names
// as near in byte order: the lists a mistyped name most likely meant.
int RunNearLists(const TImportRequest &request, TToolOutput &output)
{
    std::vector<std::pair<std::size_t, std::string>> near;
    for (std::string &name : ListNames())
        near.emplace_back(EditDistance(name, request.NearName), std::move(name));
    std::sort(near.begin(), near.end());
    std::string text;
    for (const auto &[distance, name] : near)
        text += ShownName(name).toStdString() + "\n";
    return output.WriteText(text) ? 0 : 2;
}

// The program a lock runs, for the handler that passes the end signals on to it.
std::atomic<pid_t> LockedProgram{0};

void PassOnEndSignal(int signal)
{
    if (const pid_t program = LockedProgram.load(); program > 0)
        ::kill(program, signal);
}

// The request's program run in its folder while this process holds the folder's lock,
// waited for, and its exit status given back (128 and the signal's number when a signal
// ended it). The lock's descriptor is closed on exec, so neither the program nor anything
// it starts holds the lock: it ends with this process, when the program ends or crashes,
// even while an editor the drill started is still open. Ctrl+C and Ctrl+\ are left to the
// program; SIGTERM and SIGHUP are passed on to it.
int RunLocked(const TImportRequest &request, TToolOutput &output)
{
    const std::string &folder = request.InputPath;
    const QString shown = ShownName(folder);
    TFd lock;
    std::string failedAt;
    switch (LockFolder(folder, true, lock, failedAt)) {
    case TLockStatus::Taken:
        break;
    case TLockStatus::Held:
        throw EImportError(QStringLiteral("the list in %1 is open in a drill already; a list is "
                                          "drilled in one drill at a time")
                               .arg(shown));
    case TLockStatus::Failed:
        // A folder the learner may only read still starts: its drill cannot write there,
        // so a second one can do no harm either.
        if (errno == EACCES || errno == EROFS || errno == EPERM) {
            Say(output, QStringLiteral("cannot make the lock file %1 in %2: %3; the drill starts "
                                       "without a lock")
                            .arg(QString::fromUtf8(FolderLockName), shown,
                                 QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        throw EImportError(QStringLiteral("cannot lock %1: %2")
                               .arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    case TLockStatus::ForeignLink:
        throw EImportError(QStringLiteral("cannot lock %1: %2 on the way is a link that another "
                                          "user made in a folder that everyone may write to; it "
                                          "is not followed")
                               .arg(shown, ShownName(failedAt)));
    case TLockStatus::NotRegular:
    case TLockStatus::Absent:
        throw EImportError(QStringLiteral("cannot lock %1: its %2 is no regular file")
                               .arg(shown, QString::fromUtf8(FolderLockName)));
    }
    std::vector<char *> argv;
    for (const std::string &argument : request.Program)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t program = ::fork();
    if (program < 0)
        throw EImportError(
            QStringLiteral("cannot start %1: %2")
                .arg(ShownName(request.Program[0]), QString::fromLocal8Bit(std::strerror(errno))));
    if (program == 0) {
        if (::chdir(folder.c_str()) == 0)
            ::execvp(argv[0], argv.data());
        const int error = errno;
        const std::string line = "vantoro-import: cannot run " + request.Program[0] + " in " +
                                 folder + ": " + std::strerror(error) + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        ::_exit(error == ENOENT ? 127 : 126);
    }
    LockedProgram = program;
    struct sigaction ignore {
    }, passOn{}, old[4];
    ignore.sa_handler = SIG_IGN;
    passOn.sa_handler = PassOnEndSignal;
    sigemptyset(&ignore.sa_mask);
    sigemptyset(&passOn.sa_mask);
    const int ends[4] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    for (int i = 0; i < 4; ++i)
        ::sigaction(ends[i], i < 2 ? &ignore : &passOn, &old[i]);
    int status = 0;
    pid_t waited = 0;
    do
        waited = ::waitpid(program, &status, 0);
    while (waited < 0 && errno == EINTR);
    LockedProgram = 0;
    for (int i = 0; i < 4; ++i)
        ::sigaction(ends[i], &old[i], nullptr);
    if (waited < 0)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether name is one of the files Vantoro makes in a list's folder: its card list and
// settings (in any letter case, as the drill finds them), the lock, the history and the
// mark of a review.
bool IsListFile(const std::string &name)
{
    return EqualIgnoringAsciiCase(name, KanjiListFileName) ||
           EqualIgnoringAsciiCase(name, "Vantoro.ini") || name == FolderLockName ||
           name == "history.tsv" || name == ".vantoro-review-of";
}

// The named list removed: its lock taken without waiting, its folder renamed to a hidden
// name in the lists folder, so that no drill finds it by name any more, and then emptied
// and removed, when it holds nothing but the files Vantoro makes there. A folder with
// other files is named back and kept. A list that is a link is removed as the link only.
int RunRemove(const TImportRequest &request, TToolOutput &output)
{
    const std::string &name = request.ListName;
    const std::string lists = ListsFolder();
    const std::string folder = lists + "/" + name;
    const QString shown = ShownName(name);
    const auto systemText = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    TFd listsFolder;
    std::string failedAt;
    const TFileStatus opened = OpenFolderToWrite(lists, listsFolder, failedAt);
    struct stat info {};
    if (opened == TFileStatus::ForeignLink)
        throw EImportError(QStringLiteral("cannot remove the list %1: %2 on the way is a link "
                                          "that another user made in a folder that everyone may "
                                          "write to; it is not followed")
                               .arg(shown, ShownName(failedAt)));
    if (opened != TFileStatus::Ok ||
        ::fstatat(listsFolder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            throw EImportError(QStringLiteral("there is no list %1").arg(shown));
        throw EImportError(
            QStringLiteral("cannot remove the list %1: %2").arg(shown, systemText()));
    }
    if (S_ISLNK(info.st_mode)) {
        if (::unlinkat(listsFolder.Get(), name.c_str(), 0) != 0)
            throw EImportError(QStringLiteral("cannot remove the link %1: %2")
                                   .arg(ShownName(folder), systemText()));
        return output.WriteText(QStringLiteral("removed the link %1; the folder it leads to is "
                                               "kept\n")
                                    .arg(ShownName(folder))
                                    .toStdString())
                   ? 0
                   : 2;
    }
    if (!S_ISDIR(info.st_mode))
        throw EImportError(
            QStringLiteral("%1 is no list folder; it is kept").arg(ShownName(folder)));
    const TFd lock = LockOutputFolder(folder, true);

    const std::string hidden = ".vantoro-removed-" + std::to_string(::getpid());
    if (::renameat2(listsFolder.Get(), name.c_str(), listsFolder.Get(), hidden.c_str(),
                    RENAME_NOREPLACE) != 0)
        throw EImportError(
            QStringLiteral("cannot remove %1: %2").arg(ShownName(folder), systemText()));
    const std::string hiddenPath = lists + "/" + hidden;
    const auto nameBack = [&](const QString &why) {
        if (::renameat2(listsFolder.Get(), hidden.c_str(), listsFolder.Get(), name.c_str(),
                        RENAME_NOREPLACE) != 0)
            throw EImportError(why +
                               QStringLiteral("; it is kept as %1").arg(ShownName(hiddenPath)));
        throw EImportError(why + QStringLiteral("; it is kept"));
    };
    const TFd list(::openat(listsFolder.Get(), hidden.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DIR *dir = list ? ::fdopendir(::dup(list.Get())) : nullptr;
    if (dir == nullptr)
        nameBack(QStringLiteral("cannot read %1: %2").arg(ShownName(folder), systemText()));
    std::vector<std::string> files, others;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        if (file == "." || file == "..")
            continue;
        struct stat kind {};
        const bool plain = ::fstatat(list.Get(), file.c_str(), &kind, AT_SYMLINK_NOFOLLOW) == 0 &&
                           (S_ISREG(kind.st_mode) || S_ISLNK(kind.st_mode));
        (plain && IsListFile(file) ? files : others).push_back(file);
    }
    ::closedir(dir);
    if (!others.empty()) {
        std::sort(others.begin(), others.end());
        QStringList names;
        for (const std::string &other : others)
            names << ShownName(other);
        nameBack(QStringLiteral("%1 holds what Vantoro does not make there: %2")
                     .arg(ShownName(folder), names.join(QStringLiteral(", "))));
    }
    // The lock file goes last, so that the folder's lock holds while it is emptied.
    std::sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
        return (a == FolderLockName) < (b == FolderLockName) ||
               ((a == FolderLockName) == (b == FolderLockName) && a < b);
    });
    std::string text;
    for (const std::string &file : files) {
        if (::unlinkat(list.Get(), file.c_str(), 0) != 0)
            throw EImportError(QStringLiteral("cannot remove %1/%2: %3")
                                   .arg(ShownName(hiddenPath), ShownName(file), systemText()));
        text +=
            QStringLiteral("removed %1/%2\n").arg(ShownName(folder), ShownName(file)).toStdString();
    }
    if (::unlinkat(listsFolder.Get(), hidden.c_str(), AT_REMOVEDIR) != 0)
        throw EImportError(QStringLiteral("cannot remove the folder %1: %2")
                               .arg(ShownName(hiddenPath), systemText()));
    text += QStringLiteral("removed %1\n").arg(ShownName(folder)).toStdString();
    return output.WriteText(text) ? 0 : 2;
}

// A list made from the request's source. outputPath: the file written, that of the named
// list when there is one.
int RunImport(const TImportRequest &request, const std::string &outputPath, TToolOutput &output)
{
    const TSource &from = *request.Source;
    QString source = PathText(request.InputPath);
    const bool toList = !request.ListName.empty();
    const bool toFile = !outputPath.empty();
    // A refused output is refused before the input is read. A named list's folder is made
    // when the list is written, so a list that has none yet has nothing to refuse.
    struct stat listFolder {};
    const bool listFolderThere =
        toList && ::stat(ListFolder(request.ListName).c_str(), &listFolder) == 0;
    if (toFile && (!toList || listFolderThere))
        CheckOutputFile(outputPath, request.Force);
    // The folder's lock is held from here to the end of the run: a list open in a drill is
    // refused before any work, and no drill starts in the folder while its card list and
    // settings are written, whose close would write the old start back. -o takes the lock
    // of a folder that has a lock file and makes none.
    TFd lock;
    if (listFolderThere)
        lock = LockOutputFolder(ListFolder(request.ListName), true);
    else if (toFile && !toList)
        lock = LockOutputFolder(SplitPath(outputPath).first, false);

    TSourceOptions options = request.Options;
    const TReadInput read = [&request](const std::string &path) {
        return ReadInputFile(path, request.MaxInput);
    };
    std::string bytes;
    try {
        if (from.Read) {
            TSourceFile file = from.Read(request.InputPath, read, options);
            source = PathText(file.Path);
            bytes = std::move(file.Bytes);
        } else {
            bytes = read(request.InputPath);
        }
    } catch (const EFileError &error) {
        if (!from.Package.empty() && error.ErrorCode() == ENOENT)
            throw EImportError(QStringLiteral("no dictionary at %1: %2 comes with the "
                                              "Debian package %3 (apt install %3)")
                                   .arg(source, QString::fromUtf8(from.Dictionary),
                                        QString::fromUtf8(from.Package)));
        throw;
    }

    if (from.InputLimit)
        from.InputLimit(options, request.MaxInput);
    std::int64_t undecodableSelection = 0;
    if (!request.OnlyKanjiPath.empty()) {
        TKanjiSelection selection =
            KanjiOfText(ReadInputFile(request.OnlyKanjiPath, request.MaxInput));
        Report(output, PathText(request.OnlyKanjiPath), selection.Notes);
        undecodableSelection = selection.Undecodable;
        from.KanjiChoice(options)->OnlyKanji = std::move(selection.Kanji);
    }

    // The list is the one copy of the cards of a source that streams them: room for twice
    // the input is taken at once (untouched pages take no memory), so that it never moves.
    TImportResult result;
    TCardListWriter writer(request.Write, from.Stream ? 2 * bytes.size() + 4096 : 0);
    try {
        result = from.Stream ? from.Stream(bytes, options, writer) : from.Convert(bytes, options);
    } catch (const EImportError &error) {
        throw EImportError(source + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    std::string().swap(bytes);
    std::vector<TImportNote> notes = std::move(result.Notes);
    TCardList list;
    try {
        for (const TImportCard &card : result.Cards)
            writer.Add(card);
        std::vector<TImportCard>().swap(result.Cards);
        list = writer.Finish();
    } catch (const EImportError &) {
        Report(output, source, notes);
        throw;
    }
    notes.insert(notes.end(), list.Notes.begin(), list.Notes.end());
    // Every list is checked before it is written: a card that may not be what its source
    // meant is said, and the status is 1.
    const TWrittenCheck check = CheckWrittenList(list, from.Place);
    notes.insert(notes.end(), check.Notes.begin(), check.Notes.end());
    Report(output, source, notes);
    const std::int64_t leftOut = result.LeftOut + list.LeftOut;
    // A list of no card would only make the drill fail at its start.
    if (list.Written == 0) {
        if (!result.Filters.isEmpty())
            throw EImportError(QStringLiteral("%1: no kanji passes %2: nothing written")
                                   .arg(source, result.Filters));
        throw EImportError(leftOut > 0 ? QStringLiteral("%1: every card was left out: nothing "
                                                        "written")
                                             .arg(source)
                                       : QStringLiteral("%1: no card in the source: nothing "
                                                        "written")
                                             .arg(source));
    }
    bool settingsKept = true;
    if (toList)
        settingsKept = WriteNamedList(request.ListName, list.Bytes, request.Force, lock);
    else if (toFile) {
        WriteOutputFile(outputPath, list.Bytes, request.Force);
        settingsKept = ResetStartBeside(outputPath);
    } else
        output.WriteList(list.Bytes);
    Say(output, QStringLiteral("%1 written%2, %3 left out, %4 replaced, %5 empty skipped")
                    .arg(Cards(list.Written),
                         toFile ? QStringLiteral(" to %1").arg(PathText(outputPath)) : QString())
                    .arg(leftOut)
                    .arg(list.Replaced)
                    .arg(list.Empty));
    if (!settingsKept)
        Say(output, QStringLiteral("cannot set the start back to 1 in the list's Vantoro.ini: the "
                                   "drill starts where the old list was left"));
    return leftOut > 0 || result.Incomplete > 0 || check.Doubtful || undecodableSelection > 0 ||
                   !settingsKept
               ? 1
               : 0;
}

} // namespace

void TStandardStreams::WriteList(std::string_view bytes)
{
    WriteStandardOutput(bytes);
}

bool TStandardStreams::WriteText(std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

void TStandardStreams::WriteMessage(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::optional<TImportRequest> ParseToolArguments(const std::vector<std::string> &arguments,
                                                 TToolOutput &output)
{
    try {
        return ParseCommandLine(arguments);
    } catch (const EImportError &error) {
        Say(output, QString::fromUtf8(error.what()));
        Say(output, QStringLiteral("\"vantoro-import --help\" lists the options"));
        return std::nullopt;
    }
}

int RunRequest(const TImportRequest &request, TToolOutput &output)
{
    if (request.Help || request.Version)
        return output.WriteText(request.Help ? UsageText() : VersionText()) ? 0 : 2;
    std::string outputPath = request.OutputPath;
    try {
        if (request.Command == TToolCommand::Check)
            return RunCheck(request, output);
        if (request.Command == TToolCommand::ListFolder)
            return output.WriteText(ListFolder(request.ListName) + "\n") ? 0 : 2;
        if (request.Command == TToolCommand::Lists)
            return request.NearName.empty() ? RunLists(output) : RunNearLists(request, output);
        if (request.Command == TToolCommand::Lock)
            return RunLocked(request, output);
        if (request.Command == TToolCommand::Remove)
            return RunRemove(request, output);
        if (!request.ListName.empty())
            outputPath = ListFilePath(request.ListName);
        return RunImport(request, outputPath, output);
    } catch (const EImportError &error) {
        Say(output, ErrorText(error, request, outputPath));
    } catch (const std::exception &error) {
        Say(output, QStringLiteral("internal error, nothing written: %1")
                        .arg(ErrorText(error, request, outputPath)));
    }
    return 2;
}

} // namespace Vantoro::Import
