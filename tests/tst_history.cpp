#include "app/history.h"
#include "studylist/kanjilist.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>

using namespace Vantoro::App;
using namespace Vantoro::Drill;
using namespace Vantoro::StudyList;
using namespace Vantoro::TestSupport;

namespace {

const auto When = std::chrono::sys_days(std::chrono::year(2027) / 1 / 3) + std::chrono::hours(8);

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void file_data();
    void file();
    void failedWriteStopsRecording_data();
    void failedWriteStopsRecording();
};

void TestHistory::lines_data()
{
    // A list of one card, the event told of it, and the line written.
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("miss");
    QTest::addColumn<QString>("line");
    QTest::newRow("miss") << QByteArray("山|やま|mountain\n") << true
                          << "2027-01-03T08:00:00Z\tmiss\t山\tやま\tmountain\n";
    QTest::newRow("match") << QByteArray("山|やま|mountain\n") << false
                           << "2027-01-03T08:00:00Z\tmatch\t山\tやま\tmountain\n";
    // The whole record, past the 256 characters a row shows, and its control characters
    // as spaces: a tab or a lone LF of a CR-ended list could break the line.
    QTest::newRow("controls_as_spaces") << QByteArray("a\tb|c\nd|e\x01"
                                                      "f\r")
                                        << true << "2027-01-03T08:00:00Z\tmiss\ta b\tc d\te f\n";
    QTest::newRow("whole_record") << QByteArray(300, 'k') + "|p|m\n"
                                  << true
                                  << "2027-01-03T08:00:00Z\tmiss\t" + QString(300, 'k') +
                                         "\tp\tm\n";
    QTest::newRow("shift_jis_decoded")
        << QByteArray("\x8E\x52|\x82\xE2\x82\xDC|mountain\r\n") << true
        << "2027-01-03T08:00:00Z\tmiss\t山\tやま\tmountain\n";
}

void TestHistory::lines()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, miss);
    QFETCH(QString, line);
    TScratchFolder folder;
    std::ostringstream err;
    const std::string path = QFile::encodeName(folder.FilePath("history.tsv")).toStdString();
    {
        THistoryFile history(path, err, [] { return When; });
        QVERIFY(history.Recording());
        history.CardEvent(miss ? TCardEvent::Miss : TCardEvent::Match,
                          ParseKanjiList(std::string_view(list.constData(), list.size())), 0);
    }
    QCOMPARE(QString::fromUtf8(folder.Read("history.tsv")), line);
    QCOMPARE(QString::fromStdString(err.str()), QString());
}

void TestHistory::file_data()
{
    // What is at the history's name first ("<dir>" a folder, "<fifo>" a FIFO, null
    // nothing), the file after two events, and what standard error says (part of it).
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("err");
    const QByteArray two("2027-01-03T08:00:00Z\tmiss\tk\tp\tm\n"
                         "2027-01-03T08:00:00Z\tmatch\tk\tp\tm\n");
    QTest::newRow("made") << QByteArray() << "h.tsv" << two << QString();
    QTest::newRow("appended") << QByteArray("old\n") << "h.tsv"
                              << "old\n" + two << QString();
    // A drill killed in a write left a line without its end: it is ended first, so the
    // next line stands on its own.
    QTest::newRow("unfinished_last_line_ended")
        << QByteArray("2027-01-02T08:00:00Z\tmiss\tk") << "h.tsv"
        << "2027-01-02T08:00:00Z\tmiss\tk\n" + two << QString();
    QTest::newRow("folder") << QByteArray("<dir>") << "h.tsv" << QByteArray()
                            << "h.tsv: cannot open the history: Is a directory; misses and "
                               "matches are not recorded";
    QTest::newRow("fifo_never_blocks")
        << QByteArray("<fifo>") << "h.tsv" << QByteArray() << "cannot open the history";
    QTest::newRow("folder_on_the_way_missing")
        << QByteArray() << "none/h.tsv" << QByteArray() << "No such file or directory";
    QTest::newRow("full_disk") << QByteArray() << "/dev/full" << QByteArray()
                               << "/dev/full: cannot open the history";
}

void TestHistory::file()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QByteArray, after);
    QFETCH(QString, err);
    TScratchFolder folder;
    const QString path = name.startsWith('/') ? name : folder.FilePath(name);
    if (before == "<dir>")
        QVERIFY(QDir(folder.Path()).mkdir(name));
    else if (before == "<fifo>")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (!before.isNull())
        folder.Write(name, before);
    std::ostringstream said;
    {
        THistoryFile history(QFile::encodeName(path).toStdString(), said, [] { return When; });
        const TRecordSet records = ParseKanjiList(std::string_view("k|p|m\n"));
        history.CardEvent(TCardEvent::Miss, records, 0);
        history.CardEvent(TCardEvent::Match, records, 0);
        QCOMPARE(history.Recording(), err.isEmpty());
    }
    if (!after.isNull())
        QCOMPARE(folder.Read(name), after);
    // A history it makes takes the mode of any new file of the user's: 0666 less the umask.
    if (before.isNull() && err.isEmpty()) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), int(0666 & ~mask));
    }
    const QString text = QString::fromStdString(said.str());
    QVERIFY2(err.isEmpty() ? text.isEmpty() : text.contains(err), qPrintable(text));
    // One line at the most: a failure is said once, and recording stops.
    QVERIFY(text.count(u'\n') <= 1);
}

void TestHistory::failedWriteStopsRecording_data()
{
    // A file size limit: the first line (32 bytes) goes in whole; at 40 the second goes in
    // only in part, at 32 not at all.
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("reason");
    QTest::newRow("short_write") << 40 << "No space left on device";
    QTest::newRow("failed_write") << 32 << "File too large";
}

void TestHistory::failedWriteStopsRecording()
{
    // In a child, so that the limit binds nothing else.
    QFETCH(int, limit);
    QFETCH(QString, reason);
    TScratchFolder folder;
    const std::string path = QFile::encodeName(folder.FilePath("h.tsv")).toStdString();
    int out[2];
    QCOMPARE(::pipe(out), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &bound);
        std::ostringstream said;
        THistoryFile history(path, said, [] { return When; });
        const TRecordSet records = ParseKanjiList(std::string_view("k|p|m\n"));
        for (int i = 0; i < 3; ++i)
            history.CardEvent(TCardEvent::Miss, records, 0);
        const std::string text = said.str() + (history.Recording() ? "recording" : "stopped");
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray said;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            said.append(buffer, n);
        else if (errno != EINTR)
            break;
    ::close(out[0]);
    QCOMPARE(ExitCodeOf(child), 0);
    QCOMPARE(QString::fromUtf8(said),
             QStringLiteral("Vantoro: %1: cannot write the history: %2; misses and matches "
                            "are not recorded\nstopped")
                 .arg(QString::fromStdString(path), reason));
    QCOMPARE(folder.Read("h.tsv").left(32), QByteArray("2027-01-03T08:00:00Z\tmiss\tk\tp\tm\n"));
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
