// vantoro-import: reads the arguments and the files, runs a converter and the card list
// writer of the library, writes the list and sets the exit status. Every rule is in the
// library.

#include "base/errors.h"
#include "import/commandline.h"
#include "import/listcheck.h"
#include "import/listname.h"
#include "import/messagetext.h"
#include "import/outputfile.h"
#include "studylist/kanjilist.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;
using namespace Vantoro::Import;

namespace {

// Every message goes out here, one line each: what a source or a name brings in cannot
// break the line or reach the terminal as a control sequence.
void Say(const QString &text)
{
    std::fputs(
        QStringLiteral("vantoro-import: %1\n").arg(WithoutControls(text)).toUtf8().constData(),
        stderr);
}

void Report(const QString &source, std::vector<TImportNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TImportNote &a, const TImportNote &b) { return a.Line < b.Line; });
    for (const TImportNote &note : notes)
        Say(note.Line != 0 ? QStringLiteral("%1:%2: %3").arg(source).arg(note.Line).arg(note.Text)
                           : QStringLiteral("%1: %2").arg(source, note.Text));
}

QString Cards(std::int64_t count)
{
    return count == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(count);
}

QString PathText(const std::string &path)
{
    return path == "-" ? QStringLiteral("standard input") : ShownName(path);
}

// An error's text with the request's file names as the messages show them: the file
// layer puts them in as they are.
QString ErrorText(const std::exception &error, const TImportRequest &request)
{
    std::string text = error.what();
    for (const std::string *path :
         {&request.InputPath, &request.OutputPath, &request.OnlyKanjiPath}) {
        const QString shown = PathText(*path);
        if (path->empty() || *path == "-" || shown == QString::fromUtf8(*path))
            continue;
        const std::string replacement = shown.toStdString();
        for (std::size_t at = text.find(*path); at != std::string::npos;
             at = text.find(*path, at + replacement.size()))
            text.replace(at, path->size(), replacement);
    }
    return QString::fromUtf8(text);
}

TImportResult Convert(const TImportRequest &request, std::string_view bytes)
{
    switch (request.Format) {
    case TSourceFormat::Kanjidic:
        return ConvertKanjidic(bytes, request.Kanjidic);
    case TSourceFormat::Table:
        return ConvertTable(bytes, request.Table);
    case TSourceFormat::Kvtml:
        return ConvertKvtml(bytes, request.Kvtml);
    case TSourceFormat::Kanjidic2:
        return ConvertKanjidic2(bytes, request.Kanjidic2);
    case TSourceFormat::Anki:
        return ConvertAnki(bytes, request.Anki);
    }
    throw std::logic_error("unknown source format");
}

// Findings on standard output, where an editor or a script reads them; the list is read
// by the drill's own loader, and nothing is written.
int RunCheck(const TImportRequest &request)
{
    const std::string path =
        request.ListName.empty() ? request.InputPath : ListFilePath(request.ListName);
    const QString name = PathText(path);
    TRecordSet set;
    std::string bytes;
    // The loader opens the file first: it refuses a folder, a FIFO or a device at once,
    // where reading one could wait for ever.
    try {
        if (path != "-")
            set = LoadKanjiList(path);
    } catch (const EInOutError &error) {
        throw EImportError(
            QStringLiteral("cannot read %1: %2")
                .arg(name, QString::fromLocal8Bit(std::strerror(error.ErrorCode()))));
    }
    bytes = ReadInputFile(path);
    if (path == "-")
        set = ParseKanjiList(std::string_view(bytes));
    if (request.CountOnly) {
        const std::string count = std::to_string(set.Count()) + "\n";
        return std::fputs(count.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 2 : 0;
    }
    bool found = false;
    QString text;
    for (const TCheckFinding &finding : CheckCardList(bytes, set)) {
        found = found || !finding.Information;
        text += finding.Line != 0
                    ? QStringLiteral("%1:%2: %3\n").arg(name).arg(finding.Line).arg(finding.Text)
                    : QStringLiteral("%1: %2\n").arg(name, finding.Text);
    }
    const QByteArray out = text.toUtf8();
    if (std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout) !=
            static_cast<std::size_t>(out.size()) ||
        std::fflush(stdout) != 0)
        return 2;
    return found ? 1 : 0;
}

int Run(TImportRequest &request)
{
    if (request.Command == TToolCommand::Check)
        return RunCheck(request);
    if (request.Command == TToolCommand::ListFolder) {
        const std::string folder = ListFolder(request.ListName) + "\n";
        return std::fputs(folder.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 2 : 0;
    }
    const QString source = PathText(request.InputPath);
    const bool toList = !request.ListName.empty();
    if (toList)
        request.OutputPath = ListFilePath(request.ListName);
    const bool toFile = !request.OutputPath.empty();
    // A refused output is refused before the input is read. A named list's folder is made
    // when the list is written, so a list that has none yet has nothing to refuse.
    struct stat listFolder {};
    if (toFile && (!toList || ::stat(ListFolder(request.ListName).c_str(), &listFolder) == 0))
        CheckOutputFile(request.OutputPath, request.Force);

    std::string bytes;
    try {
        bytes = ReadInputFile(request.InputPath, request.MaxInput);
    } catch (const EFileError &error) {
        if (request.Format == TSourceFormat::Kanjidic && error.ErrorCode() == ENOENT)
            throw EImportError(QStringLiteral("no dictionary at %1: KANJIDIC comes with the "
                                              "Debian package %2 (apt install %2)")
                                   .arg(source, QLatin1String(KanjidicPackage)));
        if (request.Format == TSourceFormat::Kanjidic2 && error.ErrorCode() == ENOENT)
            throw EImportError(QStringLiteral("no dictionary at %1: KANJIDIC2 comes with the "
                                              "Debian package %2 (apt install %2)")
                                   .arg(source, QLatin1String(Kanjidic2Package)));
        throw;
    }

    std::int64_t undecodableSelection = 0;
    if (!request.OnlyKanjiPath.empty()) {
        TKanjiSelection selection =
            KanjiOfText(ReadInputFile(request.OnlyKanjiPath, request.MaxInput));
        Report(PathText(request.OnlyKanjiPath), selection.Notes);
        undecodableSelection = selection.Undecodable;
        request.Kanjidic.OnlyKanji = selection.Kanji;
        request.Kanjidic2.OnlyKanji = std::move(selection.Kanji);
    }

    TImportResult result;
    try {
        result = Convert(request, bytes);
    } catch (const EImportError &error) {
        throw EImportError(source + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    std::vector<TImportNote> notes = std::move(result.Notes);
    TCardList list;
    try {
        list = WriteCardList(result.Cards, request.Write);
    } catch (const EImportError &) {
        Report(source, notes);
        throw;
    }
    notes.insert(notes.end(), list.Notes.begin(), list.Notes.end());
    Report(source, notes);
    bool settingsKept = true;
    if (toList)
        settingsKept = WriteNamedList(request.ListName, list.Bytes, request.Force);
    else if (toFile)
        WriteOutputFile(request.OutputPath, list.Bytes, request.Force);
    else
        WriteStandardOutput(list.Bytes);
    const std::int64_t leftOut = result.LeftOut + list.LeftOut;
    Say(QStringLiteral("%1 written%2, %3 left out, %4 replaced, %5 empty skipped")
            .arg(Cards(list.Written),
                 toFile ? QStringLiteral(" to %1").arg(PathText(request.OutputPath)) : QString())
            .arg(leftOut)
            .arg(list.Replaced)
            .arg(list.Empty));
    if (!settingsKept)
        Say(QStringLiteral("cannot set the start back to 1 in the list's Vantoro.ini: the "
                           "drill starts where the old list was left"));
    return leftOut > 0 || undecodableSelection > 0 || !settingsKept ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    TImportRequest request;
    try {
        request = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EImportError &error) {
        Say(QString::fromUtf8(error.what()));
        Say(QStringLiteral("\"vantoro-import --help\" lists the options"));
        return 2;
    }
    if (request.Help || request.Version) {
        const std::string text = request.Help ? UsageText() : VersionText();
        return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 2 : 0;
    }
    // A signal that ends the program while the list is written leaves no file behind.
    RemoveNewFileOnEndSignals();
    try {
        return Run(request);
    } catch (const EImportError &error) {
        Say(ErrorText(error, request));
    } catch (const std::exception &error) {
        Say(QStringLiteral("internal error, nothing written: %1").arg(ErrorText(error, request)));
    }
    return 2;
}
