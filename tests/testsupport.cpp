/*
 * Gives the tests temporary folders, child processes and generated card lists. TScratchFolder and
 * TWorkFolder end the program when their folder cannot be set up, while Write and Read of
 * TSharedScratchFolder hand a failure back to the caller. RunAsNobody forks, drops root in the
 * child if there is root to drop, and leaves the wait to ExitCodeOf; RunProgram starts a separate
 * program through QProcess and gathers its exit code and output.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Vantoro::TestSupport {

TScratchFolder::TScratchFolder()
{
    if (!FDir.isValid())
        qFatal("cannot make a temporary folder");
}

void TScratchFolder::Write(const QString &name, QByteArrayView bytes) const
{
    QFile file(FilePath(name));
    // The flush is checked too, since a full disk may only show when QFile hands its buffer to the
    // system.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush())
        qFatal("cannot write the fixture file %s", qPrintable(FilePath(name)));
}

QByteArray TScratchFolder::Read(const QString &name) const
{
    QFile file(FilePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TWorkFolder::TWorkFolder() : FPrevious(QDir::currentPath().toLocal8Bit())
{
    if (!QDir::setCurrent(Path()))
        qFatal("cannot enter a temporary folder");
}

// This body runs before the base class removes the folder, so the process has left the folder by
// then.
TWorkFolder::~TWorkFolder()
{
    QDir::setCurrent(QString::fromLocal8Bit(FPrevious));
}

std::optional<TUserIds> UserIdsOf(const char *name)
{
    const passwd *user = ::getpwnam(name);
    if (user == nullptr)
        return std::nullopt;
    return TUserIds{user->pw_uid, user->pw_gid};
}

int ExitCodeOf(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunAsNobody(const std::function<int()> &work)
{
    const bool root = ::geteuid() == 0;
    const std::optional<TUserIds> nobody = root ? UserIdsOf("nobody") : std::nullopt;
    if (root && !nobody)
        return -1;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    // Groups go first and the user last: after setuid the child has no right left to change the
    // others. _exit skips the exit handlers and stdio buffers copied from the parent.
    if (child == 0) {
        // A child still root would pass every permission check that the test relies on.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(nobody->Gid) != 0 ||
                     ::setuid(nobody->Uid) != 0 || ::geteuid() == 0))
            ::_exit(125);
        ::_exit(work());
    }
    return ExitCodeOf(child);
}

void OpenToAll(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), 0777);
}

QByteArray NumberedCards(int n)
{
    QByteArray bytes;
    // For i = 2 the line is "k2|p2|m2", as replace fills all three places; n = 0 gives an empty
    // list.
    for (int i = 0; i < n; ++i)
        bytes += QByteArray("k%1|p%1|m%1\r\n").replace("%1", QByteArray::number(i));
    return bytes;
}

TRun RunProgram(const QString &program, const QStringList &arguments, const QString &folder,
                const QByteArray &input, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForStarted(60000))
        return {};
    if (!input.isEmpty())
        process.write(input);
    // Closed even when there was no input, or a program that reads to the end of its input would
    // wait until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// QDir::System keeps entries such as broken links and pipes, which QDir::Files alone would leave
// out.
QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                  QDir::Name);
}

TSharedScratchFolder::TSharedScratchFolder(const QString &test)
    : FDir(QStringLiteral("/tmp/%1-XXXXXX").arg(test))
{
}

bool TSharedScratchFolder::Write(const QString &name, const QByteArray &bytes) const
{
    QFile file(FDir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray TSharedScratchFolder::Read(const QString &name) const
{
    QFile file(FDir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList TSharedScratchFolder::Entries(const QString &sub) const
{
    return QDir(FDir.filePath(sub))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

} // namespace Vantoro::TestSupport
