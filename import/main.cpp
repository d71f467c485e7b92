// vantoro-import: reads the arguments and the files, runs a converter and the card list
// writer of the library, writes the list and sets the exit status. Every rule is in the
// library.

#include "import/commandline.h"
#include "import/outputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

void Say(const QString &text)
{
    std::fputs(QStringLiteral("vantoro-import: %1\n").arg(text).toUtf8().constData(), stderr);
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
    return path == "-" ? QStringLiteral("standard input") : QString::fromLocal8Bit(path);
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
    }
    throw std::logic_error("unknown source format");
}

int Run(TImportRequest &request)
{
    const QString source = PathText(request.InputPath);
    const bool toFile = !request.OutputPath.empty();
    // A refused output is refused before the input is read.
    if (toFile)
        CheckOutputFile(request.OutputPath, request.Force);

    std::string bytes;
    try {
        bytes = ReadInputFile(request.InputPath, request.MaxInput);
    } catch (const EFileError &error) {
        if (request.Format == TSourceFormat::Kanjidic && error.ErrorCode() == ENOENT)
            throw EImportError(QStringLiteral("no dictionary at %1: KANJIDIC comes with the "
                                              "Debian package %2 (apt install %2)")
                                   .arg(source, QLatin1String(KanjidicPackage)));
        throw;
    }

    std::int64_t undecodableSelection = 0;
    if (!request.OnlyKanjiPath.empty()) {
        TKanjiSelection selection =
            KanjiOfText(ReadInputFile(request.OnlyKanjiPath, request.MaxInput));
        Report(PathText(request.OnlyKanjiPath), selection.Notes);
        undecodableSelection = selection.Undecodable;
        request.Kanjidic.OnlyKanji = std::move(selection.Kanji);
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
    if (toFile)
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
    return leftOut > 0 || undecodableSelection > 0 ? 1 : 0;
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
        Say(QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        Say(QStringLiteral("internal error, nothing written: %1")
                .arg(QString::fromUtf8(error.what())));
    }
    return 2;
}
