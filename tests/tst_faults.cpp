// Fault paths of the two files the program reads: odd or enormous card lists and corrupt,
// odd or vanishing settings files. Each gives its error or its data, never a hang, a
// crash or a half-written file.

#include "app/mainwindow.h"
#include "app/panel.h"
#include "app/spinedit.h"
#include "drill/studyset.h"
#include "settings/profile.h"
#include "studylist/kanjilist.h"
#include "windowsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vantoro::StudyList;
using namespace Vantoro::Drill;
using namespace Vantoro::Settings;
using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

namespace {

// Gives the process's highest resident memory so far, in whole megabytes. The figure can only
// rise, so two readings show growth only where the later work needed more than the earlier peak.
long PeakMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux counts ru_maxrss in kilobytes, so one division gives megabytes.
    return usage.ru_maxrss / 1024;
}

} // namespace

// Each test puts its files into a TWorkFolder before it builds the window, since the window reads
// them while it is constructed. Vantoro.ini is also named by a relative path, so the tests depend
// on the work folder being the current one.
class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void hugeLineWithoutLineEnd();
    void undecodableBytes_data();
    void undecodableBytes();
    void corruptSettings_data();
    void corruptSettings();
    void settingsLinkToDevice();
    void settingsDeletedWhileRunning();
};

void TestFaults::hugeLineWithoutLineEnd()
{
    TWorkFolder folder;
    // Size / 2 must be a multiple of the block size. The loop below puts the only "|" at the start
    // of the block where written equals Size / 2, the 101st of 200; with an uneven size that test
    // would miss and the line would have no separator.
    constexpr qsizetype Size = 200 * 1024 * 1024;
    {
        // Written in blocks, so the peak memory below is the program's alone.
        QFile file(folder.FilePath(KanjiListFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block(1024 * 1024, 'k');
        for (qsizetype written = 0; written < Size; written += block.size())
            QCOMPARE(file.write(written == Size / 2 ? QByteArray("|") + block.mid(1) : block),
                     block.size());
    }
    const long before = PeakMegabytes();
    // The watcher has to be there before the window, or an error message raised during loading
    // would not be counted.
    TModalWatcher watcher;
    TfrmVantoro window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    qInfo("200 MB card list: peak memory %ld MB before loading, %ld MB after", before,
          PeakMegabytes());

    QCOMPARE(watcher.Count("ErrorMessage"), 0);
    QCOMPARE(window.StudySet().Records().Count(), 1);
    auto *kanji = window.findChild<QListWidget *>("lstKanj");
    QCOMPARE(kanji->count(), 1);
    // The list shows the first 256 characters and an ellipsis; the record itself is not cut, as
    // the length of the reading below shows: half the size less the "|".
    QCOMPARE(kanji->item(0)->text(), QString(256, 'k') + QChar(0x2026));
    QCOMPARE(window.StudySet().Records().Text(0, TColumn::Pron).size(), std::size_t(Size / 2 - 1));

    // Still responsive: the card matches and a new deal follows at once.
    for (const char *name : {"lstKanj", "lstPron", "lstMean"}) {
        auto *list = window.findChild<QListWidget *>(name);
        // With one card dealt, the first row of each of the three lists belongs to that card, so
        // the three clicks make a match.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
    }
    QCOMPARE(window.findChild<TPanel *>("pnlScore")->Caption(), QString("1/1"));
    QCOMPARE(kanji->count(), 1);
    window.findChild<QCheckBox *>("chkVerifyBox")->setChecked(false);
    QTest::mouseClick(window.findChild<QPushButton *>("Button2"), Qt::LeftButton);
    QCOMPARE(kanji->count(), 6);
}

void TestFaults::undecodableBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("records");
    QTest::newRow("bad_shiftjis") << QByteArray("\x80\xA0\xFD\xFE\xFF|\x81|x\r\n\x81\x7F|\xEF")
                                  << 2;
    QTest::newRow("bad_utf8") << QByteArray("\xE7\xAB|\xC0\xAF|\xED\xA0\x80\n\xF4\x90\x80\x80|x")
                              << 2;
    // The length is passed because the text holds a NUL, where a plain C string would end.
    QTest::newRow("nul_and_controls") << QByteArray("a\0b|\x01\x02|\x7F\r\n", 10) << 1;
    QTest::newRow("lead_byte_before_separator")
        << QByteArray("\x92|\x92|\x92|") << 1; // each "|" is taken into a character
}

// The window is built but not shown: the records and the list rows are there as soon as the
// constructor returns.
void TestFaults::undecodableBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, records);
    TWorkFolder folder;
    folder.Write(KanjiListFileName, bytes);
    TModalWatcher watcher;
    TfrmVantoro window;
    QCOMPARE(watcher.Count("ErrorMessage"), 0);
    QCOMPARE(window.StudySet().Records().Count(), records);
    auto *kanji = window.findChild<QListWidget *>("lstKanj");
    QCOMPARE(kanji->count(), records);
    for (int row = 0; row < kanji->count(); ++row)
        for (const QChar c : kanji->item(row)->text())
            QVERIFY2(c.unicode() >= 0x20 && c != QChar(0x7F), "a control character is shown raw");
}

void TestFaults::corruptSettings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray binary(4096, '\0');
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (char &b : binary)
        b = static_cast<char>(random.bounded(256));
    QTest::newRow("binary_bytes") << binary;
    QTest::newRow("ten_megabyte_line") << QByteArray(10 * 1024 * 1024, 'x');
    // Both keys stand before any section, so they must not be taken for those of [Configuration].
    QTest::newRow("no_sections") << QByteArray("spnStart=9\nspnNumStudy=99\n; note\n");
    QTest::newRow("nul_inside_section_name") << QByteArray("[Config\0uration]\nspnStart=9\n", 27);
}

// None of these files has a readable [Configuration] section, so the window starts from its
// defaults, 1 and 10. Closing it must add the settings after the old bytes and not rewrite the
// file.
void TestFaults::corruptSettings()
{
    QFETCH(QByteArray, bytes);
    TWorkFolder folder;
    folder.Write("Vantoro.ini", bytes);
    TModalWatcher watcher;
    TfrmVantoro window;
    window.show();
    QCOMPARE(window.findChild<TSpinEdit *>("spnStart")->Text(), QString("1"));
    QCOMPARE(window.findChild<TSpinEdit *>("spnNumStudy")->Text(), QString("10"));
    window.findChild<TSpinEdit *>("spnStart")->SetValue(4);
    QVERIFY(CloseAndEnd(window));
    QCOMPARE(watcher.Count("ErrorMessage"), 1); // the missing card list, nothing else

    // Every byte that was there is still there, and the values written read back.
    const QByteArray after = folder.Read("Vantoro.ini");
    QVERIFY(after.startsWith(bytes));
    QCOMPARE(GetPrivateProfileString("Configuration", "spnStart", "Vantoro.ini"), std::string("4"));
    QCOMPARE(GetPrivateProfileString("Configuration", "chkVerifyBox", "Vantoro.ini"),
             std::string("1"));
}

// Reading /dev/zero to its end would never finish, so the settings must fall back to their
// defaults without trying. On closing, the write must be refused with one message, and neither the
// link nor the device may be replaced by a plain file.
void TestFaults::settingsLinkToDevice()
{
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(12));
    QCOMPARE(::symlink("/dev/zero", "Vantoro.ini"), 0);
    TModalWatcher watcher;
    TfrmVantoro window;
    window.show();
    QCOMPARE(window.findChild<TSpinEdit *>("spnNumStudy")->Text(), QString("10"));
    QVERIFY(CloseAndEnd(window));
    QCOMPARE(watcher.Count("ErrorMessage"), 1);
    QCOMPARE(watcher.Seen.last().Text, QString("./Vantoro.ini に書き込めません."));
    struct stat info {};
    QCOMPARE(::stat("/dev/zero", &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
    QVERIFY(QFileInfo("Vantoro.ini").isSymLink());
}

// The file is written anew from the window's values alone. The line extra=kept? is gone with the
// deleted file, which shows that saving works from the file as it is then and not from a copy kept
// since the start.
void TestFaults::settingsDeletedWhileRunning()
{
    TWorkFolder folder;
    folder.Write(KanjiListFileName, NumberedCards(12));
    folder.Write("Vantoro.ini", "[Configuration]\nspnStart=7\nextra=kept?\n");
    TModalWatcher watcher;
    TfrmVantoro window;
    window.show();
    // A set of 10 out of 12 cards can begin at 12 - 10 + 1 = 3 at the latest, so the 7 in the file
    // is lowered to 3, and 3 is what is saved.
    QCOMPARE(window.findChild<TSpinEdit *>("spnStart")->Text(), QString("3")); // 12 cards, 10 a set
    QVERIFY(QFile::remove("Vantoro.ini"));
    QVERIFY(CloseAndEnd(window));
    QCOMPARE(watcher.Count("ErrorMessage"), 0);
    QCOMPARE(folder.Read("Vantoro.ini"),
             QByteArray("[Configuration]\nspnStart=3\nspnNumStudy=10\nchkMatchPartial=1\n"
                        "chkKeepFull=1\nchkVerifyBox=1\n"));
}

VANTORO_TEST_MAIN(TestFaults)
#include "tst_faults.moc"
