// The settings file when closes meet: two programs closing in one folder at the same
// moment, a close that finds the folder locked, and a close killed at each step of its
// writes. Each ends with the file whole, one program's values in it, and nothing left
// behind that a later close could not explain.

#include "base/errors.h"
#include "base/filehooks.h"
#include "base/fileio.h"
#include "settings/profile.h"
#include "settings/settingsfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>

using namespace Vantoro::Base;
using namespace Vantoro::Settings;
using namespace Vantoro::TestSupport;

namespace {

std::string Str(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QByteArray Bytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The five values of one close.
struct TFive {
    int Start, Count;
    bool Partial, KeepFull, Verify;
};

const TFive First{11, 12, true, false, true};
const TFive Second{21, 22, false, true, false};

void WriteFive(const TFive &five)
{
    TSettingsWriter settings;
    settings.WriteSettingInteger("spnStart", five.Start);
    settings.WriteSettingInteger("spnNumStudy", five.Count);
    settings.WriteSettingFlag("chkMatchPartial", five.Partial);
    settings.WriteSettingFlag("chkKeepFull", five.KeepFull);
    settings.WriteSettingFlag("chkVerifyBox", five.Verify);
    settings.Save();
}

// The file after each of the five writes of a close: [0] is before, [5] after the last.
QList<QByteArray> StatesOf(const QByteArray &before, const TFive &five)
{
    const std::pair<const char *, std::string> writes[] = {
        {"spnStart", std::to_string(five.Start)},
        {"spnNumStudy", std::to_string(five.Count)},
        {"chkMatchPartial", five.Partial ? "1" : "0"},
        {"chkKeepFull", five.KeepFull ? "1" : "0"},
        {"chkVerifyBox", five.Verify ? "1" : "0"}};
    QList<QByteArray> states{before};
    for (const auto &[key, value] : writes)
        states.append(Bytes(ProfileWriteValue(Str(states.last()), "Configuration", key, value)));
    return states;
}

const QByteArray Before = "; mine\n[Configuration]\nspnStart=3\n[Other]\nspnStart=4\n";

QStringList Entries()
{
    return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name);
}

// Runs work in a child that first waits until the gate's write end is closed everywhere;
// returns the child's id.
pid_t ForkBehindGate(const int (&gate)[2], void (*work)())
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(gate[1]);
        char byte;
        while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        work();
        ::_exit(0);
    }
    return pid;
}

// Exit codes of a close in a child.
constexpr int Closed = 0;
constexpr int WriteFailed = 1;
constexpr int Killed = 42;

void CloseWithFirst()
{
    try {
        WriteFive(First);
    } catch (...) {
        ::_exit(WriteFailed);
    }
}

void CloseWithSecond()
{
    try {
        WriteFive(Second);
    } catch (...) {
        ::_exit(WriteFailed);
    }
}

// Where the killed close stops: at a step of its replacement, or after it has taken
// KillAfterValues of its five values (-1: not there).
constexpr int NoStep = -1;
int KillAt = NoStep;
int KillAfterValues = -1;
bool KillNamed = false;

bool KillStep(TFileStep step, int, const char *)
{
    if (step == TFileStep::UnnamedFile && KillNamed)
        return false;
    if (static_cast<int>(step) == KillAt)
        ::_exit(Killed);
    return true;
}

void CloseKilled()
{
    const std::pair<const char *, int> values[] = {{"spnStart", First.Start},
                                                   {"spnNumStudy", First.Count},
                                                   {"chkMatchPartial", First.Partial},
                                                   {"chkKeepFull", First.KeepFull},
                                                   {"chkVerifyBox", First.Verify}};
    try {
        TSettingsWriter settings;
        for (int i = 0; i < 5; ++i) {
            if (i == KillAfterValues)
                ::_exit(Killed);
            if (i < 2)
                settings.WriteSettingInteger(values[i].first, values[i].second);
            else
                settings.WriteSettingFlag(values[i].first, values[i].second != 0);
        }
        if (KillAfterValues == 5)
            ::_exit(Killed);
        settings.Save();
    } catch (...) {
        ::_exit(WriteFailed);
    }
}

// The calls that name files, in the order made.
QList<TFileCall> Calls;

void RecordCall(TFileCall call)
{
    Calls.append(call);
}

// Standard error of this process, into a file for as long as it lives.
class TCapturedStandardError {
public:
    TCapturedStandardError() : FFile("stderr.txt")
    {
        std::fflush(stderr);
        FSaved = ::dup(STDERR_FILENO);
        const int fd = ::open(FFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~TCapturedStandardError() { Restore(); }
    TCapturedStandardError(const TCapturedStandardError &) = delete;
    TCapturedStandardError &operator=(const TCapturedStandardError &) = delete;

    QByteArray Text()
    {
        Restore();
        QFile file(FFile);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.remove();
        return text;
    }

private:
    void Restore()
    {
        if (FSaved < 0)
            return;
        std::fflush(stderr);
        ::dup2(FSaved, STDERR_FILENO);
        ::close(FSaved);
        FSaved = -1;
    }

    const char *FFile;
    int FSaved = -1;
};

} // namespace

class TestSettingsFaults : public QObject {
    Q_OBJECT

private slots:
    void twoClosesTakeTurns();
    void lockedFolder_data();
    void lockedFolder();
    void killedClose_data();
    void killedClose();
    void killedAtRandomTimes();
    void oneReplacementPerClose_data();
    void oneReplacementPerClose();
};

void TestSettingsFaults::twoClosesTakeTurns()
{
    // Without the lock the two read-modify-write runs interleave: one replaces a key the
    // other wrote with the value it read before, or drops the other's new key.
    const QList<QByteArray> first = StatesOf(Before, First);
    const QList<QByteArray> second = StatesOf(Before, Second);
    TWorkFolder folder;
    for (int round = 0; round < 50; ++round) {
        folder.Write("Vantoro.ini", Before);
        int gate[2];
        QCOMPARE(::pipe(gate), 0);
        const pid_t a = ForkBehindGate(gate, CloseWithFirst);
        const pid_t b = ForkBehindGate(gate, CloseWithSecond);
        ::close(gate[0]);
        ::close(gate[1]); // both start now
        QVERIFY(a > 0 && b > 0);
        const int codeA = ExitCodeOf(a);
        const int codeB = ExitCodeOf(b);
        QVERIFY2(codeA == Closed || codeA == WriteFailed, qPrintable(QString::number(codeA)));
        QVERIFY2(codeB == Closed || codeB == WriteFailed, qPrintable(QString::number(codeB)));
        // One waits for the other; only a wait beyond the bound could fail one of them, and
        // then the other's values are the whole file.
        QVERIFY(codeA == Closed || codeB == Closed);

        const QByteArray after = folder.Read("Vantoro.ini");
        const bool fromFirst = after == first.last() && codeA == Closed;
        const bool fromSecond = after == second.last() && codeB == Closed;
        QVERIFY2(fromFirst || fromSecond,
                 qPrintable(QString("round %1:\n%2").arg(round).arg(QString::fromUtf8(after))));
        QCOMPARE(Entries(), QStringList{"Vantoro.ini"});
    }
}

void TestSettingsFaults::lockedFolder_data()
{
    QTest::addColumn<int>("heldMs"); // -1: held past the wait
    QTest::addColumn<bool>("written");
    QTest::newRow("released_while_waiting") << 200 << true;
    QTest::newRow("held_past_the_wait") << -1 << false;
}

void TestSettingsFaults::lockedFolder()
{
    QFETCH(int, heldMs);
    QFETCH(bool, written);

    TWorkFolder folder;
    folder.Write("Vantoro.ini", Before);
    // Another program's close, holding the lock on the folder.
    const int locked = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(locked >= 0);
    QCOMPARE(::flock(locked, LOCK_EX), 0);
    std::thread release;
    if (heldMs >= 0)
        release = std::thread([locked, heldMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
            ::flock(locked, LOCK_UN);
        });

    bool threw = false;
    QByteArray said;
    {
        TCapturedStandardError captured;
        try {
            WriteFive(First);
        } catch (const EVantoroError &error) {
            threw = true;
            QCOMPARE(QString::fromUtf8(error.what()), QString("./Vantoro.ini に書き込めません"));
        }
        said = captured.Text();
    }
    if (release.joinable())
        release.join();
    ::close(locked);
    QCOMPARE(threw, !written);
    QCOMPARE(folder.Read("Vantoro.ini"), written ? StatesOf(Before, First).last() : Before);
    QCOMPARE(Entries(), QStringList{"Vantoro.ini"});
    // The error keeps its text; the reason is a line of its own, on every such close.
    QCOMPARE(said, written ? QByteArray()
                           : QByteArray("Vantoro: ./Vantoro.ini: another program held the lock "
                                        "of its folder for 2 s; the settings were not saved\n"));
}

void TestSettingsFaults::killedClose_data()
{
    QTest::addColumn<int>("step");   // NoStep: killed while taking the values
    QTest::addColumn<int>("values"); // values taken before the kill, when step is NoStep
    QTest::addColumn<bool>("named"); // a file system without unnamed files
    QTest::addColumn<bool>("replaced");

    const auto row = [](const char *name, int step, int values, bool named, bool replaced) {
        QTest::newRow(name) << step << values << named << replaced;
    };
    // A close that wrote each value by itself left the first values written here.
    row("after_three_values", NoStep, 3, false, false);
    row("after_five_values", NoStep, 5, false, false);
    row("before_write", int(TFileStep::BeforeWrite), 5, false, false);
    row("after_write", int(TFileStep::AfterWrite), 5, false, false);
    row("before_link", int(TFileStep::BeforeLink), 5, false, false);
    row("replaced_before_folder_sync", int(TFileStep::Replaced), 5, false, true);
    row("named_after_write", int(TFileStep::AfterWrite), 5, true, false);
    row("named_before_rename", int(TFileStep::BeforeRename), 5, true, false);
    row("named_replaced_before_folder_sync", int(TFileStep::Replaced), 5, true, true);
}

void TestSettingsFaults::killedClose()
{
    QFETCH(int, step);
    QFETCH(int, values);
    QFETCH(bool, named);
    QFETCH(bool, replaced);

    TWorkFolder folder;
    folder.Write("Vantoro.ini", Before);
    // A learner's copy looks like a temporary file; no close may take it for one.
    folder.Write("Vantoro.ini.backup", "mine");
    const QByteArray after = StatesOf(Before, First).last();

    KillAt = step;
    KillAfterValues = step == NoStep ? values : -1;
    KillNamed = named;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetFileHooks({.Step = KillStep});
        CloseKilled();
        ::_exit(Closed); // the step was never reached
    }
    QVERIFY(pid > 0);
    QCOMPARE(ExitCodeOf(pid), Killed);

    // The old file or the new one, never some of the values.
    QCOMPARE(folder.Read("Vantoro.ini"), replaced ? after : Before);
    QCOMPARE(folder.Read("Vantoro.ini.backup"), QByteArray("mine"));
    QStringList left = Entries();
    left.removeOne("Vantoro.ini");
    left.removeOne("Vantoro.ini.backup");
    if (named && !replaced && step != NoStep) {
        // A named new file is the one thing a kill may leave: the file system gave no
        // unnamed one.
        QCOMPARE(left.size(), 1);
        QVERIFY(left[0].startsWith("Vantoro.ini."));
    } else {
        QCOMPARE(left, QStringList());
    }

    // The next close writes its values, removes the new file the killed one left, and
    // removes no file it did not make.
    WriteFive(Second);
    QCOMPARE(folder.Read("Vantoro.ini"), StatesOf(replaced ? after : Before, Second).last());
    QCOMPARE(Entries(), (QStringList{"Vantoro.ini", "Vantoro.ini.backup"}));
}

void TestSettingsFaults::killedAtRandomTimes()
{
    // Closes killed by SIGKILL at random moments of their run: each leaves the old file or
    // the new one. A file of 1 MB makes the close last long enough to be hit anywhere.
    const QByteArray before = QByteArray(1 << 20, '\n') + Before;
    const QByteArray after = StatesOf(before, First).last();
    TWorkFolder folder;
    // How long an unhindered close takes here, to spread the kills over it.
    folder.Write("Vantoro.ini", before);
    const auto started = std::chrono::steady_clock::now();
    WriteFive(First);
    const auto closeTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    QCOMPARE(folder.Read("Vantoro.ini"), after);

    std::mt19937 random(20261224);
    int old = 0, fresh = 0;
    for (int run = 0; run < 200; ++run) {
        folder.Write("Vantoro.ini", before);
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(ready[1]); // the parent's read ends: the close starts now
            CloseWithFirst();
            ::_exit(Closed);
        }
        QVERIFY(pid > 0);
        ::close(ready[1]);
        char byte;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        std::uniform_int_distribution<long> delay(0, closeTime.count() * 3 / 2);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);

        const QByteArray now = folder.Read("Vantoro.ini");
        QVERIFY2(now == before || now == after, qPrintable(QString("run %1").arg(run)));
        (now == before ? old : fresh) += 1;
        // Only the moment between the link and the rename may leave the new file, whole,
        // under a temporary name; it is removed for the next run.
        for (const QString &name : Entries()) {
            if (name == "Vantoro.ini")
                continue;
            QVERIFY(name.startsWith("Vantoro.ini."));
            QCOMPARE(QFile(name).size(), qint64(after.size()));
            QVERIFY(QFile::remove(name));
        }
    }
    qInfo("200 killed closes: %d left the old file, %d the new one", old, fresh);
}

void TestSettingsFaults::oneReplacementPerClose_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QList<TFileCall>>("calls");
    using C = TFileCall;
    QTest::newRow("existing_file")
        << true << false << QList<C>{C::LinkTemp, C::Rename, C::SyncFolder};
    QTest::newRow("new_file") << false << false << QList<C>{C::LinkNew, C::SyncFolder};
    QTest::newRow("named_new_file") << true << true << QList<C>{C::Rename, C::SyncFolder};
}

void TestSettingsFaults::oneReplacementPerClose()
{
    QFETCH(bool, exists);
    QFETCH(bool, named);
    QFETCH(QList<TFileCall>, calls);

    TWorkFolder folder;
    if (exists)
        folder.Write("Vantoro.ini", Before);
    KillAt = NoStep;
    KillAfterValues = -1;
    KillNamed = named;
    Calls.clear();
    SetFileHooks({.Step = KillStep, .Call = RecordCall});
    WriteFive(First);
    SetFileHooks({});
    // One replacement for the five values; the rename follows the link with no other call
    // between, so a kill can leave a temporary name only in the moment between the two.
    QCOMPARE(Calls, calls);
    QCOMPARE(folder.Read("Vantoro.ini"), StatesOf(exists ? Before : QByteArray(), First).last());
    QCOMPARE(Entries(), QStringList{"Vantoro.ini"});
}

QTEST_GUILESS_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
