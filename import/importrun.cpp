#include "import/importrun.h"

#include "import/kanjicards.h"
#include "import/kanjidic.h"
#include "import/listcheck.h"
#include "import/listname.h"
#include "import/messagetext.h"
#include "import/outputfile.h"
#include "import/writtencheck.h"
#include "studylist/kanjilist.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Vantoro::Import {

using namespace Base;
using namespace StudyList;

namespace {

// Every message goes out here, one line each: what a source or a name brings in cannot
// break the line or reach the terminal as a control sequence.
void Say(TToolOutput &output, const QString &text)
{
    output.WriteMessage(
        QStringLiteral("vantoro-import: %1\n").arg(WithoutControls(text)).toUtf8().toStdString());
}

void Report(TToolOutput &output, const QString &source, std::vector<TImportNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TImportNote &a, const TImportNote &b) { return a.Line < b.Line; });
    for (const TImportNote &note : notes)
        Say(output, note.Line != 0
                        ? QStringLiteral("%1:%2: %3").arg(source).arg(note.Line).arg(note.Text)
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
QString ErrorText(const std::exception &error, const TImportRequest &request,
                  const std::string &outputPath)
{
    std::string text = error.what();
    for (const std::string *path : {&request.InputPath, &outputPath, &request.OnlyKanjiPath}) {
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

// Findings on standard output, where an editor or a script reads them; the list is read
// by the drill's own loader, and nothing is written.
int RunCheck(const TImportRequest &request, TToolOutput &output)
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
    if (request.CountOnly)
        return output.WriteText(std::to_string(set.Count()) + "\n") ? 0 : 2;
    bool found = false;
    QString text;
    for (const TCheckFinding &finding : CheckCardList(bytes, set)) {
        found = found || finding.Kind != TFindingKind::Summary;
        text += finding.Line != 0
                    ? QStringLiteral("%1:%2: %3\n").arg(name).arg(finding.Line).arg(finding.Text)
                    : QStringLiteral("%1: %2\n").arg(name, finding.Text);
    }
    if (!output.WriteText(text.toUtf8().toStdString()))
        return 2;
    return found ? 1 : 0;
}

// A list made from the request's source. outputPath: the file written, that of the named
// list when there is one.
int RunImport(const TImportRequest &request, const std::string &outputPath, TToolOutput &output)
{
    const TSource &from = *request.Source;
    QString source = PathText(request.InputPath);
    const bool toList = !request.ListName.empty();
    const bool toFile = !outputPath.empty();
    // A refused output is refused before the input is read. A named list's folder is made
    // when the list is written, so a list that has none yet has nothing to refuse.
    struct stat listFolder {};
    if (toFile && (!toList || ::stat(ListFolder(request.ListName).c_str(), &listFolder) == 0))
        CheckOutputFile(outputPath, request.Force);

    TSourceOptions options = request.Options;
    const TReadInput read = [&request](const std::string &path) {
        return ReadInputFile(path, request.MaxInput);
    };
    std::string bytes;
    try {
        if (from.Read) {
            TSourceFile file = from.Read(request.InputPath, read, options);
            source = PathText(file.Path);
            bytes = std::move(file.Bytes);
        } else {
            bytes = read(request.InputPath);
        }
    } catch (const EFileError &error) {
        if (!from.Package.empty() && error.ErrorCode() == ENOENT)
            throw EImportError(QStringLiteral("no dictionary at %1: %2 comes with the "
                                              "Debian package %3 (apt install %3)")
                                   .arg(source, QString::fromUtf8(from.Dictionary),
                                        QString::fromUtf8(from.Package)));
        throw;
    }

    std::int64_t undecodableSelection = 0;
    if (!request.OnlyKanjiPath.empty()) {
        TKanjiSelection selection =
            KanjiOfText(ReadInputFile(request.OnlyKanjiPath, request.MaxInput));
        Report(output, PathText(request.OnlyKanjiPath), selection.Notes);
        undecodableSelection = selection.Undecodable;
        from.KanjiChoice(options)->OnlyKanji = std::move(selection.Kanji);
    }

    TImportResult result;
    try {
        result = from.Convert(bytes, options);
    } catch (const EImportError &error) {
        throw EImportError(source + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    std::vector<TImportNote> notes = std::move(result.Notes);
    TCardList list;
    try {
        list = WriteCardList(result.Cards, request.Write);
    } catch (const EImportError &) {
        Report(output, source, notes);
        throw;
    }
    notes.insert(notes.end(), list.Notes.begin(), list.Notes.end());
    // Every list is checked before it is written: a card that may not be what its source
    // meant is said, and the status is 1.
    const TWrittenCheck check = CheckWrittenList(result.Cards, list, from.Place);
    notes.insert(notes.end(), check.Notes.begin(), check.Notes.end());
    Report(output, source, notes);
    const std::int64_t leftOut = result.LeftOut + list.LeftOut;
    // A list of no card would only make the drill fail at its start.
    if (list.Written == 0) {
        if (!result.Filters.isEmpty())
            throw EImportError(QStringLiteral("%1: no kanji passes %2: nothing written")
                                   .arg(source, result.Filters));
        throw EImportError(leftOut > 0 ? QStringLiteral("%1: every card was left out: nothing "
                                                        "written")
                                             .arg(source)
                                       : QStringLiteral("%1: no card in the source: nothing "
                                                        "written")
                                             .arg(source));
    }
    bool settingsKept = true;
    if (toList)
        settingsKept = WriteNamedList(request.ListName, list.Bytes, request.Force);
    else if (toFile)
        WriteOutputFile(outputPath, list.Bytes, request.Force);
    else
        output.WriteList(list.Bytes);
    Say(output, QStringLiteral("%1 written%2, %3 left out, %4 replaced, %5 empty skipped")
                    .arg(Cards(list.Written),
                         toFile ? QStringLiteral(" to %1").arg(PathText(outputPath)) : QString())
                    .arg(leftOut)
                    .arg(list.Replaced)
                    .arg(list.Empty));
    if (!settingsKept)
        Say(output, QStringLiteral("cannot set the start back to 1 in the list's Vantoro.ini: the "
                                   "drill starts where the old list was left"));
    return leftOut > 0 || result.Incomplete > 0 || check.Doubtful || undecodableSelection > 0 ||
                   !settingsKept
               ? 1
               : 0;
}

} // namespace

void TStandardStreams::WriteList(std::string_view bytes)
{
    WriteStandardOutput(bytes);
}

bool TStandardStreams::WriteText(std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

void TStandardStreams::WriteMessage(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::optional<TImportRequest> ParseToolArguments(const std::vector<std::string> &arguments,
                                                 TToolOutput &output)
{
    try {
        return ParseCommandLine(arguments);
    } catch (const EImportError &error) {
        Say(output, QString::fromUtf8(error.what()));
        Say(output, QStringLiteral("\"vantoro-import --help\" lists the options"));
        return std::nullopt;
    }
}

int RunRequest(const TImportRequest &request, TToolOutput &output)
{
    if (request.Help || request.Version)
        return output.WriteText(request.Help ? UsageText() : VersionText()) ? 0 : 2;
    std::string outputPath = request.OutputPath;
    try {
        if (request.Command == TToolCommand::Check)
            return RunCheck(request, output);
        if (request.Command == TToolCommand::ListFolder)
            return output.WriteText(ListFolder(request.ListName) + "\n") ? 0 : 2;
        if (!request.ListName.empty())
            outputPath = ListFilePath(request.ListName);
        return RunImport(request, outputPath, output);
    } catch (const EImportError &error) {
        Say(output, ErrorText(error, request, outputPath));
    } catch (const std::exception &error) {
        Say(output, QStringLiteral("internal error, nothing written: %1")
                        .arg(ErrorText(error, request, outputPath)));
    }
    return 2;
}

} // namespace Vantoro::Import
