#include "import/table.h"

#include "import/htmltext.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Vantoro::Import {

namespace {

// At most this many records at the start are looked at to guess the separator.
constexpr int GuessRecords = 20;

struct TRecord {
    QStringList Fields;
    std::int64_t Line = 0;      // its first line, from 1
    std::size_t Next = 0;       // index of the line after it
    std::int64_t BadLine = 0;   // the first undecodable line in it, or 0
    std::int64_t OtherLine = 0; // the first line in it in the other encoding, or 0
    bool Unclosed = false;      // a quoted field ran to the end of the text
};

enum class TFieldState { Start, Plain, Quoted, AfterQuote };

// What one separator's reading of a text has learnt: entering a line inside a quoted
// field decides all that follows, and a record that ran to the end of the text inside
// quotes entered every line after its first so. From the index FUnclosedFrom on, then,
// a line entered inside quotes is known to end the record unclosed, and no record
// reads to the end of the text again: a text whose lines each reopen a quote is read
// in linear time.
struct TQuoteMemo {
    std::size_t UnclosedFrom = SIZE_MAX;
};

// One record from line index at: its fields end at the separator or the line end; a
// field that begins with a quote ends at the next single quote, and a doubled quote in
// it is one quote. With quotes false, a quote is a character like any other.
TRecord ReadRecord(const std::vector<TSourceLine> &lines, std::size_t at, QChar separator,
                   bool quotes, TQuoteMemo &memo)
{
    TRecord record;
    record.Line = static_cast<std::int64_t>(at) + 1;
    std::size_t index = at;
    qsizetype pos = 0;
    QString field;
    TFieldState state = TFieldState::Start;
    auto markBad = [&] {
        const auto number = static_cast<std::int64_t>(index) + 1;
        if (lines[index].OtherEncoding && record.OtherLine == 0)
            record.OtherLine = number;
        if (lines[index].Undecodable && record.BadLine == 0)
            record.BadLine = number;
    };
    markBad();
    for (;;) {
        const QString &text = lines[index].Text;
        if (pos == text.size()) {
            if (state == TFieldState::Quoted && index + 1 < lines.size()) {
                if (index + 1 >= memo.UnclosedFrom) {
                    record.Unclosed = true;
                    break;
                }
                field += u'\n';
                ++index;
                pos = 0;
                markBad();
                continue;
            }
            record.Unclosed = state == TFieldState::Quoted;
            break;
        }
        const QChar c = text[pos++];
        switch (state) {
        case TFieldState::Start:
            if (c == u'"' && quotes) {
                state = TFieldState::Quoted;
                break;
            }
            state = TFieldState::Plain;
            [[fallthrough]];
        case TFieldState::Plain:
        case TFieldState::AfterQuote:
            if (c == separator) {
                record.Fields << field;
                field.clear();
                state = TFieldState::Start;
            } else {
                field += c;
            }
            break;
        case TFieldState::Quoted:
            if (c != u'"') {
                field += c;
            } else if (pos < text.size() && text[pos] == u'"') {
                field += c;
                ++pos;
            } else {
                state = TFieldState::AfterQuote;
            }
            break;
        }
    }
    if (record.Unclosed)
        memo.UnclosedFrom = std::min(memo.UnclosedFrom, at + 1);
    record.Fields << field;
    record.Next = index + 1;
    return record;
}

bool IsBlank(const TRecord &record)
{
    return record.Fields.size() == 1 && record.Fields.front().trimmed().isEmpty();
}

// The two lines a KDE vocabulary trainer writes at the head of its delimited files: a
// label ending in a colon, the separator, a text ("Title:" and "Author:", in the
// language of its user). The index of the line after them, when the text starts so.
std::optional<std::size_t> LabelHeaderEnd(const std::vector<TSourceLine> &lines, std::size_t first,
                                          QChar separator)
{
    TQuoteMemo memo;
    std::size_t at = first;
    for (int k = 0; k < 2; ++k) {
        if (at >= lines.size())
            return std::nullopt;
        const TRecord record = ReadRecord(lines, at, separator, true, memo);
        if (record.Unclosed || record.Fields.size() < 2 ||
            !record.Fields.front().trimmed().endsWith(u':') ||
            record.Fields.front().trimmed().size() < 2)
            return std::nullopt;
        at = record.Next;
    }
    return at;
}

// How one separator fits the first records of a text.
struct TFit {
    char Separator = '\t';
    bool Fits = false;
    std::size_t Begin = 0;              // the index of the line of the first row
    std::vector<std::int64_t> Labels;   // the label lines of a vocabulary trainer, from 1
    std::vector<std::int64_t> Preamble; // the other lines before the first row that are none
    int Least = INT_MAX;                // the fewest fields of a row
    bool Even = true;                   // every row has as many fields
};

// A separator fits when it cuts every record of the sample into at least two fields,
// after a preamble: the records at the start that it does not cut (a title line, say),
// no more of them than there are rows after, or the label header of a vocabulary
// trainer's file.
TFit FitOf(const std::vector<TSourceLine> &lines, std::size_t first, char separator)
{
    TFit fit;
    fit.Separator = separator;
    const QChar sep = QLatin1Char(separator);
    std::size_t at = first;
    if (const std::optional<std::size_t> end = LabelHeaderEnd(lines, first, sep)) {
        for (std::size_t i = first; i < *end; ++i)
            fit.Labels.push_back(static_cast<std::int64_t>(i) + 1);
        at = *end;
    }
    TQuoteMemo memo;
    bool inRows = false;
    int previous = -1, preamble = 0, rows = 0;
    for (int records = 0; at < lines.size() && records < GuessRecords;) {
        const TRecord record = ReadRecord(lines, at, sep, true, memo);
        const std::size_t begin = at;
        at = record.Next;
        // Undecodable bytes say nothing of the separator; the record is left out later.
        if (IsBlank(record) || record.BadLine != 0 || record.OtherLine != 0)
            continue;
        ++records;
        const int fields = static_cast<int>(record.Fields.size());
        if (fields < 2) {
            if (inRows)
                return fit;
            for (std::size_t i = begin; i < record.Next; ++i)
                fit.Preamble.push_back(static_cast<std::int64_t>(i) + 1);
            ++preamble;
            continue;
        }
        ++rows;
        if (!inRows) {
            inRows = true;
            fit.Begin = begin;
        }
        fit.Least = std::min(fit.Least, fields);
        fit.Even = fit.Even && (previous < 0 || previous == fields);
        previous = fields;
    }
    fit.Fits = inRows && rows >= preamble;
    return fit;
}

// Tabs hardly ever stand in card text, so a tab that fits decides. Otherwise the
// separator that cuts every record into the same number of fields wins, then the one
// with the shorter preamble, then the one that gives more fields: a meaning "one,
// single" in a semicolon file cuts it into fewer fields by commas than by semicolons.
// A separator that no record contains is never guessed.
std::optional<TFit> GuessSeparator(const std::vector<TSourceLine> &lines, std::size_t first)
{
    const TFit tab = FitOf(lines, first, '\t');
    if (tab.Fits)
        return tab;
    std::optional<TFit> best;
    for (const char separator : {',', ';'}) {
        TFit fit = FitOf(lines, first, separator);
        if (!fit.Fits)
            continue;
        if (!best || (fit.Even && !best->Even) ||
            (fit.Even == best->Even && fit.Preamble.size() < best->Preamble.size()) ||
            (fit.Even == best->Even && fit.Preamble.size() == best->Preamble.size() &&
             fit.Least > best->Least))
            best = std::move(fit);
    }
    return best;
}

QString LineList(const std::vector<std::int64_t> &lines)
{
    QStringList numbers;
    for (const std::int64_t line : lines)
        numbers << QString::number(line);
    return (lines.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
           numbers.join(QStringLiteral(", "));
}

void NoteSkipped(const TFit &fit, std::vector<TImportNote> &notes)
{
    if (!fit.Labels.empty())
        notes.push_back(
            {fit.Labels.front(), QStringLiteral("%1: the title and author lines of a vocabulary "
                                                "trainer's file, no cards; skipped")
                                     .arg(LineList(fit.Labels))});
    if (!fit.Preamble.empty()) {
        const bool one = fit.Preamble.size() == 1;
        notes.push_back(
            {fit.Preamble.front(),
             QStringLiteral("%1 before the first row: no %2 in %3, so %4 no row; skipped")
                 .arg(LineList(fit.Preamble), SeparatorName(fit.Separator),
                      one ? QStringLiteral("it") : QStringLiteral("them"),
                      one ? QStringLiteral("it is") : QStringLiteral("they are"))});
    }
}

std::optional<char> SeparatorOfName(QStringView name)
{
    name = name.trimmed();
    if (name.compare(u"tab", Qt::CaseInsensitive) == 0 || name == u"\t")
        return '\t';
    if (name.compare(u"comma", Qt::CaseInsensitive) == 0 || name == u",")
        return ',';
    if (name.compare(u"semicolon", Qt::CaseInsensitive) == 0 || name == u";")
        return ';';
    return std::nullopt;
}

} // namespace

QString SeparatorName(char separator)
{
    switch (separator) {
    case '\t':
        return QStringLiteral("tab");
    case ',':
        return QStringLiteral("comma");
    case ';':
        return QStringLiteral("semicolon");
    default:
        return QString(QLatin1Char(separator));
    }
}

TImportResult ConvertTable(std::string_view bytes, const TTableOptions &options)
{
    TImportResult result;
    const TDecodedText text = DecodeLines(bytes, options.Encoding);
    const std::vector<TSourceLine> &lines = text.Lines;
    if (text.FellBackToShiftJis)
        result.Notes.push_back(
            {0, QStringLiteral("not valid UTF-8: read as Shift-JIS (--input-encoding chooses)")});

    std::optional<char> separator = options.Separator;
    bool html = true;
    std::size_t first = 0;
    for (; first < lines.size() && lines[first].Text.startsWith(u'#'); ++first) {
        const QStringView line = lines[first].Text;
        if (line.startsWith(u"#separator:", Qt::CaseInsensitive)) {
            const std::optional<char> named = SeparatorOfName(line.sliced(11));
            if (!named)
                result.Notes.push_back({static_cast<std::int64_t>(first) + 1,
                                        QStringLiteral("a separator this program does not "
                                                       "read: %1")
                                            .arg(line.sliced(11).trimmed())});
            else if (!options.Separator) {
                separator = named;
                result.Notes.push_back(
                    {0, QStringLiteral("separator: %1, as the file's #separator line says")
                            .arg(SeparatorName(*named))});
            }
        } else if (line.startsWith(u"#html:", Qt::CaseInsensitive)) {
            html = line.sliced(6).trimmed().compare(u"false", Qt::CaseInsensitive) != 0;
        }
    }
    first = std::min(lines.size(), first + static_cast<std::size_t>(std::max(options.Header, 0)));

    std::size_t at = first;
    TFit fit;
    if (!separator) {
        const std::optional<TFit> guessed = GuessSeparator(lines, first);
        if (!guessed)
            throw EImportError(QStringLiteral(
                "no separator (tab, comma or semicolon) cuts the first rows into fields; say "
                "which it is with --separator tab|comma|semicolon"));
        fit = *guessed;
        separator = fit.Separator;
        at = fit.Labels.empty() && fit.Preamble.empty() ? first : fit.Begin;
        result.Notes.push_back({0, QStringLiteral("separator: %1, guessed from the first lines "
                                                  "(--separator tab|comma|semicolon chooses)")
                                       .arg(SeparatorName(*separator))});
    } else if (const std::optional<std::size_t> end =
                   LabelHeaderEnd(lines, first, QLatin1Char(*separator))) {
        for (std::size_t i = first; i < *end; ++i)
            fit.Labels.push_back(static_cast<std::int64_t>(i) + 1);
        at = *end;
    }
    NoteSkipped(fit, result.Notes);
    const QChar sep = QLatin1Char(*separator);

    TQuoteMemo memo, unquoted;
    std::vector<std::int64_t> otherEncoding;
    while (at < lines.size()) {
        TRecord record = ReadRecord(lines, at, sep, true, memo);
        if (record.Unclosed) {
            // Taking the rest of the text as one field would lose every card after it.
            record = ReadRecord(lines, at, sep, false, unquoted);
            result.Notes.push_back({record.Line, QStringLiteral("a quote that is never closed; "
                                                                "the line is read with its "
                                                                "quotes as characters")});
        }
        at = record.Next;
        if (record.OtherLine != 0) {
            otherEncoding.push_back(record.OtherLine);
            ++result.LeftOut;
            continue;
        }
        if (record.BadLine != 0) {
            result.Notes.push_back({record.BadLine, QStringLiteral("bytes that are not %1; the "
                                                                   "card is left out")
                                                        .arg(EncodingName(text.Encoding))});
            ++result.LeftOut;
            continue;
        }
        TImportCard card;
        card.Line = record.Line;
        for (int k = 0; k < 3; ++k) {
            const int column = options.Columns[static_cast<std::size_t>(k)];
            if (column < 0 || column >= record.Fields.size())
                continue;
            const QString &field = record.Fields[column];
            card.Field[k] = (html ? HtmlToPlainText(field) : field).trimmed();
            card.HadText[k] = !field.trimmed().isEmpty();
        }
        result.Cards.push_back(std::move(card));
    }
    if (!otherEncoding.empty())
        result.Notes.push_back(
            {otherEncoding.front(), OtherEncodingNote(otherEncoding, text.Encoding)});
    return result;
}

} // namespace Vantoro::Import
