#pragma once

// Fixtures the tests share: files written byte by byte in a temporary folder, a working
// folder that is restored, a watcher that answers modal messages, and a child process
// that runs without root's rights.

#include "app/application.h"

#include <functional>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <string>

class QTimer;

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

struct TSeenMessage {
    QString Kind; // "InfoMessage" or "ErrorMessage"
    QString Title;
    QString Text;
};

// Watches for modal message windows while it lives; records each one and closes it with
// its OK button (or by the key the test chose).
class TModalWatcher : public QObject {
    Q_OBJECT

public:
    TModalWatcher();
    ~TModalWatcher() override;

    QList<TSeenMessage> Seen;
    // Runs while a message is open, before it is closed; tests use it to send ticks.
    std::function<void(QWidget *)> WhileOpen;
    // Closes a message by this key instead of clicking OK (Qt::Key_Escape, Qt::Key_Return).
    int CloseKey = 0;

    int Count(const QString &kind) const;

private:
    void Poll();
    QTimer *FTimer;
};

// Runs work in a child process as the unprivileged user "nobody"; returns its exit code,
// or -1 when the child did not exit normally.
int RunAsNobody(const std::function<int()> &work);

// Opens the folder to every user, so a child that dropped root can use it.
void OpenToAll(const QString &path);

// Closes the window as a learner does and runs the event loop the way the program does;
// true when closing ended the loop (within a generous bound) and the window is gone.
bool CloseAndEnd(QWidget &window);

class TfrmVantoro;

// What is wrong with the window's study set, or the empty text: the three columns must be
// equally long, every row must show its map's record in that column, every used slot must
// lie in the record set, and CheckBusy must be clear between events.
QString BrokenStudySet(const TfrmVantoro &window);

// A card list of n cards "k<i>|p<i>|m<i>", one per CR LF line.
QByteArray NumberedCards(int n);

// Test programs run with the program's own application object, so that errors leaving
// event handlers are reported as in the program.
#define VANTORO_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
