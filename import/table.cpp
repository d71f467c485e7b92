#include "import/table.h"

#include "import/htmltext.h"

#include <QStringList>

#include <algorithm>
#include <climits>

namespace {

// At most this many records at the start are looked at to guess the separator.
constexpr int GuessRecords = 20;

struct TRecord {
    QStringList Fields;
    std::int64_t Line = 0;    // its first line, from 1
    std::size_t Next = 0;     // index of the line after it
    std::int64_t BadLine = 0; // the first undecodable line in it, or 0
    bool Unclosed = false;    // a quoted field ran to the end of the text
};

enum class TFieldState { Start, Plain, Quoted, AfterQuote };

// One record from line index at: its fields end at the separator or the line end; a
// field that begins with a quote ends at the next single quote, and a doubled quote in
// it is one quote. With quotes false, a quote is a character like any other.
TRecord ReadRecord(const std::vector<TSourceLine> &lines, std::size_t at, QChar separator,
                   bool quotes)
{
    TRecord record;
    record.Line = static_cast<std::int64_t>(at) + 1;
    std::size_t index = at;
    qsizetype pos = 0;
    QString field;
    TFieldState state = TFieldState::Start;
    auto markBad = [&] {
        if (lines[index].Undecodable && record.BadLine == 0)
            record.BadLine = static_cast<std::int64_t>(index) + 1;
    };
    markBad();
    for (;;) {
        const QString &text = lines[index].Text;
        if (pos == text.size()) {
            if (state == TFieldState::Quoted && index + 1 < lines.size()) {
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
    record.Fields << field;
    record.Next = index + 1;
    return record;
}

bool IsBlank(const TRecord &record)
{
    return record.Fields.size() == 1 && record.Fields.front().trimmed().isEmpty();
}

// Tabs hardly ever stand in card text, so a tab in every record decides. Otherwise the
// separator that cuts every record into the same number of fields, at least two, wins,
// and of two such the one that gives more fields: a meaning "one, single" in a
// semicolon file cuts it into fewer fields by commas than by semicolons.
char GuessSeparator(const std::vector<TSourceLine> &lines, std::size_t first)
{
    struct TCount {
        char Separator;
        int Least = INT_MAX;
        bool Even = true;
    };
    TCount counts[] = {{'\t'}, {','}, {';'}};
    for (TCount &count : counts) {
        int previous = -1;
        int records = 0;
        for (std::size_t at = first; at < lines.size() && records < GuessRecords;) {
            const TRecord record = ReadRecord(lines, at, QLatin1Char(count.Separator), true);
            at = record.Next;
            if (IsBlank(record))
                continue;
            const int fields = static_cast<int>(record.Fields.size());
            count.Least = std::min(count.Least, fields);
            count.Even = count.Even && (previous < 0 || previous == fields);
            previous = fields;
            ++records;
        }
    }
    if (counts[0].Least >= 2 && counts[0].Least != INT_MAX)
        return '\t';
    const TCount *best = nullptr;
    for (const TCount *count : {&counts[1], &counts[2]}) {
        if (count->Least < 2 || count->Least == INT_MAX)
            continue;
        if (best == nullptr || (count->Even && !best->Even) ||
            (count->Even == best->Even && count->Least > best->Least))
            best = count;
    }
    return best != nullptr ? best->Separator : '\t';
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
    if (!separator) {
        separator = GuessSeparator(lines, first);
        result.Notes.push_back({0, QStringLiteral("separator: %1, guessed from the first lines "
                                                  "(--separator tab|comma|semicolon chooses)")
                                       .arg(SeparatorName(*separator))});
    }
    const QChar sep = QLatin1Char(*separator);

    std::size_t at = first;
    if (options.Header && at < lines.size())
        at = ReadRecord(lines, at, sep, true).Next;
    while (at < lines.size()) {
        TRecord record = ReadRecord(lines, at, sep, true);
        if (record.Unclosed) {
            // Taking the rest of the text as one field would lose every card after it.
            record = ReadRecord(lines, at, sep, false);
            result.Notes.push_back({record.Line, QStringLiteral("a quote that is never closed; "
                                                                "the line is read with its "
                                                                "quotes as characters")});
        }
        at = record.Next;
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
        }
        result.Cards.push_back(std::move(card));
    }
    return result;
}
