// Opening the card list in an editor, without a window: the start folder of any length,
// the search of PATH, and the detached start that passes one argument byte for byte, with
// no signal blocked.

#include "app/editor.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <string>

using namespace Vantoro::App;
using namespace Vantoro::TestSupport;

namespace {

// Stops the whole test program on a failed or short write, since a QVERIFY here would only return
// from this helper and let the test go on.
void WriteProgram(const QString &path, const QByteArray &script, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        qFatal("cannot write %s", qPrintable(path));
    // Flushes the script to disk; a program still open for writing can be refused by the system
    // when started.
    file.close();
    file.setPermissions(permissions);
}

const QFile::Permissions Executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

class TestEditor : public QObject {
    Q_OBJECT

private slots:
    void currentDirectory_data();
    void currentDirectory();
    void findProgram_data();
    void findProgram();
    void startDetachedPassesOneArgument();
};

void TestEditor::currentDirectory_data()
{
    QTest::addColumn<int>("depth"); // folders of 200 bytes under the scratch folder; -1: root
    QTest::newRow("root") << -1;
    QTest::newRow("folder") << 0;
    // With a PATH_MAX of 4096 this is 20 + 2 = 22 folders, adding 22 * 201 = 4422 bytes, so the
    // path is longer than one PATH_MAX buffer can hold.
    QTest::newRow("longer_than_path_max") << (PATH_MAX / 200 + 2);
}

void TestEditor::currentDirectory()
{
    QFETCH(int, depth);
    TWorkFolder folder;
    // Declared after the folder, so it runs before the folder's destructor, also when a failed
    // check returns early.
    const auto back = qScopeGuard([&] { QDir::setCurrent(folder.Path()); });
    if (depth < 0) {
        QVERIFY(::chdir("/") == 0);
        QCOMPARE(CurrentDirectory(), std::string("/"));
        return;
    }
    // Symbolic links are resolved first, because the expected text must be the physical path.
    std::string expected =
        QFile::encodeName(QFileInfo(folder.Path()).canonicalFilePath()).toStdString();
    const std::string name(200, 'd');
    for (int i = 0; i < depth; ++i) {
        // Goes down one relative name at a time, since a system call given the full path would
        // fail with ENAMETOOLONG.
        QVERIFY(::mkdir(name.c_str(), 0700) == 0 && ::chdir(name.c_str()) == 0);
        expected += "/" + name;
    }
    // The result ends in one slash, while the root stays "/" and is not doubled.
    QCOMPARE(CurrentDirectory(), expected + "/");
    // The folders are removed from the inside out, by relative names.
    for (int i = 0; i < depth; ++i)
        QVERIFY(::chdir("..") == 0 && ::rmdir(name.c_str()) == 0);
}

void TestEditor::findProgram_data()
{
    QTest::addColumn<QString>("path");  // PATH, with "@" for the scratch folder
    QTest::addColumn<QString>("found"); // the path found, "@" for the scratch folder
    // "none" does not exist and "plain" holds a file without the execute bit, so "bin" wins, and
    // it also comes before "also".
    QTest::newRow("first_folder_with_it") << "@/none:@/plain:@/bin:@/also"
                                          << "@/bin/notepad";
    QTest::newRow("not_executable_passed_over") << "@/plain:@/also"
                                                << "@/also/notepad";
    // A directory normally has execute bits too, so a check of permission alone would accept it.
    QTest::newRow("folder_of_that_name_passed_over") << "@/folder:@/bin"
                                                     << "@/bin/notepad";
    // The empty entry between the two colons comes before "bin", so the copy in the scratch folder
    // itself is found, as a relative path.
    QTest::newRow("empty_entry_is_current_folder") << "@/none::@/bin"
                                                   << "./notepad";
    QTest::newRow("nowhere") << "@/none:@/plain"
                             << "";
}

void TestEditor::findProgram()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    TWorkFolder folder;
    const QString at = folder.Path();
    // The last entry makes "notepad" itself a directory.
    for (const char *sub : {"bin", "also", "plain", "folder/notepad"})
        QVERIFY(QDir(at).mkpath(sub));
    WriteProgram(at + "/bin/notepad", "#!/bin/sh\n", Executable);
    WriteProgram(at + "/also/notepad", "#!/bin/sh\n", Executable);
    WriteProgram(at + "/notepad", "#!/bin/sh\n", Executable);
    WriteProgram(at + "/plain/notepad", "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner);

    const QByteArray oldPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
    // Replaces in a copy, as QString::replace changes the string it is called on.
    qputenv("PATH", QString(path).replace("@", at).toUtf8());
    QCOMPARE(QString::fromStdString(FindProgram("notepad")), QString(found).replace("@", at));
}

void TestEditor::startDetachedPassesOneArgument()
{
    TWorkFolder folder;
    // Perl, not a shell: a shell clears the signal mask it was started with.
    WriteProgram(folder.FilePath("editor"),
                 "#!/usr/bin/perl\n"
                 "sub put { open(my $f, '>', $_[0]) or die; print $f $_[1]; close $f; }\n"
                 "open(my $s, '<', '/proc/self/status') or die;\n"
                 "put(\"$0.blocked\", join('', grep { s/^SigBlk:\\s*// } <$s>));\n"
                 "put(\"$0.count\", scalar @ARGV);\n"
                 "put(\"$0.part\", $ARGV[0]);\n"
                 "rename(\"$0.part\", \"$0.record\");\n",
                 Executable);
    const std::string argument("my cards 'x' \"y\" $(touch pwned); \xff\xfe line\nend");
    // The editor starts with no signal blocked, whatever the drill blocks meanwhile.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    QCOMPARE(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    StartDetached(QFile::encodeName(folder.FilePath("editor")).toStdString(), argument);
    QCOMPARE(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
    // The child that started the editor is already reaped: none is left to wait for.
    errno = 0;
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.FilePath("editor.record")), 30000);
    QCOMPARE(folder.Read("editor.count"), QByteArray("1"));
    QCOMPARE(folder.Read("editor.blocked"), QByteArray("0000000000000000\n"));
    QCOMPARE(folder.Read("editor.record"), QByteArray::fromStdString(argument));
    QVERIFY(!QFile::exists(folder.FilePath("pwned")));
}

QTEST_GUILESS_MAIN(TestEditor)
#include "tst_editor.moc"
