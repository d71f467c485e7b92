// The file module: files read to their size at open, files replaced whole against full
// disks, failing steps and interrupted writes, the modes and owners they keep, and the
// links a write follows or refuses. The callers' tests cover only the rules they add.

#include "base/filehooks.h"
#include "base/fileio.h"
#include "testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace Vantoro::Base;
using namespace Vantoro::TestSupport;

namespace {

QByteArray Bytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A folder under /tmp that nobody can reach once its mode allows.
class TFolder : public TSharedScratchFolder {
public:
    TFolder() : TSharedScratchFolder("tst_fileio") {}
};

mode_t ModeOf(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

QByteArray ReadPath(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class TUmask {
public:
    explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
    ~TUmask() { ::umask(FOld); }
    TUmask(const TUmask &) = delete;
    TUmask &operator=(const TUmask &) = delete;

private:
    mode_t FOld;
};

// A chain of folders inside base whose path is longer than PATH_MAX. It is made and removed
// through descriptors, a folder at a time, because the system refuses the whole path.
class TDeepFolder {
public:
    explicit TDeepFolder(const QString &base)
    {
        FPath = base.toStdString();
        int at = ::open(FPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (FPath.size() <= PATH_MAX + 100 && at >= 0) {
            FFolders.push_back(at);
            if (::mkdirat(at, Name.c_str(), 0755) != 0)
                break;
            at = ::openat(at, Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            FPath += "/" + Name;
        }
        FFolders.push_back(at);
    }
    ~TDeepFolder()
    {
        for (std::size_t i = FFolders.size(); i-- > 1;) {
            RemoveFiles(FFolders[i]);
            ::unlinkat(FFolders[i - 1], Name.c_str(), AT_REMOVEDIR);
        }
        for (const int fd : FFolders)
            ::close(fd);
    }
    TDeepFolder(const TDeepFolder &) = delete;
    TDeepFolder &operator=(const TDeepFolder &) = delete;

    bool IsValid() const { return FFolders.back() >= 0 && FPath.size() > PATH_MAX; }
    const std::string &Path() const { return FPath; }
    int Fd() const { return FFolders.back(); }

private:
    static void RemoveFiles(int folder)
    {
        DIR *dir = ::fdopendir(::dup(folder));
        if (dir == nullptr)
            return;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_type != DT_DIR)
                ::unlinkat(folder, entry->d_name, 0);
        }
        ::closedir(dir);
    }

    const std::string Name = std::string(200, 'd');
    std::string FPath;
    std::vector<int> FFolders;
};

// Bytes the full-disk hook lets through before it reports ENOSPC.
long DiskRoom = 0;

long FullDiskWrite(int fd, const void *buf, unsigned long count)
{
    if (DiskRoom <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const long written = ::write(fd, buf, std::min<unsigned long>(count, DiskRoom));
    if (written > 0)
        DiskRoom -= written;
    return written;
}

int ChoppyCalls = 0;

// Every other call is interrupted; the others write at most three bytes.
long ChoppyWrite(int fd, const void *buf, unsigned long count)
{
    if (++ChoppyCalls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, buf, std::min<unsigned long>(count, 3));
}

// How a stand-in read or write misbehaves, and how often it was called. Past CallCap calls
// it fails with EIO: a loop the file module should have left ends the test, not the suite.
enum class TMisstep { Shrink, Fail, InterruptOnce, InterruptAlways, NoProgress };
TMisstep Misstep = TMisstep::Fail;
int MisstepErrno = 0; // what a write of no progress leaves in errno
int MisstepCalls = 0;
constexpr int CallCap = 100000;

long MisstepRead(int fd, void *buf, unsigned long count)
{
    if (++MisstepCalls > CallCap) {
        errno = EIO;
        return -1;
    }
    switch (Misstep) {
    case TMisstep::Shrink: {
        // Three bytes come, then the file is cut to five behind the reader's back.
        if (MisstepCalls > 1)
            break;
        const long n = ::read(fd, buf, std::min<unsigned long>(count, 3));
        const TFd writer(::open("in.txt", O_WRONLY | O_CLOEXEC));
        return writer && ::ftruncate(writer.Get(), 5) == 0 ? n : -1;
    }
    case TMisstep::InterruptOnce:
        if (MisstepCalls > 1)
            break;
        [[fallthrough]];
    case TMisstep::InterruptAlways:
        errno = EINTR;
        return -1;
    default:
        errno = EIO;
        return -1;
    }
    return ::read(fd, buf, count);
}

long MisstepWrite(int, const void *, unsigned long)
{
    if (++MisstepCalls > CallCap) {
        errno = EIO;
        return -1;
    }
    errno = Misstep == TMisstep::NoProgress ? MisstepErrno : EINTR;
    return Misstep == TMisstep::NoProgress ? 0 : -1;
}

// Which file or folder a path names, links followed.
struct TFileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileId &) const = default;
};

TFileId IdOf(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? TFileId{info.st_dev, info.st_ino} : TFileId{};
}

TFileId IdOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0
               ? TFileId{info.st_dev, info.st_ino}
               : TFileId{};
}

QByteArray ReadAt(int folder, const char *name)
{
    QByteArray bytes;
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// What the step hook saw just before the new file got the name: the new file under its
// temporary name (only a named one has it), the folder it is in, and the file it replaces.
struct TLinkWatch {
    bool Called = false;
    std::string Target;
    QByteArray TempName;
    QByteArray TempBytes;
    mode_t TempMode = 0;
    TFileId Folder;
    QByteArray TargetBytes;
};
TLinkWatch Watch;

// The step that fails (-1: none), and whether the file system acts as one without unnamed
// files.
int FailAt = -1;
bool NoUnnamedFiles = false;

bool TestStep(TFileStep step, int folder, const char *tempName)
{
    if (step == TFileStep::UnnamedFile && NoUnnamedFiles)
        return false;
    if (step == TFileStep::BeforeLink || step == TFileStep::BeforeRename) {
        Watch.Called = true;
        Watch.TempName = tempName != nullptr ? tempName : "<none>";
        if (tempName != nullptr) {
            Watch.TempBytes = ReadAt(folder, tempName);
            struct stat info {};
            Watch.TempMode = ::fstatat(folder, tempName, &info, 0) == 0 ? info.st_mode & 07777 : 0;
        }
        Watch.Folder = IdOf(folder);
        if (!Watch.Target.empty())
            Watch.TargetBytes = ReadPath(Watch.Target);
    }
    return static_cast<int>(step) != FailAt;
}

const QByteArray Handwritten = "; Vantoro settings\n"
                               "\n"
                               "[Window]\n"
                               "Left = 10\n"
                               "\n"
                               "[  Configuration ]\n"
                               "; first card of the drill\n"
                               "  spnStart = 3\n"
                               "chkRandom=\"1\"\n"
                               "; notes on the next section\n"
                               "\n"
                               "[Other]\n"
                               "spnStart=9\n";

// The bytes every write of the link and failure tests puts in place of the old ones,
// longer than the room of the full-disk rows.
const std::string NewBytes = "[Configuration]\nspnStart=5\nspnNumStudy=10\nchkRandom=1\n";

// Writes bytes to path as the settings layer does: links followed, one to nowhere written
// through, the file read first, and the bytes written into the file itself where no new
// file can be made beside it. False on any failure, also of memory.
bool Rewrite(const std::string &path, const std::string &bytes,
             const TReplaceRules &rules = {.ReplaceExisting = true, .InPlace = true})
{
    try {
        TFileTarget target;
        if (ResolveTarget(path, TDanglingLink::WriteThrough, target) != TFileStatus::Ok)
            return false;
        std::string old;
        TStringSink sink(old);
        struct stat info {};
        const TReadStatus read = ReadRegularFileAt(target.Folder.Get(), target.Name.c_str(),
                                                   AT_SYMLINK_NOFOLLOW, 0, sink, info);
        if (read != TReadStatus::Ok && read != TReadStatus::Missing)
            return false;
        const std::string_view piece = bytes;
        return ReplaceFile(target.Folder.Get(), target.Name, std::span(&piece, 1), rules) ==
               TFileStatus::Ok;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Reads the regular file at path, links followed, as the settings layer reads its file.
TReadStatus ReadBack(const std::string &path, std::string &bytes)
{
    bytes.clear();
    const auto [folderPath, name] = SplitPath(path);
    const TFd folder = OpenFolder(AT_FDCWD, folderPath);
    if (!folder)
        return TReadStatus::Failed;
    TStringSink sink(bytes);
    struct stat info {};
    return ReadRegularFileAt(folder.Get(), name.c_str(), 0, 0, sink, info);
}

QList<TFileCall> Calls;

// Where linkInSharedFolder puts the link of another user.
enum TSharedLink { FileLink, FolderLink, FolderLinkReached };

// What a name beside the file holds in leftoverRule.
enum TBeside { File, Link, Folder, Fifo, Held, Foreign };

void RecordCall(TFileCall call)
{
    Calls.append(call);
}

} // namespace

class TestFileIo : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void closingKeepsErrno();
    void growingFileReadToOpenSize();
    void outputCalls_data();
    void outputCalls();
    void failedWriteLeavesOldFile_data();
    void failedWriteLeavesOldFile();
    void shortAndInterruptedWritesComplete();
    void readMissteps_data();
    void readMissteps();
    void writeWithoutProgress_data();
    void writeWithoutProgress();
    void permissionsKept_data();
    void permissionsKept();
    void ownerKept();
    void symlinkStaysLink_data();
    void symlinkStaysLink();
    void linkChains_data();
    void linkChains();
    void linkInSharedFolder_data();
    void linkInSharedFolder();
    void makeFolders_data();
    void makeFolders();
    void killedWriteLeftoverRemoved_data();
    void killedWriteLeftoverRemoved();
    void leftoverRule_data();
    void leftoverRule();
    void folderDeeperThanPathMax_data();
    void folderDeeperThanPathMax();
};

void TestFileIo::cleanup()
{
    SetFileHooks({});
    Watch = TLinkWatch();
    FailAt = -1;
    NoUnnamedFiles = false;
}

void TestFileIo::growingFileReadToOpenSize()
{
    // A file another program still appends to is read to the size it had at the open.
    TWorkFolder folder;
    folder.Write("in.txt", "abc\n");
    const TFd fd(::open("in.txt", O_RDONLY | O_CLOEXEC));
    QVERIFY(fd);
    struct stat info {};
    QCOMPARE(::fstat(fd.Get(), &info), 0);
    {
        QFile file("in.txt");
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write("more\n"), qint64(5));
    }
    std::string bytes;
    TStringSink sink(bytes);
    QCOMPARE(ReadOpenFile(fd.Get(), info, 1, sink), TReadStatus::Ok);
    QCOMPARE(bytes, std::string("abc\n"));
}

void TestFileIo::outputCalls_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QList<TFileCall>>("calls");
    using C = TFileCall;
    // The rename follows the link at once, and the folder is synced after the name is in
    // place, so the new name survives a power cut.
    QTest::newRow("replaced_with_force") << true << QList<C>{C::LinkTemp, C::Rename, C::SyncFolder};
    QTest::newRow("new_file") << false << QList<C>{C::LinkNew, C::SyncFolder};
}

void TestFileIo::outputCalls()
{
    QFETCH(bool, exists);
    QFETCH(QList<TFileCall>, calls);

    TWorkFolder folder;
    if (exists)
        folder.Write("out.txt", "old\n");
    Calls.clear();
    SetFileHooks({.Call = RecordCall});
    QVERIFY(Rewrite("out.txt", "山|やま|mountain\n", {.ReplaceExisting = true, .InPlace = false}));
    SetFileHooks({});
    QCOMPARE(Calls, calls);
    QCOMPARE(folder.Read("out.txt"), QByteArray("山|やま|mountain\n"));
    QCOMPARE(FilesIn(folder.Path()), QStringList{"out.txt"});
}

void TestFileIo::failedWriteLeavesOldFile_data()
{
    QTest::addColumn<int>("diskRoom"); // -1: the disk is not full
    QTest::addColumn<int>("failAt");   // the step that fails, -1: none
    QTest::addColumn<bool>("named");   // a file system without unnamed files

    const int none = -1;
    const int link = static_cast<int>(TFileStep::BeforeLink);
    const int rename = static_cast<int>(TFileStep::BeforeRename);
    QTest::newRow("full_disk_at_first_write") << 0 << none << false;
    QTest::newRow("full_disk_after_some_bytes") << 40 << none << false;
    QTest::newRow("failure_before_link") << none << link << false;
    QTest::newRow("no_memory_for_the_file") << none << int(TFileStep::Allocate) << false;
    QTest::newRow("read_error") << none << int(TFileStep::Read) << false;
    QTest::newRow("named_temp_full_disk") << 40 << none << true;
    QTest::newRow("named_temp_failure_before_rename") << none << rename << true;
}

void TestFileIo::failedWriteLeavesOldFile()
{
    QFETCH(int, diskRoom);
    QFETCH(int, failAt);
    QFETCH(bool, named);

    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    QVERIFY(folder.Write("Vantoro.ini", Handwritten));
    QCOMPARE(::chmod(path.c_str(), 0640), 0);
    // A learner's copies look like temporary files; a failed write must leave them alone.
    QVERIFY(folder.Write("Vantoro.ini.backup", "mine"));
    QVERIFY(folder.Write("Vantoro.ini.a1B2c3", "also mine"));
    const QStringList entriesBefore = folder.Entries();

    DiskRoom = diskRoom;
    Watch.Target = path;
    FailAt = failAt;
    NoUnnamedFiles = named;
    SetFileHooks({.Step = TestStep, .Write = diskRoom >= 0 ? FullDiskWrite : nullptr});

    QVERIFY(!Rewrite(path, NewBytes));
    const bool readFails = failAt == int(TFileStep::Allocate) || failAt == int(TFileStep::Read);
    if (readFails) {
        // Memory that runs out is passed on; a read error is a status with its errno.
        std::string bytes = "<not read>";
        if (failAt == int(TFileStep::Allocate)) {
            QVERIFY_THROWS_EXCEPTION(std::bad_alloc, ReadBack(path, bytes));
        } else {
            QCOMPARE(ReadBack(path, bytes), TReadStatus::Failed);
            QCOMPARE(errno, EIO);
        }
        QVERIFY(bytes.empty());
    }

    QCOMPARE(folder.Read("Vantoro.ini"), Handwritten);
    QCOMPARE(ModeOf(path) & 07777, mode_t(0640));
    QCOMPARE(folder.Entries(), entriesBefore);
    QCOMPARE(folder.Read("Vantoro.ini.backup"), QByteArray("mine"));
    QCOMPARE(folder.Read("Vantoro.ini.a1B2c3"), QByteArray("also mine"));
    QCOMPARE(Watch.Called,
             failAt == int(TFileStep::BeforeLink) || failAt == int(TFileStep::BeforeRename));
    if (Watch.Called) {
        // Up to the link the old file is untouched. An unnamed new file has no name until
        // then; a named one is whole beside it.
        QCOMPARE(Watch.TargetBytes, Handwritten);
        QVERIFY(Watch.Folder == IdOf(folder.Path()));
        if (named) {
            QCOMPARE(Watch.TempBytes, Bytes(NewBytes));
            QCOMPARE(Watch.TempMode, mode_t(0640));
            QVERIFY(Watch.TempName.startsWith("Vantoro.ini."));
        } else {
            QCOMPARE(Watch.TempName, QByteArray("<none>"));
        }
    }
}

void TestFileIo::shortAndInterruptedWritesComplete()
{
    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    QVERIFY(folder.Write("Vantoro.ini", Handwritten));
    const std::string value = "[Configuration]\nspnStart=" + std::string(1023, 'v') + "\n";

    ChoppyCalls = 0;
    SetFileHooks({.Write = ChoppyWrite});
    QVERIFY(Rewrite(path, value));
    QCOMPARE(folder.Read("Vantoro.ini"), Bytes(value));
    QVERIFY(ChoppyCalls > 2);
}

void TestFileIo::readMissteps_data()
{
    QTest::addColumn<int>("misstep");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("bytes"); // when read
    QTest::addColumn<int>("error");        // when not
    QTest::addColumn<int>("calls");        // the reads made; 0: more than one

    // The end of a file that shrinks while it is read is its end, not an error.
    QTest::newRow("file_shrinks") << int(TMisstep::Shrink) << true << QByteArray("abcde") << 0 << 0;
    QTest::newRow("error_not_retried") << int(TMisstep::Fail) << false << QByteArray() << EIO << 1;
    QTest::newRow("interruption_retried")
        << int(TMisstep::InterruptOnce) << true << QByteArray("abcdefgh\n") << 0 << 0;
    QTest::newRow("endless_interruptions_end")
        << int(TMisstep::InterruptAlways) << false << QByteArray() << EINTR << 0;
}

void TestFileIo::readMissteps()
{
    QFETCH(int, misstep);
    QFETCH(bool, read);
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    QFETCH(int, calls);

    TWorkFolder folder;
    folder.Write("in.txt", "abcdefgh\n");
    const TFd fd(::open("in.txt", O_RDONLY | O_CLOEXEC));
    QVERIFY(fd);
    struct stat info {};
    QCOMPARE(::fstat(fd.Get(), &info), 0);
    Misstep = static_cast<TMisstep>(misstep);
    MisstepCalls = 0;
    SetFileHooks({.Read = MisstepRead});
    std::string got = "<not read>";
    TStringSink sink(got);
    errno = ENOENT; // a number left over from before
    const TReadStatus status = ReadOpenFile(fd.Get(), info, 0, sink);
    const int failure = errno;
    SetFileHooks({});
    QVERIFY2(MisstepCalls < CallCap, "the reads never end");
    if (read) {
        QCOMPARE(status, TReadStatus::Ok);
        QCOMPARE(QByteArray::fromStdString(got), bytes);
    } else {
        QCOMPARE(status, TReadStatus::Failed);
        QCOMPARE(failure, error);
        QVERIFY(got.empty());
    }
    if (calls > 0)
        QCOMPARE(MisstepCalls, calls);
    else
        QVERIFY(MisstepCalls > 1);
}

void TestFileIo::writeWithoutProgress_data()
{
    QTest::addColumn<int>("misstep");
    QTest::addColumn<int>("leftErrno"); // what the write that moves nothing leaves in errno
    QTest::addColumn<int>("error");

    // A write that moves no byte is a full disk, whatever errno it left behind.
    QTest::newRow("no_progress") << int(TMisstep::NoProgress) << 0 << ENOSPC;
    QTest::newRow("no_progress_after_an_interruption")
        << int(TMisstep::NoProgress) << EINTR << ENOSPC;
    QTest::newRow("endless_interruptions") << int(TMisstep::InterruptAlways) << 0 << EINTR;
}

void TestFileIo::writeWithoutProgress()
{
    QFETCH(int, misstep);
    QFETCH(int, leftErrno);
    QFETCH(int, error);

    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    QVERIFY(folder.Write("Vantoro.ini", Handwritten));
    const QStringList entriesBefore = folder.Entries();
    Misstep = static_cast<TMisstep>(misstep);
    MisstepErrno = leftErrno;
    MisstepCalls = 0;
    SetFileHooks({.Write = MisstepWrite});
    const bool written = Rewrite(path, NewBytes, {.ReplaceExisting = true, .InPlace = false});
    const int failure = errno;
    SetFileHooks({});
    QVERIFY2(MisstepCalls < CallCap, "the writes never end");
    QVERIFY(!written);
    QCOMPARE(failure, error);
    QCOMPARE(folder.Read("Vantoro.ini"), Handwritten);
    QCOMPARE(folder.Entries(), entriesBefore);
}

void TestFileIo::permissionsKept_data()
{
    QTest::addColumn<int>("oldMode"); // 0: no file yet
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");

    QTest::newRow("existing_0644_ignores_umask") << 0644 << 077 << 0644;
    QTest::newRow("existing_0640") << 0640 << 022 << 0640;
    QTest::newRow("existing_0604") << 0604 << 022 << 0604;
    QTest::newRow("new_file_umask_022") << 0 << 022 << 0644;
    QTest::newRow("new_file_umask_027") << 0 << 027 << 0640;
    QTest::newRow("new_file_umask_000") << 0 << 0 << 0666;
}

void TestFileIo::permissionsKept()
{
    QFETCH(int, oldMode);
    QFETCH(int, mask);
    QFETCH(int, expected);

    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    if (oldMode != 0) {
        QVERIFY(folder.Write("Vantoro.ini", "[Configuration]\nspnStart=3\n"));
        QCOMPARE(::chmod(path.c_str(), static_cast<mode_t>(oldMode)), 0);
    }
    {
        const TUmask umask(static_cast<mode_t>(mask));
        QVERIFY(Rewrite(path, "[Configuration]\nspnStart=4\n"));
    }
    QCOMPARE(ModeOf(path) & 07777, static_cast<mode_t>(expected));
    QCOMPARE(folder.Read("Vantoro.ini"), QByteArray("[Configuration]\nspnStart=4\n"));
}

void TestFileIo::ownerKept()
{
    // Root writes a learner's file: the new file is given back to its owner, whichever kind
    // of temporary file it was made in.
    if (::geteuid() != 0)
        QSKIP("only root may give a file to another user");
    const std::optional<TUserIds> nobody = UserIdsOf("nobody");
    QVERIFY(nobody);
    SetFileHooks({.Step = TestStep});
    for (const bool named : {false, true}) {
        NoUnnamedFiles = named;
        TFolder folder;
        const std::string path = folder.File("Vantoro.ini");
        QVERIFY(folder.Write("Vantoro.ini", "[Configuration]\nspnStart=3\n"));
        QCOMPARE(::chown(path.c_str(), nobody->Uid, nobody->Gid), 0);
        QVERIFY(Rewrite(path, "[Configuration]\nspnStart=4\n"));
        struct stat info {};
        QCOMPARE(::stat(path.c_str(), &info), 0);
        QCOMPARE(info.st_uid, nobody->Uid);
        QCOMPARE(info.st_gid, nobody->Gid);
        QCOMPARE(folder.Read("Vantoro.ini"), QByteArray("[Configuration]\nspnStart=4\n"));
    }
}

void TestFileIo::symlinkStaysLink_data()
{
    // Pairs of link name and where it points; %1 is the folder. The file is real/target.ini;
    // a dangling link has it made, with the mode of a new file.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("targetExists");

    for (const bool exists : {true, false}) {
        const QByteArray prefix = exists ? "" : "dangling_";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow((prefix + name).constData());
        };
        row("relative_link") << QStringList{"Vantoro.ini", "real/target.ini"} << "Vantoro.ini"
                             << exists;
        row("absolute_link") << QStringList{"Vantoro.ini", "%1/real/target.ini"} << "Vantoro.ini"
                             << exists;
        row("link_to_link") << QStringList{"hop.ini", "real/target.ini", "Vantoro.ini", "hop.ini"}
                            << "Vantoro.ini" << exists;
        // A relative target counts from the folder of the link, not the working folder.
        row("link_in_linked_folder")
            << QStringList{"conf", "real", "real/Vantoro.ini", "../real/target.ini"}
            << "conf/Vantoro.ini" << exists;
    }
    QTest::newRow("linked_folder") << QStringList{"conf", "real"} << "conf/target.ini" << true;
}

void TestFileIo::symlinkStaysLink()
{
    QFETCH(QStringList, links);
    QFETCH(QString, path);
    QFETCH(bool, targetExists);

    TFolder folder;
    links.replaceInStrings("%1", folder.Path());
    QVERIFY(QDir(folder.Path()).mkdir("real"));
    const QByteArray before = targetExists ? Handwritten : QByteArray();
    if (targetExists) {
        QVERIFY(folder.Write("real/target.ini", Handwritten));
        QCOMPARE(::chmod(folder.File("real/target.ini").c_str(), 0640), 0);
    }
    for (qsizetype i = 0; i + 1 < links.size(); i += 2) {
        const std::string to = links[i + 1].toStdString();
        QCOMPARE(::symlink(to.c_str(), folder.File(links[i]).c_str()), 0);
    }
    const QStringList entriesBefore = folder.Entries();
    QStringList realEntries = folder.Entries("real");
    if (!targetExists)
        realEntries.append("target.ini");
    realEntries.sort();

    Watch.Target = folder.File("real/target.ini");
    SetFileHooks({.Step = TestStep});
    {
        const TUmask umask(022);
        QVERIFY(Rewrite(folder.File(path), NewBytes));
    }

    for (qsizetype i = 0; i + 1 < links.size(); i += 2) {
        const std::string link = folder.File(links[i]);
        QVERIFY2(S_ISLNK(ModeOf(link)), link.c_str());
        char to[4096] = {};
        QVERIFY(::readlink(link.c_str(), to, sizeof to - 1) > 0);
        QCOMPARE(QString(to), links[i + 1]);
    }
    QCOMPARE(folder.Read("real/target.ini"), Bytes(NewBytes));
    QCOMPARE(ModeOf(folder.File("real/target.ini")) & 07777, mode_t(targetExists ? 0640 : 0644));
    QVERIFY(Watch.Folder == IdOf(folder.Path() + "/real"));
    QCOMPARE(folder.Entries(), entriesBefore);
    QCOMPARE(folder.Entries("real"), realEntries);
    std::string read;
    QCOMPARE(ReadBack(folder.File(path), read), TReadStatus::Ok);
    QCOMPARE(read, NewBytes);
}

void TestFileIo::linkChains_data()
{
    QTest::addColumn<int>("links"); // 0: a link to itself
    QTest::addColumn<bool>("written");
    QTest::newRow("chain_of_40_links") << MaxLinkHops << true;
    QTest::newRow("chain_of_41_links") << MaxLinkHops + 1 << false;
    QTest::newRow("link_to_itself") << 0 << false;
}

void TestFileIo::linkChains()
{
    QFETCH(int, links);
    QFETCH(bool, written);

    // Vantoro.ini -> hop1 -> hop2 ... -> target.ini: links links in all.
    TFolder folder;
    QVERIFY(folder.Write("target.ini", Handwritten));
    if (links == 0) {
        QCOMPARE(::symlink("Vantoro.ini", folder.File("Vantoro.ini").c_str()), 0);
    } else {
        for (int i = 0; i < links; ++i) {
            const QString from = i == 0 ? QString("Vantoro.ini") : QString("hop%1").arg(i);
            const QString to = i + 1 == links ? QString("target.ini") : QString("hop%1").arg(i + 1);
            QCOMPARE(::symlink(to.toLocal8Bit().constData(), folder.File(from).c_str()), 0);
        }
    }
    const QStringList entriesBefore = folder.Entries();
    const std::string path = folder.File("Vantoro.ini");

    TFileTarget target;
    const TFileStatus status = ResolveTarget(path, TDanglingLink::WriteThrough, target);
    QCOMPARE(status == TFileStatus::Ok, written);
    if (!written)
        QCOMPARE(errno, ELOOP);
    QCOMPARE(Rewrite(path, NewBytes), written);
    QCOMPARE(folder.Read("target.ini"), written ? Bytes(NewBytes) : Handwritten);
    QCOMPARE(folder.Entries(), entriesBefore);
}

void TestFileIo::linkInSharedFolder_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("linkOwner");
    QTest::addColumn<bool>("asNobody"); // the writer: nobody, else root
    QTest::addColumn<int>("linkKind");  // see TSharedLink
    QTest::addColumn<bool>("followed");

    // A link of another user in a folder that is sticky and writable by all is never
    // followed; anywhere else, or when the writer or the folder's owner made it, it is. The
    // rule is the same for the file and for a folder on the way to it, also one that a link
    // of the writer's own leads to.
    const int file = FileLink, folder = FolderLink, reached = FolderLinkReached;
    QTest::newRow("root_nobodys_link_sticky_shared") << 01777 << "nobody" << false << file << false;
    QTest::newRow("root_nobodys_link_shared_not_sticky")
        << 0777 << "nobody" << false << file << true;
    QTest::newRow("root_nobodys_link_sticky_not_shared")
        << 01775 << "nobody" << false << file << true;
    QTest::newRow("root_own_link_sticky_shared") << 01777 << "root" << false << file << true;
    QTest::newRow("nobody_own_link_sticky_shared") << 01777 << "nobody" << true << file << true;
    QTest::newRow("nobody_folder_owners_link_sticky_shared")
        << 01777 << "root" << true << file << true;
    QTest::newRow("nobody_daemons_link_sticky_shared")
        << 01777 << "daemon" << true << file << false;
    QTest::newRow("root_nobodys_folder_link_sticky_shared")
        << 01777 << "nobody" << false << folder << false;
    QTest::newRow("root_nobodys_folder_link_not_sticky")
        << 0777 << "nobody" << false << folder << true;
    QTest::newRow("root_own_folder_link_sticky_shared")
        << 01777 << "root" << false << folder << true;
    QTest::newRow("nobody_folder_owners_folder_link_sticky_shared")
        << 01777 << "root" << true << folder << true;
    QTest::newRow("nobody_daemons_folder_link_sticky_shared")
        << 01777 << "daemon" << true << folder << false;
    QTest::newRow("root_nobodys_folder_link_reached_through_own_link")
        << 01777 << "nobody" << false << reached << false;
    QTest::newRow("root_nobodys_folder_link_reached_not_sticky")
        << 0777 << "nobody" << false << reached << true;
}

void TestFileIo::linkInSharedFolder()
{
    QFETCH(int, folderMode);
    QFETCH(QString, linkOwner);
    QFETCH(bool, asNobody);
    QFETCH(int, linkKind);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("only root may give a link to another user");
    const std::optional<TUserIds> nobody = UserIdsOf("nobody");
    QVERIFY(nobody);
    const std::optional<TUserIds> owner = UserIdsOf(linkOwner.toLocal8Bit().constData());
    QVERIFY(owner);

    // The link in shared/, the target nobody's and writable by nobody:
    //   file link:   shared/Vantoro.ini -> real/target.ini, written as shared/Vantoro.ini
    //   folder link: shared/conf -> real, written as shared/conf/target.ini
    //   reached:     via -> shared (root's, in a folder of root's), written as
    //                via/conf/target.ini
    TFolder folder;
    QCOMPARE(::chmod(folder.Path().toLocal8Bit().constData(), 0755), 0);
    QVERIFY(QDir(folder.Path()).mkdir("shared"));
    QVERIFY(QDir(folder.Path()).mkdir("real"));
    QCOMPARE(::chmod(folder.File("real").c_str(), 0777), 0);
    QVERIFY(folder.Write("real/target.ini", Handwritten));
    QCOMPARE(::chown(folder.File("real/target.ini").c_str(), nobody->Uid, nobody->Gid), 0);
    const bool fileLink = linkKind == FileLink;
    const std::string link = folder.File(fileLink ? "shared/Vantoro.ini" : "shared/conf");
    QCOMPARE(::symlink(folder.File(fileLink ? "real/target.ini" : "real").c_str(), link.c_str()),
             0);
    QCOMPARE(::lchown(link.c_str(), owner->Uid, owner->Gid), 0);
    QCOMPARE(::chmod(folder.File("shared").c_str(), static_cast<mode_t>(folderMode)), 0);
    if (linkKind == FolderLinkReached)
        QCOMPARE(::symlink("shared", folder.File("via").c_str()), 0);
    const std::string path = fileLink ? link
                             : linkKind == FolderLinkReached
                                 ? folder.File("via/conf/target.ini")
                                 : folder.File("shared/conf/target.ini");

    const bool ok = asNobody ? RunAsNobody([&] { return Rewrite(path, NewBytes) ? 0 : 1; }) == 0
                             : Rewrite(path, NewBytes);
    QCOMPARE(ok, followed);
    QCOMPARE(folder.Read("real/target.ini"), followed ? Bytes(NewBytes) : Handwritten);
    QVERIFY(S_ISLNK(ModeOf(link)));
    QCOMPARE(folder.Entries("shared"), QStringList{fileLink ? "Vantoro.ini" : "conf"});
    QCOMPARE(folder.Entries("real"), QStringList{"target.ini"});
    if (!followed && !asNobody) {
        // The refusal names the link on the way, as the path and the links before it spell
        // it (via/conf is shared/conf); the file's own link needs no name beside the path.
        TFileTarget target;
        QCOMPARE(ResolveTarget(path, TDanglingLink::WriteThrough, target),
                 TFileStatus::ForeignLink);
        QCOMPARE(target.FailedAt, fileLink ? std::string() : link);
    }
}

void TestFileIo::makeFolders_data()
{
    // Pairs of link name and where it points, made in the folder before; the path made; the
    // folder it is in the end, or empty when nothing may be made; the errno then.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("made");
    QTest::addColumn<int>("error");

    QTest::newRow("missing_chain_made") << QStringList() << "a/b/c"
                                        << "a/b/c" << 0;
    QTest::newRow("there_already") << QStringList() << "real"
                                   << "real" << 0;
    QTest::newRow("through_a_link_of_the_user") << QStringList{"lists", "real"} << "lists/x/y"
                                                << "real/x/y" << 0;
    // The target of a link to nowhere is someone else's to make, not the write's.
    QTest::newRow("link_to_nowhere_on_the_way")
        << QStringList{"lists", "gone"} << "lists/x" << QString() << ENOENT;
    QTest::newRow("file_on_the_way")
        << QStringList{"file", "real/file.txt"} << "file/x" << QString() << ENOTDIR;
    QTest::newRow("links_that_loop")
        << QStringList{"loop", "loop"} << "loop/x" << QString() << ELOOP;
}

void TestFileIo::makeFolders()
{
    QFETCH(QStringList, links);
    QFETCH(QString, path);
    QFETCH(QString, made);
    QFETCH(int, error);

    TFolder folder;
    QVERIFY(QDir(folder.Path()).mkdir("real"));
    QVERIFY(folder.Write("real/file.txt", "a file"));
    for (qsizetype i = 0; i + 1 < links.size(); i += 2)
        QCOMPARE(::symlink(links[i + 1].toStdString().c_str(), folder.File(links[i]).c_str()), 0);
    const QStringList entriesBefore = folder.Entries();

    std::string failedAt = "<unset>";
    const TFileStatus status = MakeFolders(folder.File(path), failedAt);
    if (made.isEmpty()) {
        QCOMPARE(status, TFileStatus::Failed);
        QCOMPARE(errno, error);
        QCOMPARE(folder.Entries(), entriesBefore);
        QCOMPARE(folder.Entries("real"), QStringList{"file.txt"});
        QVERIFY(!failedAt.empty());
    } else {
        QCOMPARE(status, TFileStatus::Ok);
        QVERIFY(QFileInfo(QString::fromStdString(folder.File(made))).isDir());
        // Made with 0777 less the umask, as mkdir -p makes them.
        QCOMPARE(ModeOf(folder.File(made)) & 07777, mode_t(0777 & ~CurrentUmask()));
    }
}

void TestFileIo::killedWriteLeftoverRemoved_data()
{
    QTest::addColumn<bool>("named"); // a file system without unnamed files
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("killAt"); // a step, or -1: just after the link to a temporary name

    const int rename = static_cast<int>(TFileStep::BeforeRename);
    QTest::newRow("unnamed_between_link_and_rename") << false << true << -1;
    QTest::newRow("named_before_write") << true << true << int(TFileStep::BeforeWrite);
    QTest::newRow("named_before_rename") << true << true << rename;
    QTest::newRow("named_new_file_before_rename") << true << false << rename;
}

void TestFileIo::killedWriteLeftoverRemoved()
{
    QFETCH(bool, named);
    QFETCH(bool, exists);
    QFETCH(int, killAt);

    // A write killed where its new file has a name leaves it; the next write removes it
    // and leaves the learner's own copy.
    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    if (exists)
        QVERIFY(folder.Write("Vantoro.ini", Handwritten));
    QVERIFY(folder.Write("Vantoro.ini.backup", "mine"));
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        NoUnnamedFiles = named;
        FailAt = killAt;
        SetFileHooks({.Step =
                          [](TFileStep step, int, const char *) {
                              if (step == TFileStep::UnnamedFile && NoUnnamedFiles)
                                  return false;
                              if (static_cast<int>(step) == FailAt)
                                  ::_exit(9);
                              return true;
                          },
                      .Call =
                          [](TFileCall call) {
                              if (call == TFileCall::LinkTemp)
                                  ::_exit(9);
                          }});
        Rewrite(path, "[Configuration]\nspnStart=7\n");
        ::_exit(0);
    }
    QVERIFY(pid > 0);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    QStringList strays = folder.Entries();
    strays.removeOne("Vantoro.ini");
    strays.removeOne("Vantoro.ini.backup");
    QCOMPARE(strays.size(), 1);
    QVERIFY(
        QRegularExpression("^Vantoro\\.ini\\.vantoro-[A-Za-z0-9]{6}$").match(strays[0]).hasMatch());

    QVERIFY(Rewrite(path, NewBytes));
    QCOMPARE(folder.Entries(), (QStringList{"Vantoro.ini", "Vantoro.ini.backup"}));
    QCOMPARE(folder.Read("Vantoro.ini"), Bytes(NewBytes));
    QCOMPARE(folder.Read("Vantoro.ini.backup"), QByteArray("mine"));
}

void TestFileIo::leftoverRule_data()
{
    // A name beside Vantoro.ini, what it holds, and whether a write of Vantoro.ini removes it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind"); // see TBeside
    QTest::addColumn<bool>("removed");

    const auto row = [](const char *tag, const char *name, TBeside kind, bool removed) {
        QTest::newRow(tag) << QString(name) << int(kind) << removed;
    };
    row("new_file_of_a_killed_write", "Vantoro.ini.vantoro-aB3dE9", File, true);
    row("digits_only_after_the_mark", "Vantoro.ini.vantoro-123456", File, true);
    // Earlier versions named it the file, a dot and six random letters and digits.
    row("earlier_name", "Vantoro.ini.a1B2c3", File, true);
    row("earlier_name_capitals_first", "Vantoro.ini.QxZr7k", File, true);
    row("learners_backup", "Vantoro.ini.backup", File, false);
    row("learners_Backup", "Vantoro.ini.Backup", File, false);
    row("learners_BACKUP", "Vantoro.ini.BACKUP", File, false);
    row("learners_copy01", "Vantoro.ini.copy01", File, false);
    row("learners_date", "Vantoro.ini.202401", File, false);
    row("five_after_the_mark", "Vantoro.ini.vantoro-aB3dE", File, false);
    row("seven_after_the_mark", "Vantoro.ini.vantoro-aB3dE9x", File, false);
    row("dot_after_the_mark", "Vantoro.ini.vantoro-aB3.E9", File, false);
    row("another_files_new_file", "kanjilst.txt.vantoro-aB3dE9", File, false);
    row("longer_name_with_the_mark", "Vantoro.ini2.vantoro-aB3dE9", File, false);
    row("link", "Vantoro.ini.vantoro-aB3dE9", Link, false);
    row("folder", "Vantoro.ini.vantoro-aB3dE9", Folder, false);
    row("fifo", "Vantoro.ini.vantoro-aB3dE9", Fifo, false);
    // A write under way holds its new file locked; it is not a leftover.
    row("held_by_a_write_under_way", "Vantoro.ini.vantoro-aB3dE9", Held, false);
    row("another_users", "Vantoro.ini.vantoro-aB3dE9", Foreign, false);
}

void TestFileIo::leftoverRule()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, removed);
    if (kind == Foreign && ::geteuid() != 0)
        QSKIP("only root may give a file to another user");

    TFolder folder;
    const std::string path = folder.File("Vantoro.ini");
    const std::string beside = folder.File(name);
    QVERIFY(folder.Write("Vantoro.ini", Handwritten));
    QVERIFY(folder.Write("other.ini", "other"));
    TFd held;
    switch (kind) {
    case Link:
        QCOMPARE(::symlink("other.ini", beside.c_str()), 0);
        break;
    case Folder:
        QCOMPARE(::mkdir(beside.c_str(), 0755), 0);
        break;
    case Fifo:
        QCOMPARE(::mkfifo(beside.c_str(), 0644), 0);
        break;
    default:
        QVERIFY(folder.Write(name, "[Configuration]\nspnStart=7\n"));
    }
    if (kind == Held) {
        held = TFd(::open(beside.c_str(), O_RDONLY | O_CLOEXEC));
        QCOMPARE(::flock(held.Get(), LOCK_EX), 0);
    }
    if (kind == Foreign) {
        const std::optional<TUserIds> nobody = UserIdsOf("nobody");
        QVERIFY(nobody);
        QCOMPARE(::chown(beside.c_str(), nobody->Uid, nobody->Gid), 0);
    }

    Calls.clear();
    SetFileHooks({.Call = RecordCall});
    QVERIFY(Rewrite(path, NewBytes));
    SetFileHooks({});
    QCOMPARE(folder.Read("Vantoro.ini"), Bytes(NewBytes));
    QCOMPARE(folder.Entries().contains(name), !removed);
    QCOMPARE(Calls.contains(TFileCall::UnlinkStray), removed);
    if (kind == Link)
        QCOMPARE(folder.Read("other.ini"), QByteArray("other"));
}

void TestFileIo::folderDeeperThanPathMax_data()
{
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute_path") << false;
    QTest::newRow("relative_to_working_folder") << true;
}

void TestFileIo::folderDeeperThanPathMax()
{
    QFETCH(bool, relative);

    TFolder folder;
    const TDeepFolder deep(folder.Path());
    QVERIFY(deep.IsValid());
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(previous >= 0);
    if (relative)
        QCOMPARE(::fchdir(deep.Fd()), 0);
    const std::string path = relative ? "./Vantoro.ini" : deep.Path() + "/Vantoro.ini";

    // The first write makes the file, the second replaces it.
    const std::string last = "[Configuration]\nspnStart=4\nspnNumStudy=6\n";
    const bool made = Rewrite(path, "[Configuration]\nspnStart=4\n");
    const bool replaced = Rewrite(path, last);
    std::string read;
    const TReadStatus readStatus = ReadBack(path, read);
    QCOMPARE(::fchdir(previous), 0);
    ::close(previous);
    QVERIFY(made);
    QVERIFY(replaced);
    QCOMPARE(readStatus, TReadStatus::Ok);
    QCOMPARE(read, last);
    QCOMPARE(ReadAt(deep.Fd(), "Vantoro.ini"),
             QByteArray("[Configuration]\nspnStart=4\nspnNumStudy=6\n"));
}

void TestFileIo::closingKeepsErrno()
{
    // A failure is reported after the files of the failed step are closed: closing them
    // must not change the number it is reported with, even where the close fails (a
    // descriptor number that holds no file: EBADF).
    TFd fd(1 << 20);
    QVERIFY(fd);
    errno = ENOSPC;
    fd.Reset();
    QCOMPARE(errno, ENOSPC);
    QVERIFY(!fd);
}

QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_fileio.moc"
