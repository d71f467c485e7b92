// vantoro-import's converters and card list writer, with the options the input names.
//
// Input: a first line of the tool's arguments without the file ("table --separator=comma
// --replace"; the target adds "-" for the file), then the source's bytes. "--only-kanji=TEXT"
// takes the kanji of TEXT itself, where the tool reads a file. A first word "html" instead
// sends the rest through the HTML-to-text step alone, "ankifield" through the deck's field
// text step (markup, sound tags, cloze deletions, furigana), "deckschema" runs the rest as
// SQL in a fresh database of the target's own and reads that database as a deck's
// collection: a deck whose tables the reader uses are not all ordinary tables without
// generated or hidden columns (a view, a virtual table, a computed column) must be refused,
// since nothing of a deck may run.
//
// Nothing throws but EImportError: from the arguments, from a converter (a source it cannot
// read), and from the writer exactly when a Shift-JIS list would be valid UTF-8. The
// converters' cards lie within the source: each begins on one of its lines, one card a line
// (but in KVTML), in the source's order (but KANJIDIC's, which is sorted), a table's and
// KVTML's with their fields trimmed, and lines left out have a note. The written list is
// compared byte for byte with a model of the writer's rules (the U+FEFF dropped, an empty kanji
// skipped, what the list cannot hold left out or, with --replace, stood in for, the group keys
// counted in tens), its counts add up to the cards given (written + left out + empty; replaced ones
// are written), and it reads back through the drill's loader as exactly those cards, in the
// encoding it was written in.
//
// A table without quotes or markup, with its separator on every line, is also read by a
// model of its own, field by field.
//
// The HTML step: plain text without "<" and "&" comes back unchanged; any text, escaped
// (each "&", "<" and ">" as a named entity, each character from U+0080 as a numeric one)
// and with inline tags and comments put between its characters, comes back as it was (but
// for U+FEFF, which no list holds); and the result is never longer than the HTML.

#include "base/utf8.h"
#include "check.h"
#include "import/anki.h"
#include "import/ankifield.h"
#include "import/commandline.h"
#include "import/headernames.h"
#include "import/htmltext.h"
#include "import/kanjidic.h"
#include "import/kanjidic2.h"
#include "import/kvtml.h"
#include "import/table.h"
#include "shiftjis/shiftjis.h"
#include "studylist/kanjilist.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Vantoro::Base;
using namespace Vantoro::StudyList;
using namespace Vantoro::ShiftJis;
using namespace Vantoro::Import;

namespace {

std::string Shown(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return Escaped(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string BytesOf(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::vector<std::string> Arguments(std::string_view line)
{
    std::vector<std::string> arguments;
    std::size_t begin = 0;
    while (begin <= line.size()) {
        const std::size_t end = std::min(line.find(' ', begin), line.size());
        if (end > begin)
            arguments.emplace_back(line.substr(begin, end - begin));
        begin = end + 1;
    }
    return arguments;
}

// The lines of a text read byte by byte: a line ends at LF, CR LF or a lone CR, and a line
// end as the last bytes opens no line. Each line end of a decoded source, in any encoding
// the converters read (UTF-16 too), holds a CR or LF byte of its own, so this bounds the
// source's lines.
std::int64_t ByteLineCount(std::string_view bytes)
{
    std::int64_t lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        if (bytes[i] == '\r' || bytes[i] == '\n')
            ++lines;
    }
    return lines + (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n' ? 1 : 0);
}

void CheckHtml(std::string_view bytes)
{
    const QString html = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QString text = HtmlToPlainText(html);
    CHECK(text.size() <= html.size(),
          "the text of " + Escaped(bytes) + " is longer: " + Shown(text));
    if (!html.contains(u'<') && !html.contains(u'&'))
        CHECK(text == html, "plain text " + Escaped(bytes) + " came back as " + Shown(text));

    // The tags go between the characters every few of them, so the search also tries a
    // tag after each one.
    const int every = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes.front()) % 4;
    static const char *const Inline[] = {"<b>", "<!-- a > b -->", "</span>", "<a href=\"x\">"};
    QString escaped;
    int count = 0;
    for (const char32_t c : html.toUcs4()) {
        if (c == U'&')
            escaped += QStringLiteral("&amp;");
        else if (c == U'<')
            escaped += QStringLiteral("&lt;");
        else if (c == U'>')
            escaped += QStringLiteral("&gt;");
        else if (c >= 0x80)
            escaped += count % 2 == 0 ? QStringLiteral("&#%1;").arg(static_cast<uint>(c))
                                      : QStringLiteral("&#x%1;").arg(static_cast<uint>(c), 0, 16);
        else
            escaped += QChar(static_cast<char16_t>(c));
        if (++count % every == 0)
            escaped += QLatin1String(Inline[count / every % 4]);
    }
    // Without U+FEFF: the writer drops every one, so whether a "&#xFEFF;" gives one does
    // not show in a list.
    const QString back = QString(HtmlToPlainText(escaped)).remove(QChar(0xFEFF));
    CHECK(back == QString(html).remove(QChar(0xFEFF)), "the escaped form " + Shown(escaped) +
                                                           " came back as " + Shown(back) +
                                                           ", want " + Shown(html));
}

// A deck's field text: never longer than the field, nothing left of a sound tag or a
// cloze marker, a field without markup back as it was but for blanks at its ends, and a
// reading only where the field holds furigana brackets or ruby text.
void CheckAnkiField(std::string_view bytes)
{
    const QString field = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const TAnkiFieldText text = AnkiFieldText(field);
    CHECK(text.Text.size() <= field.size(),
          "the text of the field " + Escaped(bytes) + " is longer: " + Shown(text.Text));
    CHECK(text.Text == text.Text.trimmed(),
          "the text of the field " + Escaped(bytes) + " has blanks at its ends");
    if (!field.contains(u'[') && !field.contains(QLatin1String("<rt"), Qt::CaseInsensitive))
        CHECK(text.Reading.isEmpty(), "a reading without furigana from " + Escaped(bytes));
    static const QRegularExpression Markup(QStringLiteral("[\\[\\]{}<>&:]"));
    if (!field.contains(Markup))
        CHECK(text.Text == field.trimmed(),
              "plain field " + Escaped(bytes) + " came back as " + Shown(text.Text));
}

// How the cards of a source lie on its lines.
enum class TCardLines {
    InOrder,  // a record a card, in the order of the source
    Distinct, // a line a card, in an order of their own
    Shared,   // in the order of the source, several on a line
    Any,      // several on a line, in an order of their own
};

// What every converter's result holds. lineCount: at least the source's lines, or -1 when
// they are not counted here.
void CheckResult(const TImportResult &result, std::int64_t lineCount, TCardLines rule,
                 const std::string &source)
{
    const std::int64_t bound = lineCount < 0 ? INT64_MAX : lineCount;
    // Lines of one kind may share a note that names the first few and counts the rest.
    CHECK(result.LeftOut >= 0 && (result.LeftOut == 0 || !result.Notes.empty()),
          std::to_string(result.LeftOut) + " left out without a note from " + source);
    for (const TImportNote &note : result.Notes)
        CHECK(note.Line >= 0 && note.Line <= bound && !note.Text.isEmpty(),
              "a note at line " + std::to_string(note.Line) + ": " + Shown(note.Text) + " from " +
                  source);
    std::vector<std::int64_t> lines;
    for (const TImportCard &card : result.Cards) {
        CHECK(card.Line >= 1 && card.Line <= bound,
              "a card at line " + std::to_string(card.Line) + " from " + source);
        lines.push_back(card.Line);
    }
    if (rule == TCardLines::Any)
        return;
    if (rule == TCardLines::Shared) {
        CHECK(std::is_sorted(lines.begin(), lines.end()), "cards out of order from " + source);
        return;
    }
    if (rule == TCardLines::InOrder)
        CHECK(std::adjacent_find(lines.begin(), lines.end(), std::greater_equal<>()) == lines.end(),
              "cards out of order from " + source);
    std::sort(lines.begin(), lines.end());
    CHECK(std::adjacent_find(lines.begin(), lines.end()) == lines.end(),
          "two cards from one line of " + source);
    CHECK(static_cast<std::int64_t>(result.Cards.size()) + result.LeftOut <= bound,
          std::to_string(result.Cards.size()) + " cards and " + std::to_string(result.LeftOut) +
              " left out from " + std::to_string(lineCount) + " lines of " + source);
}

void CheckTrimmed(const TImportResult &result, const std::string &source)
{
    for (const TImportCard &card : result.Cards) {
        for (const QString &field : card.Field)
            CHECK(field == field.trimmed(),
                  "an untrimmed field " + Shown(field) + " from " + source);
    }
}

// A table in its plainest form, read by a model: with the separator given and no header
// row, in UTF-8, with no quote, markup, entity, comment line or label (":") anywhere and the
// separator on every line, each line is a card of its fields at the columns asked for,
// trimmed.
// A table's field as its card holds it: without the blanks at its ends, as QString's
// trimmed() takes them off, and a U+FEFF among them, which the list drops.
QString TableTrimmed(const QString &field)
{
    const auto blank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
    qsizetype begin = 0, end = field.size();
    while (begin < end && blank(field[begin]))
        ++begin;
    while (end > begin && blank(field[end - 1]))
        --end;
    return field.mid(begin, end - begin);
}

void CheckPlainTable(const TImportResult &result, const TTableOptions &options,
                     std::string_view bytes, const std::string &source)
{
    if (!options.Separator || options.Header ||
        (options.Encoding != TInputEncoding::Auto && options.Encoding != TInputEncoding::Utf8) ||
        !IsValidUtf8Bytewise(bytes) ||
        bytes.find_first_of(std::string_view("\"<&#:\0", 6)) != std::string_view::npos)
        return;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::vector<QString> lines;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", begin), bytes.size());
        lines.push_back(
            QString::fromUtf8(bytes.data() + begin, static_cast<qsizetype>(end - begin)));
        if (!lines.back().contains(QLatin1Char(*options.Separator)))
            return;
        begin = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    // A first row of nothing but known column names is a header and makes no card; the
    // model leaves such tables to the tests.
    if (!lines.empty()) {
        bool names = true, kanji = false;
        for (const QString &field : lines.front().split(QLatin1Char(*options.Separator))) {
            if (field.trimmed().isEmpty())
                continue;
            const std::optional<TColumn> column = HeaderColumn(field);
            names = names && column.has_value();
            kanji = kanji || column == TColumn::Kanj;
        }
        if (names && kanji)
            return;
    }
    CHECK(result.Cards.size() == lines.size() && result.LeftOut == 0,
          std::to_string(result.Cards.size()) + " cards and " + std::to_string(result.LeftOut) +
              " left out from " + std::to_string(lines.size()) + " rows of " + source);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(*options.Separator));
        const TImportCard &card = result.Cards[i];
        CHECK(card.Line == static_cast<std::int64_t>(i) + 1,
              "row " + std::to_string(i + 1) + " gave a card at line " + std::to_string(card.Line) +
                  " of " + source);
        for (std::size_t k = 0; k < 3; ++k) {
            const int column = options.Columns[k];
            const QString want =
                column >= 0 && column < fields.size() ? TableTrimmed(fields[column]) : QString();
            CHECK(card.Field[k] == want, "row " + std::to_string(i + 1) + " field " +
                                             std::to_string(k) + " is " + Shown(card.Field[k]) +
                                             ", want " + Shown(want) + " in " + source);
        }
    }
}

void CheckKanjidic(const TImportResult &result, const TKanjidicOptions &options,
                   const std::string &source)
{
    for (std::size_t i = 0; i < result.Cards.size(); ++i) {
        const TImportCard &card = result.Cards[i];
        const QList<uint> kanji = card.Field[0].toUcs4();
        CHECK(kanji.size() == 1 && kanji.front() >= 0x80,
              "the kanji field " + Shown(card.Field[0]) + " from " + source);
        if (!options.OnlyKanji) {
            bool digits = card.Group.size() > 1;
            for (qsizetype k = 1; k < card.Group.size(); ++k)
                digits = digits && card.Group[k].isDigit();
            CHECK(card.Group.startsWith(u'G') && digits,
                  "the group " + Shown(card.Group) + " from " + source);
            continue;
        }
        // In the order of the selection, each kanji once, without groups.
        CHECK(card.Group.isEmpty(), "a group with --only-kanji from " + source);
        const std::vector<char32_t> &only = *options.OnlyKanji;
        const auto at = std::find(only.begin(), only.end(), kanji.front());
        CHECK(at != only.end(), "a kanji not selected: " + Shown(card.Field[0]));
        if (i > 0) {
            const auto before =
                std::find(only.begin(), only.end(), result.Cards[i - 1].Field[0].toUcs4().front());
            CHECK(before < at, "kanji out of the selection's order from " + source);
        }
    }
}

// The writer's rules, written out again, so the list can be compared byte for byte.
struct TExpectedList {
    std::string Bytes;
    std::vector<std::array<std::string, 3>> Records;
    std::vector<std::int64_t> NoteLines; // the source line of each card left out or replaced
    std::int64_t Written = 0, LeftOut = 0, Replaced = 0, Empty = 0;
};

// What a card line cannot hold in any encoding: the field separator, line breaks, the
// drill's key separator, its end-of-file byte and U+0000, which is no character of a text.
bool BreaksTheLine(char16_t c)
{
    return c == u'|' || c == u'\r' || c == u'\n' || c == u'=' || c == 0x1A || c == 0;
}

// One character as a text. Not QString::fromUcs4, which takes a U+FEFF at the start for a
// byte-order mark and drops it.
QString Character(char32_t c)
{
    return QStringView(QChar::fromUcs4(c)).toString();
}

bool HasNoShiftJis(char32_t c, TShiftJisCodec &codec)
{
    return !codec.Encode(Character(c));
}

bool CannotHold(const QString &field, bool shiftJis, TShiftJisCodec &codec)
{
    if (std::any_of(field.begin(), field.end(), [](QChar c) { return BreaksTheLine(c.unicode()); }))
        return true;
    if (!shiftJis)
        return false;
    const QList<uint> characters = field.toUcs4();
    return std::any_of(characters.begin(), characters.end(),
                       [&codec](uint c) { return HasNoShiftJis(c, codec); });
}

QString StoodIn(const QString &field, bool shiftJis, TShiftJisCodec &codec)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char16_t c = field[i].unicode();
        if (c == u'\r' && i + 1 < field.size() && field[i + 1] == u'\n') {
            out += u' ';
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            out += u' ';
        } else if (c == u'|') {
            out += u'｜';
        } else if (c == u'=') {
            out += u'＝';
        } else if (c != 0x1A && c != 0) {
            out += field[i];
        }
    }
    if (!shiftJis)
        return out;
    QString encodable;
    for (const char32_t c : out.toUcs4())
        encodable += HasNoShiftJis(c, codec) ? QString(u'〓') : Character(c);
    return encodable;
}

TExpectedList ExpectedList(const std::vector<TImportCard> &cards, const TWriteOptions &options)
{
    const bool shiftJis = options.Encoding == TOutputEncoding::ShiftJis;
    TShiftJisCodec codec;
    TExpectedList list;
    QString group;
    std::int64_t inGroup = 0;
    for (const TImportCard &card : cards) {
        std::array<QString, 3> fields;
        for (std::size_t k = 0; k < 3; ++k)
            fields[k] = QString(card.Field[k]).remove(QChar(0xFEFF));
        if (fields[0].isEmpty()) {
            ++list.Empty;
            continue;
        }
        if (std::any_of(fields.begin(), fields.end(),
                        [&](const QString &field) { return CannotHold(field, shiftJis, codec); })) {
            list.NoteLines.push_back(card.Line);
            if (!options.Replace) {
                ++list.LeftOut;
                continue;
            }
            for (QString &field : fields)
                field = StoodIn(field, shiftJis, codec);
            ++list.Replaced;
        }
        // A group's 1st, 11th, 21st ... card in a row of written cards has a key.
        if (card.Group != group || card.Group.isEmpty())
            inGroup = 0;
        group = card.Group;
        if (!group.isEmpty() && inGroup % 10 == 0)
            list.Bytes += BytesOf(QStringLiteral("%1-%2=")
                                      .arg(group)
                                      .arg(inGroup / 10 + 1, 2, 10, QChar(u'0'))
                                      .toUtf8());
        ++inGroup;
        std::array<std::string, 3> record;
        for (std::size_t k = 0; k < 3; ++k) {
            if (shiftJis) {
                const std::optional<QByteArray> bytes = codec.Encode(fields[k]);
                CHECK(bytes.has_value(), "no Shift-JIS for " + Shown(fields[k]) +
                                             ", though each of its characters has some");
                record[k] = BytesOf(*bytes);
            } else {
                record[k] = BytesOf(fields[k].toUtf8());
            }
        }
        list.Bytes += record[0] + '|' + record[1] + '|' + record[2] + (shiftJis ? "\r\n" : "\n");
        list.Records.push_back(std::move(record));
        ++list.Written;
    }
    return list;
}

TRecordSet LoadThroughFile(std::string_view bytes)
{
    const int fd = memfd_create("fuzz_import", MFD_CLOEXEC);
    CHECK(fd >= 0, "memfd_create failed");
    CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "short write to the memfd");
    TRecordSet set = LoadKanjiList("/proc/self/fd/" + std::to_string(fd));
    close(fd);
    return set;
}

void CheckWriter(const TImportResult &result, const TWriteOptions &options,
                 const std::string &source)
{
    const bool shiftJis = options.Encoding == TOutputEncoding::ShiftJis;
    const TExpectedList expected = ExpectedList(result.Cards, options);
    const bool nonAscii = std::any_of(expected.Bytes.begin(), expected.Bytes.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // The drill reads a list as UTF-8 whenever all of it is valid UTF-8.
    const bool refused = shiftJis && nonAscii && IsValidUtf8Bytewise(expected.Bytes);
    TCardList list;
    try {
        list = WriteCardList(result.Cards, options);
    } catch (const EImportError &error) {
        CHECK(refused, std::string("the writer refused: ") + error.what() + "; the list of " +
                           source + " is " + Escaped(expected.Bytes));
        return;
    }
    CHECK(!refused, "a Shift-JIS list that is valid UTF-8 was written from " + source);
    CHECK(list.Bytes == expected.Bytes, "the list of " + source + " is " + Escaped(list.Bytes) +
                                            ", want " + Escaped(expected.Bytes));

    CHECK(list.Written == expected.Written && list.LeftOut == expected.LeftOut &&
              list.Replaced == expected.Replaced && list.Empty == expected.Empty,
          "counts " + std::to_string(list.Written) + " written, " + std::to_string(list.LeftOut) +
              " left out, " + std::to_string(list.Replaced) + " replaced, " +
              std::to_string(list.Empty) + " empty; want " + std::to_string(expected.Written) +
              ", " + std::to_string(expected.LeftOut) + ", " + std::to_string(expected.Replaced) +
              ", " + std::to_string(expected.Empty) + " from " + source);
    // The summary's figures: every card in is written, left out or empty.
    CHECK(list.Written + result.LeftOut + list.LeftOut + list.Empty ==
              static_cast<std::int64_t>(result.Cards.size()) + result.LeftOut,
          "the summary does not add up for " + source);
    CHECK(list.Notes.size() == expected.NoteLines.size(),
          std::to_string(list.Notes.size()) + " notes for " +
              std::to_string(expected.NoteLines.size()) + " cards left out or replaced");
    for (std::size_t k = 0; k < list.Notes.size(); ++k)
        CHECK(list.Notes[k].Line == expected.NoteLines[k] && !list.Notes[k].Text.isEmpty(),
              "note " + std::to_string(k) + " at line " + std::to_string(list.Notes[k].Line) +
                  ", want " + std::to_string(expected.NoteLines[k]));

    const TRecordSet set = LoadThroughFile(list.Bytes);
    CHECK(set.Count() == expected.Written, "the list reads back as " + std::to_string(set.Count()) +
                                               " cards, want " + std::to_string(expected.Written) +
                                               ": " + Escaped(list.Bytes));
    for (std::int32_t i = 0; i < set.Count(); ++i) {
        for (const TColumn column : {TColumn::Kanj, TColumn::Pron, TColumn::Mean}) {
            const std::string &want =
                expected.Records[static_cast<std::size_t>(i)][static_cast<std::size_t>(column)];
            CHECK(set.Text(i, column) == want,
                  "card " + std::to_string(i) + " column " +
                      std::to_string(static_cast<int>(column)) + " reads back as " +
                      Escaped(set.Text(i, column)) + ", want " + Escaped(want));
        }
    }
    if (nonAscii)
        CHECK((set.Encoding() == TListEncoding::ShiftJis) == shiftJis,
              "the list reads back in the other encoding: " + Escaped(list.Bytes));
    if (set.Count() > 0)
        CHECK(set.UnixLines() == !shiftJis, "the list reads back with other line ends");
}

// The entries read from the bytes of EUC-JP lines are those of the decoded lines, and the
// lines left to the general way get its notes.
void CheckSameKanjidic(const TImportResult &fast, const TImportResult &plain,
                       const std::string &source)
{
    CHECK(fast.LeftOut == plain.LeftOut && fast.Cards.size() == plain.Cards.size() &&
              fast.Notes.size() == plain.Notes.size(),
          "KANJIDIC read from its bytes gives other counts than its decoded lines in " + source);
    for (std::size_t i = 0; i < fast.Cards.size(); ++i) {
        const TImportCard &a = fast.Cards[i], &b = plain.Cards[i];
        CHECK(a.Line == b.Line && a.Group == b.Group && a.Field[0] == b.Field[0] &&
                  a.Field[1] == b.Field[1] && a.Field[2] == b.Field[2],
              "KANJIDIC read from its bytes gives another card " + std::to_string(i + 1) +
                  " than its decoded lines in " + source);
    }
    for (std::size_t i = 0; i < fast.Notes.size(); ++i)
        CHECK(fast.Notes[i].Line == plain.Notes[i].Line &&
                  fast.Notes[i].Text == plain.Notes[i].Text,
              "KANJIDIC read from its bytes gives another note " + std::to_string(i + 1) +
                  " than its decoded lines in " + source);
}

// The SQL runs bounded: in steps of SQLite's virtual machine, and in the length of any
// text or blob it makes.
int StopLongRuns(void *steps)
{
    return ++*static_cast<int *>(steps) > 200000 ? 1 : 0;
}

// Whether the tables the deck reader uses, of the schema it takes the database for, are
// all ordinary tables without hidden or generated columns, as the database says itself.
bool OnlyOrdinaryTables(sqlite3 *db)
{
    const auto rows = [db](const std::string &sql, const std::function<void(sqlite3_stmt *)> &row) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return false;
        int status = SQLITE_ROW;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW)
            row(statement);
        sqlite3_finalize(statement);
        return status == SQLITE_DONE;
    };
    const auto text = [](sqlite3_stmt *row, int column) {
        const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
        return std::string(value != nullptr ? value : "");
    };
    bool newSchema = false;
    rows("SELECT name FROM sqlite_schema WHERE type IN ('table', 'view')",
         [&](sqlite3_stmt *row) { newSchema = newSchema || text(row, 0) == "notetypes"; });
    const std::vector<std::string> used =
        newSchema ? std::vector<std::string>{"notetypes", "fields", "decks", "notes", "cards"}
                  : std::vector<std::string>{"col", "notes", "cards"};
    bool ordinary = true;
    for (const std::string &table : used) {
        rows("SELECT type, sql FROM sqlite_schema WHERE name = '" + table + "' COLLATE NOCASE",
             [&](sqlite3_stmt *row) {
                 const QString sql = QString::fromStdString(text(row, 1)).simplified();
                 ordinary = ordinary && text(row, 0) == "table" &&
                            !sql.startsWith(QStringLiteral("CREATE VIRTUAL"), Qt::CaseInsensitive);
             });
        rows("PRAGMA main.table_xinfo('" + table + "')",
             [&](sqlite3_stmt *row) { ordinary = ordinary && sqlite3_column_int(row, 6) == 0; });
    }
    return ordinary;
}

void CheckDeckSchema(std::string_view sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
    int steps = 0;
    sqlite3_progress_handler(db, 100, StopLongRuns, &steps);
    sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, nullptr);
    steps = 0;
    const bool ordinary = OnlyOrdinaryTables(db);
    sqlite3_int64 size = 0;
    unsigned char *data = sqlite3_serialize(db, "main", &size, 0);
    const std::string collection(reinterpret_cast<const char *>(data),
                                 data != nullptr ? static_cast<std::size_t>(size) : 0);
    sqlite3_free(data);
    sqlite3_close(db);

    // The collection as the one entry of a zip, as an older deck stores it.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (buffer == nullptr)
        return;
    zip_source_keep(buffer);
    std::string deck;
    if (zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr)) {
        zip_file_add(zip, "collection.anki2",
                     zip_source_buffer(zip, collection.data(), collection.size(), 0), 0);
        zip_close(zip);
        if (zip_source_open(buffer) == 0) {
            zip_source_seek(buffer, 0, SEEK_END);
            deck.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
            zip_source_seek(buffer, 0, SEEK_SET);
            zip_source_read(buffer, deck.data(), deck.size());
            zip_source_close(buffer);
        }
    }
    zip_source_free(buffer);

    TAnkiOptions options;
    options.SizeLimit = std::uint64_t(1) << 24;
    try {
        const TImportResult result = ConvertAnki(deck, options);
        CHECK(ordinary, "a deck read whose tables are not all ordinary: " + Escaped(sql));
        CheckResult(result, -1, TCardLines::InOrder, Escaped(sql));
    } catch (const EImportError &refused) {
        CHECK(*refused.what() != '\0', "a deck refused without a text");
    }
}

// What the target checks of each source beyond what every converter's result holds, by the
// source's name; a source without a row here gets those checks alone.
struct TSourceChecks {
    std::string_view Name;
    TCardLines Rule = TCardLines::Any;
    bool LinesCounted = false; // the source's lines bound its cards (see ByteLineCount)
    // Settings of the target's own before the conversion, and checks of its result.
    std::function<void(TSourceOptions &options)> Prepare;
    std::function<void(const TImportResult &result, const TSourceOptions &options,
                       std::string_view bytes, const std::string &source)>
        Check;
};

const std::vector<TSourceChecks> &SourceChecks()
{
    static const std::vector<TSourceChecks> checks{
        {"kanjidic", TCardLines::Distinct, true, nullptr,
         [](const TImportResult &result, const TSourceOptions &options, std::string_view bytes,
            const std::string &source) {
             const TKanjidicOptions &kanjidic = options.As<TKanjidicOptions>();
             CheckSameKanjidic(result, ConvertKanjidicDecoded(bytes, kanjidic), source);
             CheckKanjidic(result, kanjidic, source);
         }},
        {"table", TCardLines::InOrder, true, nullptr,
         [](const TImportResult &result, const TSourceOptions &options, std::string_view bytes,
            const std::string &source) {
             CheckTrimmed(result, source);
             CheckPlainTable(result, options.As<TTableOptions>(), bytes, source);
         }},
        // XML may be in any encoding it declares (UTF-32 too), so its lines are not counted.
        {"kvtml", TCardLines::Shared, false, nullptr,
         [](const TImportResult &result, const TSourceOptions &, std::string_view,
            const std::string &source) { CheckTrimmed(result, source); }},
        // Sorted as KANJIDIC's; XML may put several <character>s on one line.
        {"kanjidic2", TCardLines::Any, false, nullptr, nullptr},
        // A card a note, numbered in the order the notes were made; a small limit, so that
        // an entry that claims a large size is refused at once.
        {"anki", TCardLines::InOrder, false,
         [](TSourceOptions &options) {
             options.As<TAnkiOptions>().SizeLimit = std::uint64_t(1) << 24;
         },
         nullptr},
    };
    return checks;
}

TImportResult Convert(const TImportRequest &request, TSourceOptions options, std::string_view bytes,
                      const std::string &source)
{
    const auto &checks = SourceChecks();
    static const bool named = std::all_of(checks.begin(), checks.end(), [](const auto &own) {
        return FindSource(own.Name) != nullptr;
    });
    CHECK(named, "the fuzz target checks a source that the importer does not have");
    const auto found =
        std::find_if(checks.begin(), checks.end(), [&request](const TSourceChecks &checks) {
            return checks.Name == request.Source->Name;
        });
    const TSourceChecks own = found == checks.end() ? TSourceChecks{} : *found;
    if (own.Prepare)
        own.Prepare(options);
    TImportResult result = request.Source->Convert(bytes, options);
    CheckResult(result, own.LinesCounted ? ByteLineCount(bytes) : -1, own.Rule, source);
    if (own.Check)
        own.Check(result, options, bytes, source);
    return result;
}

void Run(std::string_view input)
{
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    std::vector<std::string> arguments = Arguments(input.substr(0, lineEnd));
    const std::string_view bytes = input.substr(std::min(lineEnd + 1, input.size()));
    if (!arguments.empty() && arguments.front() == "html") {
        CheckHtml(bytes);
        return;
    }
    if (!arguments.empty() && arguments.front() == "ankifield") {
        CheckAnkiField(bytes);
        return;
    }
    if (!arguments.empty() && arguments.front() == "deckschema") {
        CheckDeckSchema(bytes);
        return;
    }
    arguments.emplace_back("-");

    TImportRequest request;
    try {
        request = ParseCommandLine(arguments);
    } catch (const EImportError &error) {
        CHECK(*error.what() != '\0', "an argument error without a text");
        return;
    }
    if (request.Help || request.Version || request.Command != TToolCommand::Import)
        return;
    TSourceOptions options = request.Options;
    if (!request.OnlyKanjiPath.empty()) {
        const TKanjiSelection selection = KanjiOfText(request.OnlyKanjiPath);
        std::vector<char32_t> sorted = selection.Kanji;
        std::sort(sorted.begin(), sorted.end());
        CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(),
              "a kanji selected twice from " + Escaped(request.OnlyKanjiPath));
        request.Source->KanjiChoice(options)->OnlyKanji = selection.Kanji;
    }

    const std::string source = Escaped(input);
    TImportResult result;
    try {
        result = Convert(request, std::move(options), bytes, source);
    } catch (const EImportError &error) {
        CHECK(*error.what() != '\0', "a source error without a text");
        return;
    }
    CheckWriter(result, request.Write, source);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    try {
        Run(input);
    } catch (const std::exception &error) {
        PropertyFailed(__FILE__, __LINE__, "nothing throws but EImportError",
                       std::string("threw: ") + error.what() + "\non " + Escaped(input));
    }
    return 0;
}
