// The importer's files: inputs without an end, and the output file against the links
// and signals whose rules are the importer's own.

#include "base/filehooks.h"
#include "import/outputfile.h"
#include "importsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

using namespace Vantoro::Base;
using namespace Vantoro::Import;
using namespace Vantoro::TestSupport;

namespace {

// Each line for a one-digit number takes 22 bytes: 3 for 山, 6 for やま, 2 tabs, 9 for "mountain "
// with its blank, the digit and the line break. Cards(10) is therefore 220 bytes long.
QByteArray Cards(int n)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += "山\tやま\tmountain " + QByteArray::number(i) + "\n";
    return bytes;
}

// The signal a child raises at the step where its list is written, and whether the file
// system gives it no unnamed file.
int RaiseSignal = 0;
bool NamedNewFile = false;

// Returning false makes a step fail, which at UnnamedFile sends the writer to a file with a name.
// The signal comes at AfterWrite, when the new list has its data but the old one is still in
// place.
bool SignalStep(TFileStep step, int, const char *)
{
    if (step == TFileStep::UnnamedFile && NamedNewFile)
        return false;
    if (step == TFileStep::AfterWrite)
        ::raise(RaiseSignal);
    return true;
}

} // namespace

// The tests start the importer as a program in a scratch folder and look at its status, its
// messages and the files it leaves. Only signalRemovesNewFile calls the writer itself, in a forked
// child. The two link tests need root and are skipped without it.
class TestImportFiles : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void inputLimit_data();
    void inputLimit();
    void maxInputValues_data();
    void maxInputValues();
    void signalRemovesNewFile_data();
    void signalRemovesNewFile();
    void outputLinks_data();
    void outputLinks();
    void linkOnTheWay_data();
    void linkOnTheWay();
};

// Qt Test calls this after each row, also after one that failed, so no row starts with hooks that
// an earlier one set.
void TestImportFiles::cleanup()
{
    SetFileHooks({});
}

void TestImportFiles::inputLimit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input"); // standard input; a file in.txt when the name says
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("sparseSize"); // in.txt made this long with a hole: no data

    // The limits are taken from the real size, so the rows on either side of the edge stay exact
    // if the text in Cards() changes: 220 bytes pass a limit of 220 and are refused at 219.
    const QByteArray ten = Cards(10);
    const QString size = QString::number(ten.size());
    QTest::newRow("stream_exactly_the_limit")
        << QStringList{"table", "-", "--separator", "tab", "--max-input", size} << ten << 0
        << QStringLiteral("10 cards written") << qint64(0);
    QTest::newRow("stream_one_byte_over_the_limit")
        << QStringList{"table", "-",           "--separator",
                       "tab",   "--max-input", QString::number(ten.size() - 1)}
        << ten << 2
        << QStringLiteral("standard input holds more than %1 bytes, the input limit; "
                          "--max-input SIZE sets another")
               .arg(ten.size() - 1)
        << qint64(0);
    // /dev/zero has no end: without the limit it is read until memory runs out.
    QTest::newRow("device_without_end")
        << QStringList{"table", "/dev/zero", "--max-input", "64K"} << QByteArray() << 2
        << QStringLiteral("/dev/zero holds more than 64 KiB, the input limit") << qint64(0);
    // A regular file is held to the limit by its size, which a sparse file or one still
    // being written may make far larger than its data.
    QTest::newRow("regular_file_exactly_the_limit")
        << QStringList{"table", "in.txt", "--separator", "tab", "--max-input", size} << ten << 0
        << QStringLiteral("10 cards written") << qint64(0);
    QTest::newRow("regular_file_one_byte_over_the_limit")
        << QStringList{"table", "in.txt",      "--separator",
                       "tab",   "--max-input", QString::number(ten.size() - 1)}
        << ten << 2
        << QStringLiteral("in.txt holds more than %1 bytes, the input limit; --max-input SIZE "
                          "sets another")
               .arg(ten.size() - 1)
        << qint64(0);
    // The input in.txt is only 11 bytes long and well within 1K, so the refusal can only come from
    // the file of --only-kanji: the limit holds for each input by itself.
    QTest::newRow("selection_from_a_device")
        << QStringList{"kanjidic", "in.txt", "--only-kanji", "/dev/zero", "--max-input", "1K"}
        << QByteArray("# KANJIDIC\n") << 2
        << QStringLiteral("/dev/zero holds more than 1 KiB, the input limit") << qint64(0);
    // Without --max-input a file is held to the same 1 GiB as a stream.
    QTest::newRow("sparse_file_over_the_default_limit")
        << QStringList{"table", "in.txt", "--separator", "tab"} << ten << 2
        << QStringLiteral("in.txt holds more than 1 GiB, the input limit")
        << qint64(DefaultMaxInput + 1);
}

void TestImportFiles::inputLimit()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(qint64, sparseSize);

    TWorkFolder folder;
    // The whole argument has to be in.txt for this to match. The row's input then goes into that
    // file and standard input stays empty; otherwise it goes to standard input.
    const bool fromFile = arguments.contains("in.txt");
    if (fromFile)
        folder.Write("in.txt", input);
    // Done after the write, so the ten cards stay at the start and truncate() only lengthens the
    // file with a hole. The file passes the limit without taking the space on disk.
    if (sparseSize > 0)
        QVERIFY(::truncate(QFile::encodeName(folder.Path() + "/in.txt").constData(), sparseSize) ==
                0);
    const TRun run = RunTool(arguments + QStringList{"-o", "out.txt"}, folder.Path(),
                             fromFile ? QByteArray() : input);
    // Checked ahead of the status, so that a failing row prints what the importer said.
    QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    QCOMPARE(run.Status, status);
    // A refused input must leave no out.txt at all, not even an empty one, while an accepted one
    // leaves it beside the input.
    QStringList files = fromFile ? QStringList{"in.txt"} : QStringList();
    if (status != 2)
        files << "out.txt";
    files.sort();
    QCOMPARE(FilesIn(folder.Path()), files);
}

void TestImportFiles::maxInputValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    for (const char *good : {"4096", "65536", "64K", "64kib", "100M", "2G", "3GiB"})
        QTest::newRow(good) << QString(good) << true;
    // The last value overflows: 20000000000 times 2^30 is about 2.15e19, more than the 1.84e19
    // that 64 bits hold. Wrapped around it would be a positive number and look like a usable
    // limit, so it has to be caught before the multiplication is trusted. The prefix gives the
    // empty value a row name too.
    for (const char *bad : {"0", "-1", "", "K", "12X", "1.5G", "20000000000G"})
        QTest::newRow(qPrintable(QStringLiteral("refused_%1").arg(bad))) << QString(bad) << false;
}

void TestImportFiles::maxInputValues()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);

    TWorkFolder folder;
    // One card is 22 bytes, far below 4096, the smallest accepted value, so a status other than 0
    // there can only be about the value itself.
    const TRun run = RunTool({"table", "-", "--separator", "tab", "--max-input", value},
                             folder.Path(), Cards(1));
    QCOMPARE(run.Status, accepted ? 0 : 2);
    if (!accepted)
        QVERIFY2(run.Err.contains("--max-input: \"" + value.toUtf8() + "\" is no size"),
                 run.Err.constData());
}

void TestImportFiles::signalRemovesNewFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("named");
    QTest::newRow("sigint_named_file") << SIGINT << true;
    QTest::newRow("sigterm_named_file") << SIGTERM << true;
    QTest::newRow("sighup_named_file") << SIGHUP << true;
    // An unnamed file has no entry in the folder, so nothing needs removing; the old list must
    // still be untouched.
    QTest::newRow("sigterm_unnamed_file") << SIGTERM << false;
}

void TestImportFiles::signalRemovesNewFile()
{
    QFETCH(int, signal);
    QFETCH(bool, named);

    // A write ended by a signal while the new list is written leaves the old list and
    // nothing beside it, and the program ends by that signal.
    TWorkFolder folder;
    folder.Write("out.txt", "old\n");
    // Set before the fork, since the child works on its own copy of these variables and would not
    // see a later change.
    RaiseSignal = signal;
    NamedNewFile = named;
    // Output still in the buffers would be copied into the child and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The handlers and hooks are set in the child alone, so the test program keeps its own way
        // of dealing with signals. The child leaves through _exit, which keeps it from running on
        // into the rest of the tests or the exit handlers of the parent.
        RemoveNewFileOnEndSignals();
        SetFileHooks({.Step = SignalStep});
        try {
            WriteOutputFile("out.txt", "山|やま|mountain\n", true);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    QVERIFY(pid > 0);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    // A child that was not ended by a signal fails here and its raw status is printed: 0 if the
    // write went through, 768 on Linux if it threw and left with 3.
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
    // Removing the new file must not turn the signal into an ordinary exit: whoever started the
    // program still has to see which signal ended it.
    QCOMPARE(WTERMSIG(status), signal);
    QCOMPARE(folder.Read("out.txt"), QByteArray("old\n"));
    QCOMPARE(FilesIn(folder.Path()), QStringList{"out.txt"});
}

// The rows vary the mode of the folder, the owner of the link and the user who runs the tool. A
// link is refused if the folder is sticky and open to all and the link belongs neither to the user
// running the tool nor to the owner of the folder. Without the sticky bit it is followed.
void TestImportFiles::outputLinks_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("linkOwner"); // empty: the link loops
    QTest::addColumn<bool>("asNobody");     // the tool runs as nobody, else as root
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QString foreign = QStringLiteral("is a link that another user made in a folder that "
                                           "everyone may write to; it is not followed");
    QTest::newRow("root_nobodys_link_sticky_shared") << 01777 << "nobody" << false << 2 << foreign;
    QTest::newRow("root_nobodys_link_not_sticky") << 0777 << "nobody" << false << 0 << QString();
    // No message is given because the run as nobody sends its error output to /dev/null; only the
    // status and the files are checked.
    QTest::newRow("nobody_daemons_link_sticky_shared")
        << 01777 << "daemon" << true << 2 << QString();
    // Root made the folder, so root's link in it is followed even by another user.
    QTest::newRow("nobody_folder_owners_link_sticky_shared")
        << 01777 << "root" << true << 0 << QString();
    QTest::newRow("links_that_loop")
        << 0755 << QString() << false << 2 << QStringLiteral("is a link whose links loop");
}

void TestImportFiles::outputLinks()
{
    QFETCH(int, folderMode);
    QFETCH(QString, linkOwner);
    QFETCH(bool, asNobody);
    QFETCH(int, status);
    QFETCH(QString, message);
    if (::geteuid() != 0)
        QSKIP("only root may give a link to another user");
    const std::optional<TUserIds> nobody = UserIdsOf("nobody");
    QVERIFY(nobody);

    // shared/kanjilst.txt -> real/kanjilst.txt, a list that nobody may replace.
    TScratchFolder folder;
    OpenToAll(folder.Path());
    QVERIFY(QDir(folder.Path()).mkdir("shared"));
    QVERIFY(QDir(folder.Path()).mkdir("real"));
    OpenToAll(folder.FilePath("real"));
    folder.Write("in.txt", "山\tやま\tmountain\n");
    folder.Write("real/kanjilst.txt", "old\n");
    const QByteArray target = QFile::encodeName(folder.FilePath("real/kanjilst.txt"));
    // Owned by nobody, the list may be replaced by either user, so a refusal comes from the link
    // and not from the rights on its target.
    QCOMPARE(::chown(target.constData(), nobody->Uid, nobody->Gid), 0);
    const QByteArray link = QFile::encodeName(folder.FilePath("shared/kanjilst.txt"));
    if (linkOwner.isEmpty()) {
        QCOMPARE(::symlink("kanjilst.txt", link.constData()), 0);
    } else {
        QCOMPARE(::symlink(target.constData(), link.constData()), 0);
        const std::optional<TUserIds> owner = UserIdsOf(linkOwner.toLocal8Bit().constData());
        QVERIFY(owner);
        // lchown() changes the owner of the link; chown() would follow it and change the list in
        // real.
        QCOMPARE(::lchown(link.constData(), owner->Uid, owner->Gid), 0);
    }
    // An explicit chmod() sets the exact mode, sticky bit included, which the umask does not
    // reduce.
    QCOMPARE(::chmod(QFile::encodeName(folder.FilePath("shared")).constData(),
                     static_cast<mode_t>(folderMode)),
             0);

    const QString in = folder.FilePath("in.txt");
    const QString out = folder.FilePath("shared/kanjilst.txt");
    if (asNobody) {
        // A package build runs in a folder only its user may enter.
        if (RunAsNobody([] { return ::access(VANTORO_IMPORT_BINARY, X_OK) == 0 ? 0 : 1; }) != 0)
            QSKIP("nobody may not run the importer in this build folder");
        const QByteArray inBytes = QFile::encodeName(in);
        const QByteArray outBytes = QFile::encodeName(out);
        // execl() replaces the process and returns only when it fails. The 127 then matches
        // neither 0 nor 2, the statuses the rows expect, so a tool that did not start cannot pass
        // for one that refused.
        const int code = RunAsNobody([&] {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::execl(VANTORO_IMPORT_BINARY, "vantoro-import", "table", inBytes.constData(),
                    "--force", "-o", outBytes.constData(), static_cast<char *>(nullptr));
            return 127;
        });
        QCOMPARE(code, status);
    } else {
        const TRun run = RunTool({"table", in, "--force", "-o", out}, folder.Path());
        QCOMPARE(run.Status, status);
        QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    }
    // Read in real, not through the link: a followed link has the new list at its target, a
    // refused one leaves the old list there.
    QCOMPARE(folder.Read("real/kanjilst.txt"),
             status == 0 ? QByteArray("山|やま|mountain\n") : QByteArray("old\n"));
    // The link itself must survive in both cases. A writer that renamed its new file over the link
    // would leave a plain file here and the old list in real.
    QVERIFY(QFileInfo(folder.FilePath("shared/kanjilst.txt")).isSymLink());
    // The exact lists of names also show that no new file was left behind in either folder.
    QCOMPARE(FilesIn(folder.FilePath("shared")), QStringList{"kanjilst.txt"});
    QCOMPARE(FilesIn(folder.FilePath("real")), QStringList{"kanjilst.txt"});
}

void TestImportFiles::linkOnTheWay_data()
{
    // The folder that user nobody may write a link into (made by root, mode folderMode);
    // the link nobody makes there to a folder of theirs; the arguments after the input, with
    // %1 for the scratch folder; and the status.
    QTest::addColumn<QString>("shared");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");

    // With --list x the list goes to vantoro/lists/x below the data folder, so the rows place the
    // link at different steps of that path.
    const QStringList list{"--list", "x", "--force"};
    // A lists folder open to all: nobody's x would have root's list written into theirs.
    QTest::newRow("list_link_in_a_sticky_lists_folder")
        << "data/vantoro/lists" << 01777 << "data/vantoro/lists/x" << list << 2;
    QTest::newRow("list_link_in_a_lists_folder_not_sticky")
        << "data/vantoro/lists" << 0777 << "data/vantoro/lists/x" << list << 0;
    // XDG_DATA_HOME in a shared sticky folder, where nobody made vantoro first.
    QTest::newRow("data_home_link_in_a_sticky_folder")
        << "data" << 01777 << "data/vantoro" << list << 2;
    // The scratch folder is not known while the rows are made, so %1 stands for it until the test
    // runs.
    QTest::newRow("output_folder_link_in_a_sticky_folder")
        << "shared" << 01777 << "shared/conf"
        << QStringList{"--force", "-o", "%1/shared/conf/kanjilst.txt"} << 2;
}

void TestImportFiles::linkOnTheWay()
{
    QFETCH(QString, shared);
    QFETCH(int, folderMode);
    QFETCH(QString, link);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    if (::geteuid() != 0)
        QSKIP("another user's link needs root to run the importer beside it");

    // Nobody's folder holds a list of theirs where root's list would go through the link:
    // theirs/kanjilst.txt for -o and the lists folder's x, theirs/lists/x/kanjilst.txt for
    // vantoro.
    TScratchFolder folder;
    OpenToAll(folder.Path());
    folder.Write("in.txt", "山\tやま\tmountain\n");
    // mkpath() makes the folders above as well, but only the last one gets the mode of the row.
    QVERIFY(QDir(folder.Path()).mkpath(shared));
    QCOMPARE(::chmod(QFile::encodeName(folder.FilePath(shared)).constData(),
                     static_cast<mode_t>(folderMode)),
             0);
    // Where the link stands for vantoro itself, the path goes on below it:
    // data/vantoro/lists/x/kanjilst.txt ends up in theirs/lists/x. The other links stand for the
    // last folder, so the list lies directly in theirs.
    const bool dataHome = link.endsWith("/vantoro");
    const QString listFolder =
        dataHome ? QStringLiteral("theirs/lists/x") : QStringLiteral("theirs");
    const QByteArray theirs = QFile::encodeName(folder.FilePath("theirs"));
    const QByteArray theirList = QFile::encodeName(folder.FilePath(listFolder));
    const QByteArray linkPath = QFile::encodeName(folder.FilePath(link));
    std::fflush(stdout);
    std::fflush(stderr);
    // Made as nobody, so that the folder, the old list and the link all belong to that user. A
    // failed step gives 1 and stops the test here, before a run on a half-made tree.
    QCOMPARE(RunAsNobody([&] {
                 const bool made =
                     ::mkdir(theirs.constData(), 0755) == 0 &&
                     (!dataHome || (::mkdir((theirs + "/lists").constData(), 0755) == 0 &&
                                    ::mkdir(theirList.constData(), 0755) == 0));
                 // O_EXCL makes this fail if the file is already there, so the old content is
                 // surely the one written here.
                 const int fd = ::open((theirList + "/kanjilst.txt").constData(),
                                       O_WRONLY | O_CREAT | O_EXCL, 0644);
                 const bool written = fd >= 0 && ::write(fd, "old\n", 4) == 4 && ::close(fd) == 0;
                 return made && written && ::symlink(theirs.constData(), linkPath.constData()) == 0
                            ? 0
                            : 1;
             }),
             0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sends --list into the scratch folder, away from the lists of the user who runs the tests.
    environment.insert("XDG_DATA_HOME", folder.FilePath("data"));
    arguments.replaceInStrings("%1", folder.Path());
    const TRun run = RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY),
                                QStringList{"table", folder.FilePath("in.txt")} + arguments,
                                folder.Path(), {}, environment);
    QCOMPARE(run.Status, status);
    QCOMPARE(folder.Read(listFolder + "/kanjilst.txt"),
             status == 0 ? QByteArray("山|やま|mountain\n") : QByteArray("old\n"));
    // When the link is followed, the lock file lies beside the list in nobody's folder. On a
    // refusal the folder must hold the old list alone, so the link has to be checked before the
    // lock is made.
    const QStringList written{".vantoro.lock", "kanjilst.txt"};
    QCOMPARE(FilesIn(folder.FilePath(listFolder)),
             status == 0 ? written : QStringList{"kanjilst.txt"});
    if (status != 0) {
        // The message names the link that was not followed.
        const QString said = QString::fromUtf8(run.Err);
        // The message must give the path of the link, not just the output path, as the link may
        // stand several folders above the list.
        QVERIFY2(said.contains(folder.FilePath(link) +
                               " on the way to it is a link that another user made in a folder "
                               "that everyone may write to; it is not followed"),
                 run.Err.constData());
    }
}

QTEST_GUILESS_MAIN(TestImportFiles)
#include "tst_importfiles.moc"
