#include "import/kanjidic.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <variant>

namespace Vantoro::Import {

namespace {

using TEntry = TKanjiEntry;

bool IsHiragana(QChar c)
{
    return c.unicode() >= 0x3041 && c.unicode() <= 0x309F;
}

bool IsKatakana(QChar c)
{
    return c.unicode() >= 0x30A0 && c.unicode() <= 0x30FF;
}

// A code field of a letter and digits only, such as "G8", "S12" or "F1509"; 0 otherwise.
int NumberField(QStringView token, QChar letter)
{
    if (token.size() < 2 || token.size() > 6 || token.front() != letter)
        return 0;
    int value = 0;
    for (const QChar c : token.sliced(1)) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The line's words: blank-separated codes and readings, and {...} meanings that may hold
// blanks of their own. A meaning is returned with its braces.
QList<QStringView> Words(QStringView line)
{
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == u' ' || line[i] == u'\t') {
            ++i;
            continue;
        }
        qsizetype end;
        if (line[i] == u'{') {
            end = line.indexOf(u'}', i);
            end = end < 0 ? line.size() : end + 1;
        } else {
            end = i;
            while (end < line.size() && line[end] != u' ' && line[end] != u'\t')
                ++end;
        }
        words << line.sliced(i, end - i);
        i = end;
    }
    return words;
}

// The entry of a line, or what is wrong with the line.
std::variant<TEntry, QString> ParseEntry(QStringView line)
{
    const QList<QStringView> words = Words(line);
    const QString malformed =
        QStringLiteral("not a KANJIDIC entry (a kanji, then its codes, readings and "
                       "{meanings}); the line is left out");
    if (words.size() < 2)
        return malformed;
    // Random bytes decode to characters too; only a Han character is a kanji of the
    // dictionary (々 and 〇 are Han as well).
    const QList<uint> kanji = words.front().toUcs4();
    if (kanji.size() != 1 || QChar::script(kanji.front()) != QChar::Script_Han)
        return malformed;
    if (words.back().startsWith(u'{') && !words.back().endsWith(u'}'))
        return QStringLiteral("a \"{\" that is never closed: the meaning would take the rest "
                              "of the line; the line is left out");

    TEntry entry;
    entry.Kanji = kanji.front();
    entry.KanjiText = words.front().toString();
    bool readingsDone = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QStringView word = words[i];
        if (word.startsWith(u'{')) {
            QStringView meaning = word.sliced(1);
            if (meaning.endsWith(u'}'))
                meaning.chop(1);
            entry.Meanings << meaning.toString();
            continue;
        }
        if (word == u"T1" || word == u"T2") {
            readingsDone = true;
            continue;
        }
        QStringView kana = word;
        while (kana.startsWith(u'-'))
            kana = kana.sliced(1);
        if (!kana.isEmpty() && (IsKatakana(kana.front()) || IsHiragana(kana.front()))) {
            if (!readingsDone)
                (IsKatakana(kana.front()) ? entry.On : entry.Kun) << word.toString();
            continue;
        }
        if (const int grade = NumberField(word, u'G'); grade != 0 && entry.Grade == 0)
            entry.Grade = grade;
        // Later S fields are common miscounts of the strokes, not the count.
        else if (const int strokes = NumberField(word, u'S'); strokes != 0 && entry.Strokes == 0)
            entry.Strokes = strokes;
        else if (const int frequency = NumberField(word, u'F');
                 frequency != 0 && entry.Frequency == 0)
            entry.Frequency = frequency;
        else if (const int jlpt = NumberField(word, u'J'); jlpt != 0 && entry.Jlpt == 0)
            entry.Jlpt = jlpt;
    }
    return entry;
}

} // namespace

TImportResult ConvertKanjidic(std::string_view bytes, const TKanjidicOptions &options)
{
    TImportResult result;
    const TDecodedText text = DecodeLines(bytes, options.Encoding);
    std::vector<TEntry> entries;
    std::vector<std::int64_t> otherEncoding;
    for (std::size_t i = 0; i < text.Lines.size(); ++i) {
        const TSourceLine &line = text.Lines[i];
        const auto number = static_cast<std::int64_t>(i) + 1;
        if (line.OtherEncoding) {
            otherEncoding.push_back(number);
            ++result.LeftOut;
            continue;
        }
        if (line.Undecodable) {
            result.Notes.push_back({number, QStringLiteral("bytes that are not %1; the line is "
                                                           "left out")
                                                .arg(EncodingName(text.Encoding))});
            ++result.LeftOut;
            continue;
        }
        if (line.Text.trimmed().isEmpty() || line.Text.startsWith(u'#'))
            continue;
        // The last line of a file that was cut short is cut short itself.
        if (i + 1 == text.Lines.size() && !text.LastLineEnded) {
            result.Notes.push_back({number, QStringLiteral("the file ends inside this line, "
                                                           "without a line end, as a file cut "
                                                           "short does; the line is left out")});
            ++result.LeftOut;
            continue;
        }
        std::variant<TEntry, QString> entry = ParseEntry(line.Text);
        if (const QString *problem = std::get_if<QString>(&entry)) {
            result.Notes.push_back({number, *problem});
            ++result.LeftOut;
            continue;
        }
        std::get<TEntry>(entry).Line = number;
        entries.push_back(std::move(std::get<TEntry>(entry)));
    }
    if (!otherEncoding.empty())
        result.Notes.push_back(
            {otherEncoding.front(), OtherEncodingNote(otherEncoding, text.Encoding)});

    AppendKanjiCards(entries, options, result);
    return result;
}

TKanjiSelection KanjiOfText(std::string_view bytes)
{
    TKanjiSelection selection;
    const TDecodedText text = DecodeLines(bytes, TInputEncoding::Auto);
    if (text.FellBackToShiftJis)
        selection.Notes.push_back({0, QStringLiteral("not valid UTF-8: read as Shift-JIS")});
    std::unordered_set<char32_t> seen;
    std::vector<std::int64_t> otherEncoding;
    for (std::size_t i = 0; i < text.Lines.size(); ++i) {
        const TSourceLine &line = text.Lines[i];
        if (line.OtherEncoding) {
            otherEncoding.push_back(static_cast<std::int64_t>(i) + 1);
            ++selection.Undecodable;
            continue;
        }
        if (line.Undecodable) {
            selection.Notes.push_back({static_cast<std::int64_t>(i) + 1,
                                       QStringLiteral("bytes that are not %1; the line is "
                                                      "left out")
                                           .arg(EncodingName(text.Encoding))});
            ++selection.Undecodable;
            continue;
        }
        for (const uint c : line.Text.toUcs4()) {
            if (seen.insert(c).second)
                selection.Kanji.push_back(c);
        }
    }
    if (!otherEncoding.empty())
        selection.Notes.push_back(
            {otherEncoding.front(), OtherEncodingNote(otherEncoding, text.Encoding)});
    return selection;
}

} // namespace Vantoro::Import
