#include "import/kanjidic.h"

#include <QStringList>

#include <optional>
#include <unordered_set>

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

std::optional<TEntry> ParseEntry(QStringView line)
{
    const QList<QStringView> words = Words(line);
    if (words.size() < 2)
        return std::nullopt;
    const QList<uint> kanji = words.front().toUcs4();
    if (kanji.size() != 1 || kanji.front() < 0x80)
        return std::nullopt;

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
    for (std::size_t i = 0; i < text.Lines.size(); ++i) {
        const TSourceLine &line = text.Lines[i];
        const auto number = static_cast<std::int64_t>(i) + 1;
        if (line.Undecodable) {
            result.Notes.push_back({number, QStringLiteral("bytes that are not %1; the line is "
                                                           "left out")
                                                .arg(EncodingName(text.Encoding))});
            ++result.LeftOut;
            continue;
        }
        if (line.Text.trimmed().isEmpty() || line.Text.startsWith(u'#'))
            continue;
        std::optional<TEntry> entry = ParseEntry(line.Text);
        if (!entry) {
            result.Notes.push_back(
                {number, QStringLiteral("not a KANJIDIC entry (a kanji, then its codes, "
                                        "readings and {meanings}); the line is left out")});
            ++result.LeftOut;
            continue;
        }
        entry->Line = number;
        entries.push_back(std::move(*entry));
    }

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
    for (std::size_t i = 0; i < text.Lines.size(); ++i) {
        const TSourceLine &line = text.Lines[i];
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
    return selection;
}
