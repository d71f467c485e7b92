/*
 * Appends one line of tab-separated fields to a file for each card event. The constructor opens
 * and checks the file, and CardEvent builds a line with HistoryText and HistoryLine and writes it.
 * They share the descriptor FFd: on a failure Stop reports it, closes the file and sets FFd to -1,
 * after which CardEvent returns at once and the drill goes on unrecorded.
 */
#include "app/history.h"

#include "base/fileio.h"
#include "shiftjis/shiftjis.h"
#include "studylist/recordset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <ostream>

namespace Vantoro::App {

using namespace StudyList;

namespace {

// The text as the list's encoding gives it, each control character a space.
QString HistoryText(std::string_view bytes, TListEncoding encoding)
{
    QString text;
    if (encoding == TListEncoding::Utf8) {
        text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } else {
        ShiftJis::TShiftJisCodec codec;
        text = codec.Decode(bytes);
    }
    // A tab or line end within a record would otherwise add a field or a line to the history.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

} // namespace

// The texts go in unchanged, so the caller must have removed tabs and line ends from them.
std::string HistoryLine(std::chrono::system_clock::time_point when, Drill::TCardEvent event,
                        const std::array<QString, 3> &texts)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // A stamp with a four-digit year takes 20 characters and a closing null.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string line = stamp;
    line += event == Drill::TCardEvent::Miss ? "\tmiss" : "\tmatch";
    for (const QString &text : texts) {
        line += '\t';
        line += text.toUtf8().toStdString();
    }
    line += '\n';
    return line;
}

THistoryFile::THistoryFile(const std::string &path, std::ostream &err, TWallClock clock)
    : FPath(path), FErr(err), FClock(std::move(clock))
{
    Base::TFileTarget target;
    const Base::TFileStatus status =
        Base::ResolveTarget(path, Base::TDanglingLink::WriteThrough, target);
    if (status != Base::TFileStatus::Ok) {
        // Only Failed takes its reason from errno; the other statuses are given a fitting error
        // code here.
        Stop("cannot open", status == Base::TFileStatus::Failed        ? errno
                            : status == Base::TFileStatus::ForeignLink ? EACCES
                                                                       : EINVAL);
        return;
    }
    // Without blocking: a FIFO put there must not hang the drill's start.
    // Read and write, so that its last byte can be seen; write only where the file may
    // not be read.
    const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // The target has been resolved already, so O_NOFOLLOW makes the open fail if a symbolic link
    // now stands at that name.
    FFd = ::openat(target.Folder.Get(), target.Name.c_str(), O_RDWR | flags, 0666);
    if (FFd < 0 && errno == EACCES)
        FFd = ::openat(target.Folder.Get(), target.Name.c_str(), O_WRONLY | flags, 0666);
    if (FFd < 0) {
        Stop("cannot open", errno);
        return;
    }
    struct stat info {};
    // Only a regular file is kept. Once that is known, O_NONBLOCK has served its purpose and is
    // cleared by setting O_APPEND alone.
    if (::fstat(FFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Stop("cannot open", S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        return;
    }
    ::fcntl(FFd, F_SETFL, O_APPEND);
    // Starts as a line end so that an empty file needs none added. A 10-byte file is read at
    // offset 9, and any other byte there makes the first event begin on a new line.
    char last = '\n';
    if (info.st_size > 0 && ::pread(FFd, &last, 1, info.st_size - 1) != 1)
        last = '\n'; // a file that cannot be read back still takes lines
    FNeedsLineEnd = last != '\n';
}

THistoryFile::~THistoryFile()
{
    if (FFd >= 0)
        ::close(FFd);
}

// The error comes in by value, so the close below cannot change the reason that is reported, even
// when it was read from errno.
void THistoryFile::Stop(const char *what, int error)
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FErr << "Vantoro: " << FPath << ": " << what << " the history: " << std::strerror(error)
         << "; misses and matches are not recorded\n"
         << std::flush;
}

void THistoryFile::CardEvent(Drill::TCardEvent event, const TRecordSet &records,
                             std::int32_t record)
{
    if (FFd < 0)
        return;
    const TListEncoding encoding = records.Encoding();
    std::string line = HistoryLine(FClock(), event,
                                   {HistoryText(records.Text(record, TColumn::Kanj), encoding),
                                    HistoryText(records.Text(record, TColumn::Pron), encoding),
                                    HistoryText(records.Text(record, TColumn::Mean), encoding)});
    // The missing line end joins the same write as the line itself.
    if (FNeedsLineEnd)
        line.insert(line.begin(), '\n');
    // One write a line: a line split over two writes could take another drill's between.
    ssize_t written;
    // A signal can interrupt the write before any byte is written, so it is tried again, but only
    // MaxInterruptions times; after that EINTR is reported like any other error.
    int interrupted = 0;
    do
        written = ::write(FFd, line.data(), line.size());
    while (written < 0 && errno == EINTR && interrupted++ < Base::MaxInterruptions);
    if (written < 0) {
        Stop("cannot write", errno);
        return;
    }
    // A short write sets no errno, so ENOSPC is reported in its place. The part already written
    // stays in the file, and recording stops rather than adding the rest in a second write.
    if (static_cast<std::size_t>(written) != line.size()) {
        Stop("cannot write", ENOSPC);
        return;
    }
    FNeedsLineEnd = false;
}

} // namespace Vantoro::App
