#include "import/table.h"

#include "import/collectedcards.h"
#include "import/headernames.h"
#include "import/htmltext.h"
#include "import/tablelabels.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Vantoro::Import {

namespace {

// At most this many records at the start are looked at to guess the separator.
constexpr int GuessRecords = 20;
// A note names at most this many lines, then says how many more there are.
constexpr std::size_t NamedLines = 10;

// Where a line begins: its byte in the text and its number from 1.
struct TPlace {
    std::size_t At = 0;
    std::int64_t Line = 1;
};

struct TRecord {
    // The fields in UTF-8: views of the line, or of the reader's own buffer for a record
    // with quotes. Valid until the next record is read.
    std::vector<std::string_view> Fields;
    std::int64_t Line = 0;      // its first line, from 1
    TPlace Next;                // the line after it
    std::int64_t BadLine = 0;   // the first undecodable line in it, or 0
    std::int64_t OtherLine = 0; // the first line in it in the other encoding, or 0
    bool Unclosed = false;      // a quoted field ran to the end of the text
};

enum class TFieldState { Start, Plain, Quoted, AfterQuote };

// What one separator's reading of a text has learnt: entering a line inside a quoted
// field decides all that follows, and a record that ran to the end of the text inside
// quotes entered every line after its first so. From the line FUnclosedFrom on, then,
// a line entered inside quotes is known to end the record unclosed, and no record
// reads to the end of the text again: a text whose lines each reopen a quote is read
// in linear time.
struct TQuoteMemo {
    std::int64_t UnclosedFrom = INT64_MAX;
};

void SplitAt(std::string_view text, char separator, std::vector<std::string_view> &fields)
{
    for (;;) {
        const auto *found =
            static_cast<const char *>(std::memchr(text.data(), separator, text.size()));
        if (found == nullptr) {
            fields.push_back(text);
            return;
        }
        const std::size_t length = std::size_t(found - text.data());
        fields.push_back(text.substr(0, length));
        text.remove_prefix(length + 1);
    }
}

class TRecordReader {
public:
    explicit TRecordReader(TLineReader &lines) : FLines(lines) {}

    // One record from the line at: its fields end at the separator or the line end; a
    // field that begins with a quote ends at the next single quote, and a doubled quote in
    // it is one quote. With quotes false, a quote is a character like any other.
    void Read(TPlace at, char separator, bool quotes, TQuoteMemo &memo, TRecord &record)
    {
        record.Fields.clear();
        record.Line = at.Line;
        record.BadLine = record.OtherLine = 0;
        record.Unclosed = false;
        std::int64_t line = at.Line;
        std::size_t next = 0;
        std::string_view text = Decoded(at.At, line, next, record);
        if (!quotes || std::memchr(text.data(), '"', text.size()) == nullptr) {
            // Nearly every record: one line, no quote, its fields views of the line.
            SplitAt(text, separator, record.Fields);
            record.Next = {next, line + 1};
            return;
        }
        FStorage.clear();
        FEnds.clear();
        std::size_t pos = 0;
        TFieldState state = TFieldState::Start;
        for (;;) {
            if (pos == text.size()) {
                if (state == TFieldState::Quoted && next < FLines.Size()) {
                    if (line + 1 >= memo.UnclosedFrom) {
                        record.Unclosed = true;
                        break;
                    }
                    FStorage += '\n';
                    ++line;
                    text = Decoded(next, line, next, record);
                    pos = 0;
                    continue;
                }
                record.Unclosed = state == TFieldState::Quoted;
                break;
            }
            const char c = text[pos++];
            switch (state) {
            case TFieldState::Start:
                if (c == '"') {
                    state = TFieldState::Quoted;
                    break;
                }
                state = TFieldState::Plain;
                [[fallthrough]];
            case TFieldState::Plain:
            case TFieldState::AfterQuote:
                if (c == separator) {
                    FEnds.push_back(FStorage.size());
                    state = TFieldState::Start;
                } else {
                    FStorage += c;
                }
                break;
            case TFieldState::Quoted:
                if (c != '"') {
                    FStorage += c;
                } else if (pos < text.size() && text[pos] == '"') {
                    FStorage += c;
                    ++pos;
                } else {
                    state = TFieldState::AfterQuote;
                }
                break;
            }
        }
        if (record.Unclosed)
            memo.UnclosedFrom = std::min(memo.UnclosedFrom, at.Line + 1);
        FEnds.push_back(FStorage.size());
        std::size_t begin = 0;
        for (const std::size_t end : FEnds) {
            record.Fields.push_back(std::string_view(FStorage).substr(begin, end - begin));
            begin = end;
        }
        record.Next = {next, line + 1};
    }

private:
    std::string_view Decoded(std::size_t at, std::int64_t line, std::size_t &next, TRecord &record)
    {
        bool undecodable = false, otherEncoding = false;
        const std::string_view text =
            FLines.Utf8(FLines.Line(at, next), undecodable, otherEncoding);
        if (otherEncoding && record.OtherLine == 0)
            record.OtherLine = line;
        if (undecodable && record.BadLine == 0)
            record.BadLine = line;
        return text;
    }

    TLineReader &FLines;
    std::string FStorage;
    std::vector<std::size_t> FEnds;
};

// Whether the character whose UTF-8 begins at bytes[at] (before end) is a blank by
// QChar::isSpace(), and where it ends. Beyond ASCII only characters of the lead bytes C2
// (U+0085, U+00A0), E1 (U+1680), E2 (U+2000 to U+205F) and E3 (U+3000) are. U+FEFF
// counts as one too: the list drops it, which would leave the blank beside it at an end.
bool IsSpaceAt(const unsigned char *bytes, std::size_t at, std::size_t end, std::size_t &after)
{
    const unsigned char lead = bytes[at];
    after = at + 1;
    if (lead < 0x80)
        return lead == ' ' || (lead >= '\t' && lead <= '\r');
    while (after < end && (bytes[after] & 0xC0) == 0x80)
        ++after;
    if (lead == 0xEF)
        return after - at == 3 && bytes[at + 1] == 0xBB && bytes[at + 2] == 0xBF;
    if (lead != 0xC2 && (lead < 0xE1 || lead > 0xE3))
        return false;
    char32_t c = lead & (lead >= 0xE0 ? 0x0F : 0x1F);
    for (std::size_t i = at + 1; i < after; ++i)
        c = (c << 6) | (bytes[i] & 0x3F);
    return QChar::isSpace(c);
}

// The field without the blanks at its ends, as QString::trimmed() takes them off, and
// without a U+FEFF there.
std::string_view Trimmed(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t begin = 0, end = text.size(), after = 0;
    while (begin < end && IsSpaceAt(bytes, begin, end, after))
        begin = after;
    while (end > begin) {
        std::size_t first = end - 1;
        while (first > begin && (bytes[first] & 0xC0) == 0x80)
            --first;
        if (!IsSpaceAt(bytes, first, end, after))
            break;
        end = first;
    }
    return text.substr(begin, end - begin);
}

bool IsBlank(const TRecord &record)
{
    return record.Fields.size() == 1 && Trimmed(record.Fields.front()).empty();
}

QString Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// A label without its blanks and zero-width spaces: translations differ in the spaces
// before a colon (a no-break space in some, a plain one in others' copies).
QString Compact(QStringView label)
{
    QString compact;
    for (const QChar c : label)
        if (!c.isSpace() && c != QChar(0x200B))
            compact += c;
    return compact;
}

template <typename T> std::vector<QString> Compacted(const T &labels)
{
    std::vector<QString> all;
    for (const char16_t *label : labels)
        all.push_back(Compact(QStringView(label)));
    return all;
}

bool IsLabel(std::string_view field, bool title)
{
    static const std::vector<QString> titles = Compacted(TitleLabels);
    static const std::vector<QString> authors = Compacted(AuthorLabels);
    const std::vector<QString> &labels = title ? titles : authors;
    return std::find(labels.begin(), labels.end(), Compact(Text(field))) != labels.end();
}

// The two lines KDE's vocabulary library writes at the head of its delimited files: a
// label, the separator, a text ("Title:" and "Author:" in the language of its user, from
// the table of its translations). Where the line after them begins, when the text starts
// so. Such a file never quotes a field.
std::optional<TPlace> LabelHeaderEnd(TRecordReader &reader, TPlace first, char separator,
                                     std::size_t size)
{
    TQuoteMemo memo;
    TRecord record;
    TPlace at = first;
    for (const bool title : {true, false}) {
        if (at.At >= size)
            return std::nullopt;
        reader.Read(at, separator, false, memo, record);
        if (record.Fields.size() < 2 || !IsLabel(record.Fields.front(), title))
            return std::nullopt;
        at = record.Next;
    }
    return at;
}

// How one separator fits the first records of a text.
struct TFit {
    char Separator = '\t';
    bool Fits = false;
    TPlace Begin;                       // the line of the first row
    std::vector<std::int64_t> Labels;   // the label lines of a vocabulary library's file
    std::vector<std::int64_t> Preamble; // the other lines before the first row that are none
    int Least = INT_MAX;                // the fewest fields of a row
    int Fields = 0;                     // the fields of the first row
    std::int64_t Differs = 0;           // the first row with another number of fields
    int DiffersFields = 0;
};

// A separator fits when it cuts every record of the sample into the same number of
// fields, at least two, after a preamble: the records at the start that it does not cut
// (a title line, say), no more of them than there are rows after, or the label lines of
// a vocabulary library's file, whose rows may have more fields than its columns.
TFit FitOf(TRecordReader &reader, TPlace first, char separator, std::size_t size)
{
    TFit fit;
    fit.Separator = separator;
    TPlace at = first;
    if (const std::optional<TPlace> end = LabelHeaderEnd(reader, first, separator, size)) {
        for (std::int64_t line = first.Line; line < end->Line; ++line)
            fit.Labels.push_back(line);
        at = *end;
    }
    const bool labelled = !fit.Labels.empty();
    TQuoteMemo memo;
    TRecord record;
    bool inRows = false;
    int preamble = 0, rows = 0;
    for (int records = 0; at.At < size && records < GuessRecords;) {
        reader.Read(at, separator, !labelled, memo, record);
        const TPlace begin = at;
        at = record.Next;
        // Undecodable bytes say nothing of the separator; the record is left out later.
        if (IsBlank(record) || record.BadLine != 0 || record.OtherLine != 0)
            continue;
        ++records;
        const int fields = static_cast<int>(record.Fields.size());
        if (inRows && fields != fit.Fields && fit.Differs == 0) {
            fit.Differs = record.Line;
            fit.DiffersFields = fields;
        }
        if (fields < 2) {
            if (inRows)
                return fit;
            for (std::int64_t line = begin.Line; line < record.Next.Line; ++line)
                fit.Preamble.push_back(line);
            ++preamble;
            continue;
        }
        ++rows;
        if (!inRows) {
            inRows = true;
            fit.Begin = begin;
            fit.Fields = fields;
        }
        fit.Least = std::min(fit.Least, fields);
    }
    fit.Fits = inRows && rows >= preamble && (labelled || fit.Differs == 0);
    return fit;
}

// Tabs hardly ever stand in card text, so a tab that fits decides. Otherwise the
// separator with the shorter preamble wins, then the one that gives more fields.
std::optional<TFit> GuessSeparator(const std::vector<TFit> &fits)
{
    if (fits.front().Fits)
        return fits.front();
    std::optional<TFit> best;
    for (std::size_t i = 1; i < fits.size(); ++i) {
        const TFit &fit = fits[i];
        if (!fit.Fits)
            continue;
        if (!best || fit.Preamble.size() < best->Preamble.size() ||
            (fit.Preamble.size() == best->Preamble.size() && fit.Least > best->Least))
            best = fit;
    }
    return best;
}

QString LineList(const std::vector<std::int64_t> &lines)
{
    QStringList numbers;
    for (std::size_t i = 0; i < lines.size() && i < NamedLines; ++i)
        numbers << QString::number(lines[i]);
    QString text = (lines.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                   numbers.join(QStringLiteral(", "));
    if (lines.size() > NamedLines)
        text += QStringLiteral(" and %1 more").arg(lines.size() - NamedLines);
    return text;
}

QString FieldCount(int fields)
{
    return fields == 1 ? QStringLiteral("1 field") : QStringLiteral("%1 fields").arg(fields);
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

[[noreturn]] void RefuseGuess(const std::vector<TFit> &fits)
{
    for (const TFit &fit : fits)
        if (fit.Fields >= 2 && fit.Differs != 0)
            throw EImportError(
                QStringLiteral("no separator cuts the first rows into the same number of "
                               "fields: by %1, line %2 has %3 and line %4 %5; say which it is "
                               "with --separator tab|comma|semicolon")
                    .arg(SeparatorName(fit.Separator))
                    .arg(fit.Begin.Line)
                    .arg(FieldCount(fit.Fields))
                    .arg(fit.Differs)
                    .arg(FieldCount(fit.DiffersFields)));
    throw EImportError(QStringLiteral(
        "no separator (tab, comma or semicolon) cuts the first rows into fields; say "
        "which it is with --separator tab|comma|semicolon"));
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

constexpr std::array<const char *, 3> FieldNames{"kanji", "reading", "meaning"};

// A row that names the columns: each of its fields that is not empty is a name of the
// table of header names, one of them the kanji's.
bool IsHeaderRow(const TRecord &record)
{
    bool kanji = false;
    for (const std::string_view field : record.Fields) {
        const std::string_view name = Trimmed(field);
        if (name.empty())
            continue;
        const std::optional<StudyList::TColumn> column = HeaderColumn(Text(name));
        if (!column)
            return false;
        kanji = kanji || *column == StudyList::TColumn::Kanj;
    }
    return kanji;
}

// The columns a header row gives: those options.ColumnNames names (byNames), or else,
// unless --columns chose them, those its names stand for; nothing when a name given is
// missing. The first field of a name wins.
std::optional<std::array<int, 3>> HeaderColumns(const TRecord &record, const TTableOptions &options,
                                                bool byNames)
{
    std::array<int, 3> columns = options.Columns;
    if (!byNames && options.ColumnsGiven)
        return columns;
    for (std::size_t k = 0; k < 3; ++k) {
        if (byNames && options.ColumnNames[k].isNull())
            continue;
        const auto named =
            std::find_if(record.Fields.begin(), record.Fields.end(), [&](std::string_view field) {
                const QString name = Text(Trimmed(field));
                return byNames ? name.compare(options.ColumnNames[k], Qt::CaseInsensitive) == 0
                               : HeaderColumn(name) == static_cast<StudyList::TColumn>(k);
            });
        if (named == record.Fields.end() && byNames)
            return std::nullopt;
        columns[k] = named == record.Fields.end() ? NoColumn
                                                  : static_cast<int>(named - record.Fields.begin());
    }
    return columns;
}

QString ColumnsText(const std::array<int, 3> &columns, const TRecord &header)
{
    QStringList parts;
    for (std::size_t k = 0; k < 3; ++k) {
        const QLatin1String field(FieldNames[k]);
        if (columns[k] == NoColumn)
            parts << QStringLiteral("no %1").arg(field);
        // A column given by its number may lie past the header's last name.
        else if (std::size_t(columns[k]) >= header.Fields.size())
            parts << QStringLiteral("%1 from column %2").arg(field).arg(columns[k] + 1);
        else
            parts << QStringLiteral("%1 from column %2 (\"%3\")")
                         .arg(field)
                         .arg(columns[k] + 1)
                         .arg(Text(Trimmed(header.Fields[std::size_t(columns[k])])));
    }
    return parts.join(QStringLiteral(", "));
}

// A kanji field that a character set without Japanese made of "?" or U+FFFD.
bool IsLostKanji(std::string_view kanji)
{
    for (std::size_t i = 0; i < kanji.size();) {
        if (kanji[i] == '?')
            ++i;
        else if (kanji.substr(i, 3) == "\xEF\xBF\xBD")
            i += 3;
        else
            return false;
    }
    return true;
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
    return Collected([&](TCardSink &sink) { return ConvertTable(bytes, options, sink); });
}

TImportResult ConvertTable(std::string_view bytes, const TTableOptions &options, TCardSink &sink)
{
    // A spreadsheet's own files are zip archives (.xlsx, .ods) or other binary data; read
    // as text they give no card that was meant.
    constexpr std::string_view SaveAsCsv =
        "; save the sheet from the spreadsheet as CSV (comma-separated text) and import that";
    if (bytes.starts_with(std::string_view("PK\x03\x04", 4)))
        throw EImportError("a zip file, as a spreadsheet's .xlsx or .ods is, and no text table" +
                           std::string(SaveAsCsv));
    const TTextEncoding encoding = ChooseEncoding(bytes, options.Encoding);
    if (encoding.Encoding != TInputEncoding::Utf16) {
        if (const auto *nul = static_cast<const char *>(std::memchr(bytes.data(), 0, bytes.size())))
            throw EImportError("binary data (a NUL byte at byte " +
                               std::to_string(nul - bytes.data() + 1) + "), no text table" +
                               std::string(SaveAsCsv));
    }
    TImportResult result;
    if (encoding.FellBackToShiftJis)
        result.Notes.push_back(
            {0, QStringLiteral("not valid UTF-8: read as Shift-JIS (--input-encoding chooses)")});
    const std::string_view text = bytes.substr(encoding.MarkSize);
    const std::size_t size = text.size();
    TLineReader lines(text, encoding);
    TRecordReader reader(lines);

    std::optional<char> separator = options.Separator;
    bool html = true;
    TPlace at;
    for (std::size_t next = 0; at.At < size; at = {next, at.Line + 1}) {
        bool undecodable = false, otherEncoding = false;
        const std::string_view utf8 =
            lines.Utf8(lines.Line(at.At, next), undecodable, otherEncoding);
        if (!utf8.starts_with('#'))
            break;
        const QString line = Text(utf8);
        if (line.startsWith(u"#separator:", Qt::CaseInsensitive)) {
            const std::optional<char> named = SeparatorOfName(QStringView(line).sliced(11));
            if (!named)
                result.Notes.push_back({at.Line, QStringLiteral("a separator this program does "
                                                                "not read: %1")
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
    // The header lines --header asks for, which --columns may name the columns in.
    std::vector<TPlace> headerLines;
    for (int k = 0; k < options.Header && at.At < size; ++k) {
        headerLines.push_back(at);
        std::size_t next = 0;
        lines.Line(at.At, next);
        at = {next, at.Line + 1};
    }

    TFit fit;
    bool guessed = false;
    if (!separator) {
        std::vector<TFit> fits;
        for (const char candidate : {'\t', ',', ';'})
            fits.push_back(FitOf(reader, at, candidate, size));
        const std::optional<TFit> best = GuessSeparator(fits);
        if (!best)
            RefuseGuess(fits);
        fit = *best;
        guessed = true;
        separator = fit.Separator;
        if (!fit.Labels.empty() || !fit.Preamble.empty())
            at = fit.Begin;
        result.Notes.push_back({0, QStringLiteral("separator: %1, guessed from the first lines "
                                                  "(--separator tab|comma|semicolon chooses)")
                                       .arg(SeparatorName(*separator))});
    } else if (const std::optional<TPlace> end = LabelHeaderEnd(reader, at, *separator, size)) {
        // Only the label lines and the columns of the rows are wanted of the fit.
        fit = FitOf(reader, at, *separator, size);
        at = *end;
        fit.Preamble.clear();
    }
    NoteSkipped(fit, result.Notes);
    const char sep = *separator;
    // A vocabulary library's file is never quoted: a "|" or a quote in it is text, and a
    // row with more fields than its columns has the separator in its last field.
    const bool labelled = !fit.Labels.empty();
    const int columnCount = labelled ? fit.Least : guessed ? fit.Fields : 0;

    std::array<int, 3> columns = options.Columns;
    const bool byNames = std::any_of(options.ColumnNames.begin(), options.ColumnNames.end(),
                                     [](const QString &name) { return !name.isNull(); });
    TRecord record;
    TQuoteMemo memo, unquoted;
    bool headerPending = options.Header == 0 && (options.FindHeader || byNames);
    if (byNames) {
        bool found = false;
        for (const TPlace line : headerLines) {
            reader.Read(line, sep, !labelled, memo, record);
            if (const auto named = HeaderColumns(record, options, true)) {
                columns = *named;
                found = true;
                break;
            }
        }
        if (!found && !headerPending)
            throw EImportError(QStringLiteral("--columns names columns, and no header line "
                                              "names them all; give their numbers from 1"));
    }

    std::vector<std::int64_t> otherEncoding, uneven, joined;
    std::int64_t kanjiCards = 0, lostKanji = 0;
    std::array<std::string, 3> plain;
    while (at.At < size) {
        reader.Read(at, sep, !labelled, memo, record);
        if (record.Unclosed) {
            // Taking the rest of the text as one field would lose every card after it.
            reader.Read(at, sep, false, unquoted, record);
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
                                                        .arg(EncodingName(encoding.Encoding))});
            ++result.LeftOut;
            continue;
        }
        const bool blank = IsBlank(record);
        if (blank) {
            sink.Add(record.Line, {}, {}, {}, {});
            continue;
        }
        if (headerPending) {
            headerPending = false;
            std::optional<std::array<int, 3>> named;
            if (byNames)
                named = HeaderColumns(record, options, true);
            else if (IsHeaderRow(record))
                named = HeaderColumns(record, options, false);
            if (!named && byNames)
                throw EImportError(
                    QStringLiteral("--columns names columns, and the first row is no header "
                                   "that names them all; give their numbers from 1"));
            if (named) {
                columns = *named;
                result.Notes.push_back(
                    {record.Line, QStringLiteral("a header row, no card: %1 (--columns chooses; "
                                                 "--header 0 reads the row as a card)")
                                      .arg(ColumnsText(columns, record))});
                continue;
            }
        }
        const int fields = static_cast<int>(record.Fields.size());
        if (columnCount > 0 && fields != columnCount) {
            if (!labelled || fields < columnCount) {
                uneven.push_back(record.Line);
                ++result.LeftOut;
                continue;
            }
            const std::string_view last = record.Fields[std::size_t(columnCount) - 1];
            const std::string_view end = record.Fields.back();
            record.Fields[std::size_t(columnCount) - 1] =
                std::string_view(last.data(), std::size_t(end.data() + end.size() - last.data()));
            record.Fields.resize(std::size_t(columnCount));
            joined.push_back(record.Line);
        }
        std::array<std::string_view, 3> card;
        std::array<bool, 3> hadText{};
        for (std::size_t k = 0; k < 3; ++k) {
            const int column = columns[k];
            if (column < 0 || column >= fields)
                continue;
            const std::string_view field = record.Fields[std::size_t(column)];
            hadText[k] = !Trimmed(field).empty();
            if (!html || (std::memchr(field.data(), '&', field.size()) == nullptr &&
                          std::memchr(field.data(), '<', field.size()) == nullptr)) {
                card[k] = Trimmed(field);
                continue;
            }
            const QByteArray text = HtmlToPlainText(Text(field)).trimmed().toUtf8();
            plain[k].assign(text.constData(), std::size_t(text.size()));
            card[k] = plain[k];
        }
        if (!card[0].empty()) {
            ++kanjiCards;
            lostKanji += IsLostKanji(card[0]) ? 1 : 0;
        }
        sink.Add(record.Line, card[0], card[1], card[2], hadText);
    }
    if (kanjiCards > 0 && lostKanji == kanjiCards)
        throw EImportError(QStringLiteral(
            "every kanji of the table is \"?\" or U+FFFD: the file was saved in a character "
            "set without Japanese, which lost them; save it again as UTF-8 and import that"));
    if (!uneven.empty())
        result.Notes.push_back(
            {uneven.front(),
             QStringLiteral("%1: not the %2 that %3 cuts the first rows into; left out "
                            "(--separator takes every row as it comes)")
                 .arg(LineList(uneven), FieldCount(columnCount), SeparatorName(sep))});
    if (!joined.empty())
        result.Notes.push_back(
            {joined.front(),
             QStringLiteral("%1: more fields than the %2 columns; a vocabulary trainer's file "
                            "never quotes a field, so the rest of the row is the last column's "
                            "text, with its %3s")
                 .arg(LineList(joined))
                 .arg(columnCount)
                 .arg(SeparatorName(sep))});
    if (!otherEncoding.empty())
        result.Notes.push_back(
            {otherEncoding.front(), OtherEncodingNote(otherEncoding, encoding.Encoding)});
    return result;
}

} // namespace Vantoro::Import
