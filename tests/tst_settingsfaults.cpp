// The settings file when closes meet: two programs closing in one folder at the same
// moment, a close that finds the folder locked, and a close killed at each step of its
// writes. Each ends with the file whole, one program's values in it, and nothing left
// behind that a later close could not explain.

#include "settings/profile.h"
#include "studylist/fileio.h"
#include "settings/settingsfile.h"
#include "studylist/errors.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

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

int ExitCodeOf(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

// Where the killed close stops: the occurrence of the step among its five writes.
TFileStep KillAt = TFileStep::BeforeWrite;
int KillOccurrence = 0;
int KillSeen = 0;
bool KillNamed = false;

bool KillStep(TFileStep step, int, const char *)
{
    if (step == TFileStep::UnnamedFile && KillNamed)
        return false;
    if (step == KillAt && ++KillSeen == KillOccurrence)
        ::_exit(Killed);
    return true;
}

} // namespace

class TestSettingsFaults : public QObject {
    Q_OBJECT

private slots:
    void twoClosesTakeTurns();
    void lockedFolder_data();
    void lockedFolder();
    void killedClose_data();
    void killedClose();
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
    try {
        WriteFive(First);
    } catch (const EVantoroError &error) {
        threw = true;
        QCOMPARE(QString::fromUtf8(error.what()), QString("./Vantoro.ini に書き込めません"));
    }
    if (release.joinable())
        release.join();
    ::close(locked);
    QCOMPARE(threw, !written);
    QCOMPARE(folder.Read("Vantoro.ini"), written ? StatesOf(Before, First).last() : Before);
    QCOMPARE(Entries(), QStringList{"Vantoro.ini"});
}

void TestSettingsFaults::killedClose_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("occurrence"); // which of the five writes is killed, from 1
    QTest::addColumn<bool>("named");     // a file system without unnamed files

    const auto row = [](const char *name, TFileStep step, int occurrence, bool named) {
        QTest::newRow(name) << static_cast<int>(step) << occurrence << named;
    };
    row("before_first_write", TFileStep::BeforeWrite, 1, false);
    row("after_first_write", TFileStep::AfterWrite, 1, false);
    row("before_first_link", TFileStep::BeforeLink, 1, false);
    row("before_first_rename", TFileStep::BeforeRename, 1, false);
    row("before_third_write", TFileStep::BeforeWrite, 3, false);
    row("after_fourth_write", TFileStep::AfterWrite, 4, false);
    row("before_last_link", TFileStep::BeforeLink, 5, false);
    row("before_last_rename", TFileStep::BeforeRename, 5, false);
    row("named_temp_after_first_write", TFileStep::AfterWrite, 1, true);
    row("named_temp_before_last_rename", TFileStep::BeforeRename, 5, true);
}

void TestSettingsFaults::killedClose()
{
    QFETCH(int, step);
    QFETCH(int, occurrence);
    QFETCH(bool, named);

    TWorkFolder folder;
    folder.Write("Vantoro.ini", Before);
    // A learner's copy looks like a temporary file; no close may take it for one.
    folder.Write("Vantoro.ini.backup", "mine");
    const QList<QByteArray> states = StatesOf(Before, First);

    KillAt = static_cast<TFileStep>(step);
    KillOccurrence = occurrence;
    KillSeen = 0;
    KillNamed = named;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetFileStepHook(KillStep);
        CloseWithFirst();
        ::_exit(Closed); // the step was never reached
    }
    QVERIFY(pid > 0);
    QCOMPARE(ExitCodeOf(pid), Killed);

    // Whole: the file after the writes that were through, not a byte of the killed one.
    QCOMPARE(folder.Read("Vantoro.ini"), states[occurrence - 1]);
    QCOMPARE(folder.Read("Vantoro.ini.backup"), QByteArray("mine"));
    QStringList left = Entries();
    left.removeOne("Vantoro.ini");
    left.removeOne("Vantoro.ini.backup");
    const bool linked = KillAt == TFileStep::BeforeRename;
    if (named || linked) {
        // A named new file is the one thing a kill may leave, and it is whole by the rename.
        QCOMPARE(left.size(), 1);
        QVERIFY(left[0].startsWith("Vantoro.ini."));
        if (linked)
            QCOMPARE(folder.Read(left[0]), states[occurrence]);
    } else {
        QCOMPARE(left, QStringList());
    }

    // The next close writes its values and removes no file it did not make.
    const QStringList entriesBefore = Entries();
    WriteFive(Second);
    QCOMPARE(folder.Read("Vantoro.ini"), StatesOf(states[occurrence - 1], Second).last());
    QCOMPARE(Entries(), entriesBefore);
}

QTEST_GUILESS_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
