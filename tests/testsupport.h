#pragma once

// Fixtures the tests share, none of them with a window: files written byte by byte in a
// temporary folder that is the working folder meanwhile, a child process that runs
// without root's rights, and numbered card lists.

#include <QByteArray>
#include <QByteArrayView>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace Vantoro::TestSupport {

// A new empty folder under the system's temporary folder, removed with all its files when
// it goes.
class TScratchFolder {
public:
    TScratchFolder();
    TScratchFolder(const TScratchFolder &) = delete;
    TScratchFolder &operator=(const TScratchFolder &) = delete;

    QString Path() const { return FDir.path(); }
    QString FilePath(const QString &name) const { return FDir.filePath(name); }
    // Writes a file of the folder whole; a failure ends the program, since a fixture
    // that is not there makes every figure and verdict after it meaningless.
    void Write(const QString &name, QByteArrayView bytes) const;
    QByteArray Read(const QString &name) const;

private:
    QTemporaryDir FDir;
};

// A scratch folder under /tmp, named after the test, so that the unprivileged user of
// RunAsNobody can reach it once its mode allows: the test's own temporary folder may lie
// in a home folder nobody may enter.
class TSharedScratchFolder {
public:
    explicit TSharedScratchFolder(const QString &test);
    TSharedScratchFolder(const TSharedScratchFolder &) = delete;
    TSharedScratchFolder &operator=(const TSharedScratchFolder &) = delete;

    QString Path() const { return FDir.path(); }
    std::string File(const QString &name) const { return FDir.filePath(name).toStdString(); }
    bool Write(const QString &name, const QByteArray &bytes) const;
    // The file's bytes, or "<unreadable>".
    QByteArray Read(const QString &name) const;
    // The names in the folder or in its subfolder sub, hidden ones too, sorted.
    QStringList Entries(const QString &sub = QString()) const;

private:
    QTemporaryDir FDir;
};

// A scratch folder that is the current directory for its lifetime.
class TWorkFolder : public TScratchFolder {
public:
    TWorkFolder();
    ~TWorkFolder();

private:
    QByteArray FPrevious;
};

// A user's ids as the system's user list gives them, copied out of the list's one buffer
// that the next look-up overwrites; none when there is no such user.
struct TUserIds {
    uid_t Uid = 0;
    gid_t Gid = 0;
};
std::optional<TUserIds> UserIdsOf(const char *name);

// Waits for a child to end, through interruptions by signals: its exit code, or -1 when it
// did not exit normally.
int ExitCodeOf(pid_t child);

// Runs work in a child process that file permissions bind: as the unprivileged user
// "nobody" when the test runs as root, as the test's own user otherwise (a package build
// runs the tests without root). Standard output and error are flushed first, so the child
// does not write the parent's buffered lines again. Returns the child's exit code: 125 when
// it could not drop root, -1 when there is no user nobody, the child did not start or did
// not exit normally.
int RunAsNobody(const std::function<int()> &work);

// Opens the folder to every user, so a child that dropped root can use it.
void OpenToAll(const QString &path);

// A program run to its end: its exit status (-1 when it did not start, did not end within
// two minutes or ended by a signal) and what it wrote.
struct TRun {
    int Status = -1;
    QByteArray Out, Err;
};

// Runs program with arguments in folder (a null one: the current folder), input on its
// standard input, in environment.
TRun RunProgram(const QString &program, const QStringList &arguments, const QString &folder,
                const QByteArray &input = {},
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The names of the files in a folder, hidden ones included, sorted.
QStringList FilesIn(const QString &folder);

// A card list of n cards "k<i>|p<i>|m<i>", one per CR LF line.
QByteArray NumberedCards(int n);

} // namespace Vantoro::TestSupport
