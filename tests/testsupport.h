#pragma once

// Fixtures the tests share, none of them with a window: files written byte by byte in a
// temporary folder that is the working folder meanwhile, a child process that runs
// without root's rights, and numbered card lists.

#include <functional>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Makes a temporary folder the current directory for its lifetime.
class TWorkFolder {
public:
    TWorkFolder();
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder &) = delete;
    TWorkFolder &operator=(const TWorkFolder &) = delete;

    QString Path() const { return FDir.path(); }
    QString FilePath(const QString &name) const { return FDir.filePath(name); }
    void Write(const QString &name, const QByteArray &bytes) const;
    QByteArray Read(const QString &name) const;

private:
    QTemporaryDir FDir;
    QByteArray FPrevious;
};

// Runs work in a child process as the unprivileged user "nobody"; returns its exit code,
// or -1 when the child did not exit normally.
int RunAsNobody(const std::function<int()> &work);

// Opens the folder to every user, so a child that dropped root can use it.
void OpenToAll(const QString &path);

// A card list of n cards "k<i>|p<i>|m<i>", one per CR LF line.
QByteArray NumberedCards(int n);
