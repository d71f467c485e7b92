/*
 * Checks how the main window loads its settings from Vantoro.ini and writes them back when it
 * closes. A case prepares files in a work folder that is also the current folder, so relative
 * names in the checks mean the files the program uses. Most cases then run a whole session through
 * OpenAndClose, change controls in its callback, and compare the messages seen and the exact bytes
 * left on disk. Failures come from permissions, a lock, a folder in the file's place, a forked
 * child or file hooks. Hooks outlast the window, so a case that sets them in the test process
 * clears them again.
 */
#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "base/filehooks.h"
#include "base/fileio.h"
#include "drill/studyset.h"
#include "settings/profile.h"
#include "settings/settingsfile.h"
#include "studylist/kanjilist.h"
#include "windowsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;
using namespace Vantoro::Settings;
using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

namespace {

// Compared with the whole message text, so a change of wording or of the leading "./" in the
// program has to be made here too.
const char *const WriteError = "./Vantoro.ini に書き込めません.";

// The two numbers are held as the text on display, so a case checks what the learner sees. StateOf
// fills the fields by position: a new or moved field must be matched there.
struct TState {
    QString start, count;
    bool partial, keepFull, verify;
};

TState StateOf(const TfrmVantoro &window)
{
    // The controls are found by object name, and the settings file uses the same names as its
    // keys. findChild gives null for an unknown name and the result is used unchecked, so renaming
    // a control crashes these tests instead of failing one comparison.
    return {window.findChild<TSpinEdit *>("spnStart")->Text(),
            window.findChild<TSpinEdit *>("spnNumStudy")->Text(),
            window.findChild<QCheckBox *>("chkMatchPartial")->isChecked(),
            window.findChild<QCheckBox *>("chkKeepFull")->isChecked(),
            window.findChild<QCheckBox *>("chkVerifyBox")->isChecked()};
}

// Opens a window in the current folder, closes it as a learner does and runs the event
// loop the way the program does: it returns only once closing has ended the program.
QList<TSeenMessage> OpenAndClose(const std::function<void(TfrmVantoro &)> &beforeClose = {})
{
    // Made before the window, so it is already there for messages that come up while the window is
    // built.
    TModalWatcher watcher;
    TfrmVantoro window;
    window.show();
    if (beforeClose)
        beforeClose(window);
    // QVERIFY returns without a value and so does not fit a function with a result; qFatal ends
    // the whole test program instead.
    if (!CloseAndEnd(window))
        qFatal("closing the window did not end the program");
    // The list is copied before the window is destroyed, so it holds what was seen up to the end
    // of the close.
    return watcher.Seen;
}

int CountErrors(const QList<TSeenMessage> &seen, const QString &text)
{
    int n = 0;
    // The conditional binds looser than &&, so both kind and text must match to add 1. Other
    // messages, and other errors, are left out of the count.
    for (const TSeenMessage &message : seen)
        n += message.Kind == "ErrorMessage" && message.Text == text ? 1 : 0;
    return n;
}

} // namespace

// Qt Test runs the private slots as cases and takes the rows for a case from the slot of the same
// name with _data added, so the two names must change together.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void saveWritesFiveValues();
    void focusedTypedValueStoredAsTyped();
    void handWrittenFileKeepsEveryOtherByte();
    void unwritable_data();
    void unwritable();
    void settingsPathIsADirectory();
    void fullDiskLeavesOldFile();
    void unreadableGivesDefaults_data();
    void unreadableGivesDefaults();
    void lockedFolderReportsOnce();
    void danglingLinkWrittenThrough();
    void byteOrderMarkKept();
    void filesInAnotherLetterCase_data();
    void filesInAnotherLetterCase();
    void startRemovesLeftoverOfKilledClose_data();
    void startRemovesLeftoverOfKilledClose();
};

void TestSettings::load_data()
{
    // Holds just the key line; load() puts the section heading round it. The other columns are
    // what the window must then show.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("partial");

    // The empty text stands for no file at all, which makes this row the source of the defaults:
    // start 1, count 10, box ticked.
    QTest::newRow("no_file") << QByteArray() << "1"
                             << "10" << true;
    // A number outside the range is moved to the nearer end and not replaced by the default: 2
    // becomes 5 and, in the next row, 999 becomes 350.
    QTest::newRow("count_below_minimum") << QByteArray("spnNumStudy=2") << "1"
                                         << "5" << true;
    QTest::newRow("count_above_maximum") << QByteArray("spnNumStudy=999") << "1"
                                         << "350" << true;
    // Any number but zero ticks the box, so 2 and -1 both count as ticked, while 0 and 0x0 clear
    // it. A word is no number and leaves the default.
    QTest::newRow("flag_two") << QByteArray("chkMatchPartial=2") << "1"
                              << "10" << true;
    QTest::newRow("flag_minus_one") << QByteArray("chkMatchPartial=-1") << "1"
                                    << "10" << true;
    QTest::newRow("flag_zero") << QByteArray("chkMatchPartial=0") << "1"
                               << "10" << false;
    QTest::newRow("flag_word") << QByteArray("chkMatchPartial=no") << "1"
                               << "10" << true;
    QTest::newRow("flag_hex_zero") << QByteArray("chkMatchPartial=0x0") << "1"
                                   << "10" << false;
    // Three spellings of hexadecimal are accepted, 0x, 0X and $, and 10 in each of them is 16.
    QTest::newRow("start_0x10") << QByteArray("spnStart=0x10") << "16"
                                << "10" << true;
    QTest::newRow("start_0X10") << QByteArray("spnStart=0X10") << "16"
                                << "10" << true;
    QTest::newRow("start_dollar_10") << QByteArray("spnStart=$10") << "16"
                                     << "10" << true;
    // The prefix must be a whole one and digits must follow it to the end: 5x10, 0x alone and 12a
    // are no numbers, so the start stays at 1 and no leading 5 or 12 is picked out.
    QTest::newRow("start_x_after_another_digit") << QByteArray("spnStart=5x10") << "1"
                                                 << "10" << true;
    QTest::newRow("start_0x_alone") << QByteArray("spnStart=0x") << "1"
                                    << "10" << true;
    QTest::newRow("start_number_then_letter") << QByteArray("spnStart=12a") << "1"
                                              << "10" << true;
    // This is 4294967295, more than a signed 32-bit integer holds. It must end as 1, not at the
    // top of the range.
    QTest::newRow("start_0xFFFFFFFF") << QByteArray("spnStart=0xFFFFFFFF") << "1"
                                      << "10" << true;
    // Letter case of the key, blanks on either side and a pair of quotes are all ignored, which
    // leaves 42.
    QTest::newRow("start_blanks_and_quotes") << QByteArray("  SPNSTART =  \"42\"  ") << "42"
                                             << "10" << true;
}

void TestSettings::load()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, start);
    QFETCH(QString, count);
    QFETCH(bool, partial);

    TWorkFolder folder;
    // The heading is in lower case here, while the program writes [Configuration], so each row
    // with a file also relies on sections matching in any letter case.
    if (!ini.isEmpty())
        folder.Write("Vantoro.ini", "[configuration]\r\n" + ini + "\r\n");
    TModalWatcher watcher;
    TfrmVantoro window;
    // The window is neither shown nor closed: the values must be in the controls as soon as it is
    // built.
    const TState state = StateOf(window);
    QCOMPARE(state.start, start);
    QCOMPARE(state.count, count);
    QCOMPARE(state.partial, partial);
    // No row names these two keys, so both boxes must keep their ticked default whatever else the
    // file says.
    QVERIFY(state.keepFull && state.verify);
}

void TestSettings::saveWritesFiveValues()
{
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(100));
    OpenAndClose([](TfrmVantoro &window) {
        window.findChild<TSpinEdit *>("spnStart")->SetValue(42);
        window.findChild<TSpinEdit *>("spnNumStudy")->SetValue(7);
        window.findChild<QCheckBox *>("chkKeepFull")->setChecked(false);
    });
    // A new file gets the heading and all five keys in this order, those the learner left alone
    // included, with boxes stored as 1 or 0.
    QCOMPARE(folder.Read("Vantoro.ini"),
             QByteArray("[Configuration]\nspnStart=42\nspnNumStudy=7\nchkMatchPartial=1\n"
                        "chkKeepFull=0\nchkVerifyBox=1\n"));

    TModalWatcher watcher;
    // A second window reads the file just written, which shows that the saved form is one the
    // loader understands.
    TfrmVantoro again;
    const TState state = StateOf(again);
    QCOMPARE(state.start, QString("42"));
    QCOMPARE(state.count, QString("7"));
    QVERIFY(state.partial && !state.keepFull && state.verify);
}

void TestSettings::focusedTypedValueStoredAsTyped()
{
    TWorkFolder folder;
    OpenAndClose([](TfrmVantoro &window) {
        // Keyboard focus needs an active window. A failed check in this lambda leaves only the
        // lambda; the close still runs and the case is marked as failed.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *count = window.findChild<TSpinEdit *>("spnNumStudy");
        count->setFocus();
        // Selecting the old text first makes the typed digits replace it; otherwise they would be
        // added to the 10 already there.
        count->Edit()->selectAll();
        QTest::keyClicks(count->Edit(), "999");
        // While the box has the focus its value may lie above the maximum of 350. The close stores
        // that 999 unchanged, and it is the next load that brings it down to 350.
        QCOMPARE(count->Value(), 999);
    });
    QVERIFY(folder.Read("Vantoro.ini").contains("\nspnNumStudy=999\n"));
    TModalWatcher watcher;
    TfrmVantoro again;
    QCOMPARE(StateOf(again).count, QString("350"));
}

void TestSettings::handWrittenFileKeepsEveryOtherByte()
{
    TWorkFolder folder;
    // Holds two decoys: spnStart=300 in another section, and spnNumStudy=99 in a second section of
    // the right name. Only the first matching section counts, so 12 and 20 are expected.
    const QByteArray before = "; my settings\r\n"
                              "[Other]\r\n"
                              "spnStart=300\r\n"
                              "\r\n"
                              "[ configuration ]\r\n"
                              "  SpnStart =  '12'  \r\n"
                              "; the set size\r\n"
                              "SPNNUMSTUDY\t=\t\"20\"\r\n"
                              "chkKeepFull=0 ; not a comment\r\n"
                              "[Configuration]\r\n"
                              "spnNumStudy=99\r\n"
                              "; trailing comment\r\n";
    folder.Write("Vantoro.ini", before);
    // Filled inside the callback, since the window no longer exists once OpenAndClose returns.
    TState loaded{};
    OpenAndClose([&](TfrmVantoro &window) { loaded = StateOf(window); });
    QCOMPARE(loaded.start, QString("12"));
    QCOMPARE(loaded.count, QString("20"));
    QVERIFY(loaded.keepFull); // "0 ; not a comment" is no number: the default
    // A close without changes still rewrites the known keys: each keeps its place and spelling but
    // loses blanks and quotes, so "  SpnStart =  '12'  " becomes "SpnStart=12". Missing keys go in
    // at the end of the first matching section, before the next heading, with the file's own CRLF
    // endings. Other lines stay byte for byte.
    QCOMPARE(folder.Read("Vantoro.ini"), QByteArray("; my settings\r\n"
                                                    "[Other]\r\n"
                                                    "spnStart=300\r\n"
                                                    "\r\n"
                                                    "[ configuration ]\r\n"
                                                    "SpnStart=12\r\n"
                                                    "; the set size\r\n"
                                                    "SPNNUMSTUDY=20\r\n"
                                                    "chkKeepFull=1\r\n"
                                                    "chkMatchPartial=1\r\n"
                                                    "chkVerifyBox=1\r\n"
                                                    "[Configuration]\r\n"
                                                    "spnNumStudy=99\r\n"
                                                    "; trailing comment\r\n"));
}

void TestSettings::unwritable_data()
{
    QTest::addColumn<int>("fileMode"); // 0: no settings file
    QTest::addColumn<bool>("readOnlyFolder");
    // Says whether the new values must reach the file; where it is false, one write error is
    // expected instead.
    QTest::addColumn<bool>("saved");
    QTest::newRow("read_only_file") << 0444 << false << false;
    QTest::newRow("read_only_file_read_only_folder") << 0444 << true << false;
    QTest::newRow("new_file_read_only_folder") << 0 << true << false;
    // No new file can be made beside it, but the file itself takes the new values.
    QTest::newRow("writable_file_read_only_folder") << 0666 << true << true;
}

void TestSettings::unwritable()
{
    QFETCH(int, fileMode);
    QFETCH(bool, readOnlyFolder);
    QFETCH(bool, saved);
    TWorkFolder folder;
    OpenToAll(folder.Path());
    folder.Write(KanjiListFileName, NumberedCards(30));
    const QByteArray before = "[Configuration]\nspnStart=3\nspnNumStudy=6\n";
    if (fileMode != 0) {
        folder.Write("Vantoro.ini", before);
        ::chmod("Vantoro.ini", static_cast<mode_t>(fileMode));
    }
    ::chmod(KanjiListFileName, 0444);
    // Comes after the files are written, because a folder with mode 0555 takes no new ones from an
    // ordinary user. The mode is opened up again before the checks.
    if (readOnlyFolder)
        ::chmod(folder.Path().toLocal8Bit().constData(), 0555);
    // Root may write anything, so the program runs as an ordinary user in a child.
    const int status = RunAsNobody([saved] {
        // The outcome goes back to the parent as a number, 0 for the expected one, and the parent
        // does the comparing.
        const QList<TSeenMessage> seen = OpenAndClose(
            [](TfrmVantoro &window) { window.findChild<TSpinEdit *>("spnStart")->SetValue(9); });
        // A refused save shows two messages in all, and exactly one of them is the write error.
        const bool reported = CountErrors(seen, WriteError) == 1 && seen.size() == 2;
        // The two flags must be opposites: a save that should fail gives reported true and saved
        // false, hence 0; one that should work gives false and true, again 0.
        return reported != saved ? 0 : 1;
    });
    ::chmod(folder.Path().toLocal8Bit().constData(), 0777);
    QCOMPARE(status, 0);
    if (fileMode != 0)
        QCOMPARE(folder.Read("Vantoro.ini"),
                 saved ? QByteArray("[Configuration]\nspnStart=9\nspnNumStudy=6\n"
                                    "chkMatchPartial=1\nchkKeepFull=1\nchkVerifyBox=1\n")
                       : before);
    // Counts the card list plus the settings file if there was one, so a temporary file left
    // behind raises the number. Hidden files are included so that a name with a leading dot cannot
    // escape the count.
    QCOMPARE(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden).size(),
             fileMode != 0 ? 2 : 1);
}

void TestSettings::settingsPathIsADirectory()
{
    TWorkFolder folder;
    QVERIFY(QDir().mkdir("Vantoro.ini"));
    const QList<TSeenMessage> seen = OpenAndClose();
    // There is no card list in this folder; counting by exact text keeps messages about anything
    // else out of the result.
    QCOMPARE(CountErrors(seen, WriteError), 1);
    // The save must not remove the folder to put a file in its place.
    QVERIFY(QFileInfo("Vantoro.ini").isDir());
}

void TestSettings::fullDiskLeavesOldFile()
{
    TWorkFolder folder;
    const QByteArray before = "[Configuration]\nspnStart=3\n";
    folder.Write("Vantoro.ini", before);
    // Acts as the system call does on a full disk, with -1 as the result and the reason in errno,
    // so every write through the hook fails.
    SetFileHooks({.Write = [](int, const void *, unsigned long) -> long {
        errno = ENOSPC;
        return -1;
    }});
    const QList<TSeenMessage> seen = OpenAndClose();
    // Cleared before the checks, since a failed check returns at once and would leave the failing
    // write in force for the cases that follow.
    SetFileHooks({});
    QCOMPARE(CountErrors(seen, WriteError), 1);
    QCOMPARE(folder.Read("Vantoro.ini"), before);
    // The old file alone is left: the new one that could not be filled must be gone.
    QCOMPARE(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestSettings::unreadableGivesDefaults_data()
{
    QTest::addColumn<int>("failAt");
    QTest::newRow("no_memory_for_the_file") << static_cast<int>(TFileStep::Allocate);
    QTest::newRow("read_error") << static_cast<int>(TFileStep::Read);
}

void TestSettings::unreadableGivesDefaults()
{
    // A settings file too large for memory once stopped the start-up with the memory error:
    // no card list, and the boxes left unticked.
    QFETCH(int, failAt);
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(30));
    // Each of the five values differs from its default, so a single one taken from the file would
    // show in the checks below.
    const QByteArray before = "[Configuration]\nspnStart=3\nspnNumStudy=6\nchkMatchPartial=0\n"
                              "chkKeepFull=0\nchkVerifyBox=0\n";
    folder.Write("Vantoro.ini", before);
    // Static so that the hook can read it without a capture. It is assigned in a separate
    // statement because a static is initialised only once, while each row brings its own step.
    static int step;
    step = failAt;
    // The hook answers false at the chosen step alone, which makes that step fail, and lets the
    // others go on.
    SetFileHooks(
        {.Step = [](TFileStep at, int, const char *) { return static_cast<int>(at) != step; }});

    TModalWatcher watcher;
    QList<TSeenMessage> seen;
    {
        TfrmVantoro window;
        window.show();
        QCOMPARE(watcher.Count("ErrorMessage"), 0);
        // Trouble with the settings must not stop the card list from loading: all 30 cards are
        // there.
        QCOMPARE(window.StudySet().Records().Count(), 30);
        const TState state = StateOf(window);
        QCOMPARE(state.start, QString("1"));
        QCOMPARE(state.count, QString("10"));
        QVERIFY(state.partial && state.keepFull && state.verify);
        // The file that cannot be read cannot be kept by a write either: one error, no change.
        QVERIFY(CloseAndEnd(window));
    }
    SetFileHooks({});
    QCOMPARE(CountErrors(watcher.Seen, WriteError), 1);
    // Together with the count above, this shows that the write error is the only one: the failed
    // read brings no error message of its own.
    QCOMPARE(watcher.Count("ErrorMessage"), 1);
    QCOMPARE(folder.Read("Vantoro.ini"), before);
    QCOMPARE(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestSettings::lockedFolderReportsOnce()
{
    // Another program's close holds the folder past the wait: this close must not hang.
    TWorkFolder folder;
    const QByteArray before = "[Configuration]\nspnStart=3\n";
    folder.Write("Vantoro.ini", before);
    // A flock lock belongs to the open file description, not to the process. The lock taken here
    // therefore also shuts out the window's own opening of the same folder, although both run in
    // this test program.
    const int locked = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(locked >= 0);
    QCOMPARE(::flock(locked, LOCK_EX), 0);
    const QList<TSeenMessage> seen = OpenAndClose(
        [](TfrmVantoro &window) { window.findChild<TSpinEdit *>("spnStart")->SetValue(9); });
    ::close(locked);
    QCOMPARE(CountErrors(seen, WriteError), 1);
    // The start of 9 set in the window is lost and the old 3 stays.
    QCOMPARE(folder.Read("Vantoro.ini"), before);
    QCOMPARE(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestSettings::danglingLinkWrittenThrough()
{
    // The learner keeps the settings elsewhere, in a file not made yet.
    TWorkFolder folder;
    QVERIFY(QDir().mkdir("conf"));
    // The target is relative to the folder that holds the link. That folder has conf but no
    // mine.ini yet, so the link leads nowhere until the close creates the file.
    QCOMPARE(::symlink("conf/mine.ini", "Vantoro.ini"), 0);
    const QList<TSeenMessage> seen = OpenAndClose(
        [](TfrmVantoro &window) { window.findChild<TSpinEdit *>("spnNumStudy")->SetValue(7); });
    QCOMPARE(CountErrors(seen, WriteError), 0);
    // A rename onto the link's own name would put a plain file in its place and leave conf empty,
    // so the save has to work on the target.
    QVERIFY(QFileInfo("Vantoro.ini").isSymLink());
    QCOMPARE(folder.Read("conf/mine.ini"),
             QByteArray("[Configuration]\nspnStart=1\nspnNumStudy=7\nchkMatchPartial=1\n"
                        "chkKeepFull=1\nchkVerifyBox=1\n"));
}

void TestSettings::byteOrderMarkKept()
{
    // As an editor on Windows saves the file: its first section must not be missed.
    TWorkFolder folder;
    // The first three bytes are the UTF-8 byte order mark. If they were taken as part of the
    // heading, the section would not be found and the count would be 10, not 7.
    folder.Write("Vantoro.ini",
                 "\xEF\xBB\xBF[Configuration]\r\nspnNumStudy=7\r\nchkKeepFull=0\r\n");
    TState loaded{};
    const QList<TSeenMessage> seen =
        OpenAndClose([&](TfrmVantoro &window) { loaded = StateOf(window); });
    QCOMPARE(loaded.count, QString("7"));
    QVERIFY(!loaded.keepFull);
    QCOMPARE(CountErrors(seen, WriteError), 0);
    // The mark stays once at the front, and the three added keys take the CRLF endings already
    // used in the file.
    QCOMPARE(folder.Read("Vantoro.ini"),
             QByteArray("\xEF\xBB\xBF[Configuration]\r\nspnNumStudy=7\r\nchkKeepFull=0\r\n"
                        "spnStart=1\r\nchkMatchPartial=1\r\nchkVerifyBox=1\r\n"));
}

void TestSettings::startRemovesLeftoverOfKilledClose_data()
{
    QTest::addColumn<bool>("named");   // a file system without unnamed files
    QTest::addColumn<QString>("file"); // where the settings are: Vantoro.ini or a link's target

    QTest::newRow("killed_between_link_and_rename") << false << "Vantoro.ini";
    QTest::newRow("named_new_file_killed_before_rename") << true << "Vantoro.ini";
    QTest::newRow("killed_writing_through_a_link") << false << "conf/mine.ini";
}

void TestSettings::startRemovesLeftoverOfKilledClose()
{
    QFETCH(bool, named);
    QFETCH(QString, file);

    // A close killed where its new file has a name leaves that file beside the settings;
    // the next start removes it, and the learner's own copy stays.
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(100));
    const QByteArray before = "[Configuration]\nspnStart=3\n";
    // In the link row the new file is made in conf, beside the target, so that is where the next
    // start has to look for a leftover.
    if (file != "Vantoro.ini") {
        QVERIFY(QDir().mkdir("conf"));
        QCOMPARE(::symlink("conf/mine.ini", "Vantoro.ini"), 0);
    }
    folder.Write(file, before);
    // Begins with the settings file's name just as a leftover does, so a clean-up that went by the
    // start of the name alone would delete it.
    folder.Write(file + ".backup", "mine");
    // Gives "." for Vantoro.ini and "conf" for conf/mine.ini.
    const QString at = QFileInfo(file).path();
    // The child gets a copy of the output buffers; emptying them before the fork keeps waiting
    // text from being printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Static so that the hook can read it without a capture. The hooks are set in the child
        // only, so the parent's start further down runs without them.
        static bool namedFile = false;
        namedFile = named;
        SetFileHooks({.Step =
                          [](TFileStep step, int, const char *) {
                              if (step == TFileStep::BeforeRename)
                                  ::_exit(9);
                              // False at the unnamed-file step makes the save fall back to a new
                              // file that has a name from the beginning.
                              return step != TFileStep::UnnamedFile || !namedFile;
                          },
                      .Call =
                          [](TFileCall call) {
                              if (call == TFileCall::LinkTemp)
                                  ::_exit(9);
                          }});
        TSettingsWriter settings;
        settings.WriteSettingInteger("spnStart", 42);
        // Must not return: a hook ends the child with status 9 on the way. Getting past it gives
        // status 0, which the parent takes as a failure.
        settings.Save();
        ::_exit(0);
    }
    QVERIFY(pid > 0);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    const QString name = QFileInfo(file).fileName();
    QStringList left = FilesIn(at);
    // In "." there are the card list, the settings, the backup and the leftover, four in all; conf
    // has no card list, which makes three.
    QCOMPARE(left.size(), at == "." ? 4 : 3);
    // The leftover is the settings file's name, then ".vantoro-" and six letters or digits. The
    // name is escaped because its dot would otherwise match any character.
    QVERIFY(left.filter(QRegularExpression("^" + QRegularExpression::escape(name) +
                                           "\\.vantoro-[A-Za-z0-9]{6}$"))
                .size() == 1);

    TModalWatcher watcher;
    // Building the window is enough to remove the leftover. It is never closed here, so the
    // unchanged file checked below does not come from a new save.
    const TfrmVantoro window;
    QCOMPARE(StateOf(window).start, QString("3"));
    left = at == "." ? QStringList{KanjiListFileName, name, name + ".backup"}
                     : QStringList{name, name + ".backup"};
    // Lists compare item by item, so the expected names have to be in sorted order.
    left.sort();
    QCOMPARE(FilesIn(at), left);
    QCOMPARE(folder.Read(file), before);
    QCOMPARE(folder.Read(file + ".backup"), QByteArray("mine"));
}

VANTORO_TEST_MAIN(TestSettings)
void TestSettings::filesInAnotherLetterCase_data()
{
    // The settings files of the folder, each written with spnStart set to its number in the
    // list; the one read (its number, or 0 for none) and the name the close writes to.
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QStringList>("iniNames");
    QTest::addColumn<int>("readIndex");
    QTest::addColumn<QString>("writtenName");

    QTest::newRow("copied_from_windows")
        << "KANJILST.TXT" << QStringList{"VANTORO.INI"} << 1 << "VANTORO.INI";
    QTest::newRow("mixed_case") << "KanjiLst.Txt" << QStringList{"vantoro.ini"} << 1
                                << "vantoro.ini";
    // Both names match when letter case is ignored, but the exact one is taken: it is second in
    // the list, so the start must be 12.
    QTest::newRow("exact_name_wins")
        << "kanjilst.txt" << QStringList{"VANTORO.INI", "Vantoro.ini"} << 2 << "Vantoro.ini";
    // With two inexact matches neither is chosen. The window starts with the default 1, and the
    // close makes a third file under the exact name.
    QTest::newRow("two_matches_none_taken")
        << "kanjilst.txt" << QStringList{"VANTORO.INI", "vantoro.ini"} << 0 << "Vantoro.ini";
}

void TestSettings::filesInAnotherLetterCase()
{
    QFETCH(QString, listName);
    QFETCH(QStringList, iniNames);
    QFETCH(int, readIndex);
    QFETCH(QString, writtenName);

    TWorkFolder folder;
    folder.Write(listName, NumberedCards(100));
    // The first file gets 11 and the second 12, so the start on display tells which was read; the
    // default 1 can come from neither.
    for (int i = 0; i < iniNames.size(); ++i)
        folder.Write(iniNames[i], QByteArray("[Configuration]\nspnStart=") +
                                      QByteArray::number(i + 1 + 10) + "\n");
    const QList<TSeenMessage> seen = OpenAndClose([&](TfrmVantoro &window) {
        QCOMPARE(StateOf(window).start, QString::number(readIndex == 0 ? 1 : readIndex + 10));
        // The cards of the list were read: its first card is among the rows.
        const auto *kanji = window.findChild<QListWidget *>("lstKanj");
        QVERIFY(kanji->count() > 0);
        // Differs from every start written above, so finding 77 in a file proves that this close
        // wrote it.
        window.findChild<TSpinEdit *>("spnStart")->SetValue(77);
    });
    // Messages of other kinds are allowed; any error at all fails the row and prints its text.
    for (const TSeenMessage &message : seen)
        QVERIFY2(message.Kind != "ErrorMessage", qPrintable(message.Text));
    QVERIFY(folder.Read(writtenName).contains("spnStart=77"));
    // No second settings file beside the one found.
    QStringList names = QDir(folder.Path()).entryList(QDir::Files);
    names.removeOne(listName);
    QStringList expected = iniNames;
    // Only the row where no file is taken adds a name here, giving three settings files; in the
    // others the close must reuse the file it read.
    if (!expected.contains(writtenName))
        expected << writtenName;
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
}

#include "tst_settings.moc"
