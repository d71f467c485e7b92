#pragma once

// Small helpers of the tests that drive the importer's library: cards as lists of their
// three texts, bytes as the views the converters take, arguments as the tool gets them,
// notes as one text, written lists read back by the drill's loader, KANJIDIC fixtures, and
// the tool itself run as a program.

#include "import/cardwriter.h"
#include "import/importcard.h"
#include "import/importrun.h"
#include "studylist/kanjilist.h"
#include "testsupport.h"

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vantoro::TestSupport {

using TCards = QList<QStringList>; // kanji, reading, meaning

inline std::string_view View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline std::vector<std::string> Arguments(const QStringList &arguments)
{
    std::vector<std::string> list;
    for (const QString &argument : arguments)
        list.push_back(argument.toStdString());
    return list;
}

// The notes a line each, as "LINE: text".
// The cards of a converter's result, as their three texts.
inline TCards Cards(const Import::TImportResult &result)
{
    TCards cards;
    for (const Import::TImportCard &card : result.Cards)
        cards << QStringList{card.Field[0], card.Field[1], card.Field[2]};
    return cards;
}

inline QString Joined(const std::vector<Import::TImportNote> &notes)
{
    QStringList texts;
    for (const Import::TImportNote &note : notes)
        texts << QStringLiteral("%1: %2").arg(note.Line).arg(note.Text);
    return texts.join(u'\n');
}

inline QByteArray Encoded(const QString &text, const char *codec)
{
    QStringEncoder encoder(codec);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        qFatal("a fixture has a character its encoding lacks");
    return bytes;
}

// The cards of a written list as the drill's own loader reads them. The loader must take
// the list in the encoding it was written in (a list of plain ASCII reads the same in
// both).
inline TCards ReadBack(const std::string &bytes, Import::TOutputEncoding encoding)
{
    using namespace StudyList;
    const TRecordSet set = ParseKanjiList(std::string_view(bytes));
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && (set.Encoding() == TListEncoding::ShiftJis) !=
                      (encoding == Import::TOutputEncoding::ShiftJis))
        qFatal("the drill reads the list in another encoding");
    QStringDecoder decoder("Windows-31J");
    TCards cards;
    for (std::int32_t i = 0; i < set.Count(); ++i) {
        QStringList card;
        for (const TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean}) {
            const std::string_view text = set.Text(i, column);
            const QByteArrayView view(text.data(), static_cast<qsizetype>(text.size()));
            card << (set.Encoding() == TListEncoding::Utf8 ? QString::fromUtf8(view)
                                                           : decoder.decode(view));
        }
        cards << card;
    }
    return cards;
}

inline QString Kanji(const TCards &cards)
{
    QString kanji;
    for (const QStringList &card : cards)
        kanji += card[0];
    return kanji;
}

// A KANJIDIC fixture from UTF-8 lines, in the dictionary's EUC-JP, behind its comment line.
inline QByteArray Kanjidic(const QStringList &lines)
{
    return Encoded(QStringLiteral("# KANJIDIC JIS X 0208 Kanji Information File/\n") +
                       lines.join(u'\n') + u'\n',
                   "EUC-JP");
}

// A KVTML 2 file of the identifiers and entries given.
inline QByteArray Kvtml(const QString &identifiers, const QString &entries)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE kvtml PUBLIC \"kvtml2.dtd\" "
                          "\"http://edu.kde.org/kvtml/kvtml2.dtd\">\n"
                          "<kvtml version=\"2.0\">\n"
                          "<information><title>Test</title></information>\n"
                          "<identifiers>%1</identifiers>\n"
                          "<entries>%2</entries>\n"
                          "</kvtml>\n")
        .arg(identifiers, entries)
        .toUtf8();
}

inline QString Identifier(int id, const QString &name)
{
    return QStringLiteral("<identifier id=\"%1\"><name>%2</name><locale>xx</locale></identifier>")
        .arg(id)
        .arg(name);
}

inline QString Entry(const QStringList &texts, const QStringList &pronunciations = {})
{
    QString entry = QStringLiteral("\n<entry id=\"0\">");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        entry += QStringLiteral("<translation id=\"%1\"><text>%2</text>").arg(i).arg(texts[i]);
        if (i < pronunciations.size() && !pronunciations[i].isEmpty())
            entry += QStringLiteral("<pronunciation>%1</pronunciation>").arg(pronunciations[i]);
        entry += QStringLiteral("</translation>");
    }
    return entry + QStringLiteral("</entry>");
}

// The tool's run in this process, its standard output and error kept as the program
// would write them.
class TKeptOutput : public Import::TToolOutput {
public:
    void WriteList(std::string_view bytes) override
    {
        Out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    bool WriteText(std::string_view text) override
    {
        Out.append(text.data(), static_cast<qsizetype>(text.size()));
        return true;
    }
    void WriteMessage(std::string_view line) override
    {
        Err.append(line.data(), static_cast<qsizetype>(line.size()));
    }
    QByteArray Out, Err;
};

inline TRun RunInProcess(const QStringList &arguments)
{
    TKeptOutput output;
    const std::optional<Import::TImportRequest> request =
        Import::ParseToolArguments(Arguments(arguments), output);
    TRun run;
    run.Status = request ? Import::RunRequest(*request, output) : 2;
    run.Out = output.Out;
    run.Err = output.Err;
    return run;
}

// The bytes as a gzip stream, as Debian ships KANJIDIC2.
inline QByteArray Gzip(const QByteArray &bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2");
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        qFatal("deflate");
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

#ifdef VANTORO_IMPORT_BINARY
// The tool run as a program in folder, input on its standard input.
inline TRun RunTool(const QStringList &arguments, const QString &folder,
                    const QByteArray &input = {})
{
    return RunProgram(QStringLiteral(VANTORO_IMPORT_BINARY), arguments, folder, input);
}
#endif

} // namespace Vantoro::TestSupport
