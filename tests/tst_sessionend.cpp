// The end of a session with the drill open: SIGTERM, SIGHUP and SIGINT save the settings
// and end the program with status 0, during the start-up message as with the window open,
// and a window not shown yet is never shown. Each case runs in a process of its own, this
// test program started again in its child mode, since a session ends only once.

#include "app/application.h"
#include "app/mainwindow.h"
#include "app/sessionend.h"
#include "studylist/kanjilist.h"
#include "windowsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

using namespace Vantoro::StudyList;
using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

namespace {

constexpr const char *ChildFlag = "--vantoro-session-child";

int SignalNamed(const QString &name)
{
    return name == "SIGTERM" ? SIGTERM : name == "SIGHUP" ? SIGHUP : SIGINT;
}

// Notes the first time the main window is shown and sends the signal then.
class TOnShow : public QObject {
public:
    explicit TOnShow(int signal) : FSignal(signal) {}
    bool Shown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == "frmVantoro" && !Shown) {
            Shown = true;
            const int signal = FSignal;
            QTimer::singleShot(0, [signal] { ::raise(signal); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int FSignal;
};

// The child: the program's life after its command line, with the signal sent by the
// program to itself at the moment the case asks for.
int RunChild(int argc, char **argv, int signal, bool duringStartup)
{
    TApplication app(argc, argv);
    CatchEndOfSession(app);
    TModalWatcher watcher;
    if (duringStartup) {
        // The start-up message is never answered: the end of the session closes it.
        watcher.WhileOpen = [signal](QWidget *message) {
            ::raise(signal);
            const QDeadlineTimer deadline(30000);
            while (message->isVisible() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        };
    }
    TOnShow onShow(signal);
    app.installEventFilter(&onShow);
    const int status = RunMainWindow(app);
    std::cout << (onShow.Shown ? "shown" : "never shown") << std::endl;
    return status;
}

bool WaitCatching(pid_t pid, int signal)
{
    // The handler is in place once the kernel lists the signal as caught.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0)
                return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT

private slots:
    void signalSavesAndEnds_data();
    void signalSavesAndEnds();
    void programOnSignal_data();
    void programOnSignal();
};

void TestSessionEnd::signalSavesAndEnds_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("duringStartup");
    for (const char *signal : {"SIGTERM", "SIGHUP", "SIGINT"}) {
        QTest::addRow("%s_during_startup_message", signal) << QString(signal) << true;
        QTest::addRow("%s_with_window_open", signal) << QString(signal) << false;
    }
}

void TestSessionEnd::signalSavesAndEnds()
{
    QFETCH(QString, signal);
    QFETCH(bool, duringStartup);
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(20));
    folder.Write("Vantoro.ini", "[Configuration]\nspnStart=4\n");

    QProcess child;
    child.setWorkingDirectory(folder.Path());
    child.start(QCoreApplication::applicationFilePath(),
                {ChildFlag, signal, duringStartup ? "startup" : "window"});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput().trimmed(),
             QByteArray(duringStartup ? "never shown" : "shown"));
    QVERIFY(!child.readAllStandardError().contains("Vantoro:")); // no message went there
    // The five values were saved: the stored start among them, the defaults for the rest.
    const QByteArray saved = folder.Read("Vantoro.ini");
    for (const char *line : {"spnStart=4\n", "spnNumStudy=10\n", "chkMatchPartial=1\n",
                             "chkKeepFull=1\n", "chkVerifyBox=1\n"})
        QVERIFY2(saved.contains(line), saved.constData());
}

void TestSessionEnd::programOnSignal_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("settings_saved") << true;
    QTest::newRow("failed_write_goes_to_standard_error") << false;
}

void TestSessionEnd::programOnSignal()
{
    // The program itself, left in its start-up message, as a logout finds it.
    QFETCH(bool, writable);
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(20));
    if (!writable)
        QVERIFY(QDir(folder.Path()).mkdir("Vantoro.ini")); // a folder where the file goes

    QProcess program;
    program.setWorkingDirectory(folder.Path());
    program.start(VANTORO_BINARY, {});
    QVERIFY(program.waitForStarted());
    QVERIFY(WaitCatching(static_cast<pid_t>(program.processId()), SIGTERM));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray errors = program.readAllStandardError();
    if (writable) {
        QVERIFY(folder.Read("Vantoro.ini").contains("spnNumStudy=10\n"));
        QVERIFY(!errors.contains("Vantoro:"));
    } else {
        QVERIFY2(errors.contains("Vantoro: ./Vantoro.ini に書き込めません.\n"), errors.constData());
    }
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], ChildFlag) == 0) {
        int childArgc = 1;
        return RunChild(childArgc, argv, SignalNamed(argv[2]),
                        std::strcmp(argv[3], "startup") == 0);
    }
    TApplication app(argc, argv);
    TestSessionEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionend.moc"
