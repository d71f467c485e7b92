#include "import/kanjidic.h"

#include "import/kanjidic_eucjp.h"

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

// The one character of a word, U+FFFD for a lone surrogate, and nothing for a word of
// more or fewer characters.
std::optional<char32_t> OneCharacter(QStringView word)
{
    if (word.size() == 1)
        return word.front().isSurrogate() ? char32_t(QChar::ReplacementCharacter)
                                          : char32_t(word.front().unicode());
    if (word.size() == 2 && word[0].isHighSurrogate() && word[1].isLowSurrogate())
        return QChar::surrogateToUcs4(word[0], word[1]);
    return std::nullopt;
}

// Parses line after line; the lists it fills on the way are kept from one line to the
// next, so that a line costs no allocation but the entry's own.
class TEntryParser {
public:
    // The entry of a line, or what is wrong with the line. The entry views the line.
    // The line's words are blank-separated codes and readings, and {...} meanings that
    // may hold blanks of their own. Each word is taken as it is found, and what the
    // first and the last word say about the line is looked at after.
    std::variant<TEntry, QString> Parse(QStringView line)
    {
        TEntry entry;
        FOn.clear();
        FKun.clear();
        FMeanings.clear();
        bool readingsDone = false;
        std::size_t count = 0;
        QStringView first, last;
        const qsizetype size = line.size();
        const QChar *const text = line.data();
        qsizetype i = 0;
        while (i < size) {
            if (text[i] == u' ' || text[i] == u'\t') {
                ++i;
                continue;
            }
            qsizetype end;
            if (text[i] == u'{') {
                end = line.indexOf(u'}', i);
                end = end < 0 ? size : end + 1;
            } else {
                end = i + 1;
                while (end < size && text[end] != u' ' && text[end] != u'\t')
                    ++end;
            }
            const QStringView word = line.sliced(i, end - i);
            i = end;
            last = word;
            if (count++ == 0) {
                first = word;
                continue;
            }
            Take(word, entry, readingsDone);
        }

        const QString malformed =
            QStringLiteral("not a KANJIDIC entry (a kanji, then its codes, readings and "
                           "{meanings}); the line is left out");
        if (count < 2)
            return malformed;
        // Random bytes decode to characters too; only a Han character is a kanji of the
        // dictionary (々 and 〇 are Han as well).
        const std::optional<char32_t> kanji = OneCharacter(first);
        if (!kanji || QChar::script(*kanji) != QChar::Script_Han)
            return malformed;
        if (last.startsWith(u'{') && !last.endsWith(u'}'))
            return QStringLiteral("a \"{\" that is never closed: the meaning would take the "
                                  "rest of the line; the line is left out");

        entry.Kanji = *kanji;
        entry.KanjiText = first;
        entry.Texts.reserve(FOn.size() + FKun.size() + FMeanings.size());
        entry.Texts.insert(entry.Texts.end(), FOn.begin(), FOn.end());
        entry.Texts.insert(entry.Texts.end(), FKun.begin(), FKun.end());
        entry.Texts.insert(entry.Texts.end(), FMeanings.begin(), FMeanings.end());
        entry.OnCount = static_cast<std::uint32_t>(FOn.size());
        entry.KunCount = static_cast<std::uint32_t>(FKun.size());
        return entry;
    }

private:
    // A word after the kanji.
    void Take(QStringView word, TEntry &entry, bool &readingsDone)
    {
        const QChar lead = word.front();
        if (lead == u'{') {
            QStringView meaning = word.sliced(1);
            if (meaning.endsWith(u'}'))
                meaning.chop(1);
            FMeanings.push_back(meaning);
            return;
        }
        // Most words are codes of other dictionaries and indexes, which no card shows.
        if (lead.unicode() < 0x80 && lead != u'-' && lead != u'G' && lead != u'S' && lead != u'F' &&
            lead != u'J' && lead != u'T')
            return;
        if (word == u"T1" || word == u"T2") {
            readingsDone = true;
            return;
        }
        QStringView kana = word;
        while (kana.startsWith(u'-'))
            kana = kana.sliced(1);
        if (!kana.isEmpty() && (IsKatakana(kana.front()) || IsHiragana(kana.front()))) {
            if (!readingsDone)
                (IsKatakana(kana.front()) ? FOn : FKun).push_back(word);
            return;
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

    std::vector<QStringView> FOn, FKun, FMeanings;
};

// What QString::trimmed() leaves empty.
bool IsBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// The lines of a KANJIDIC, one after another, into entries and notes.
class TKanjidicLines {
public:
    explicit TKanjidicLines(TInputEncoding encoding) : FEncoding(encoding) {}

    // A decoded line, which outlives the entries; cutShort: the last line of a text
    // that has no line end.
    void Add(const TSourceLine &line, std::int64_t number, bool cutShort)
    {
        if (line.OtherEncoding) {
            FOtherEncoding.push_back(number);
            ++FResult.LeftOut;
            return;
        }
        if (line.Undecodable) {
            FResult.Notes.push_back({number, QStringLiteral("bytes that are not %1; the line is "
                                                            "left out")
                                                 .arg(EncodingName(FEncoding))});
            ++FResult.LeftOut;
            return;
        }
        if (IsBlank(line.Text) || line.Text.startsWith(u'#'))
            return;
        // The last line of a file that was cut short is cut short itself.
        if (cutShort) {
            FResult.Notes.push_back({number, QStringLiteral("the file ends inside this line, "
                                                            "without a line end, as a file cut "
                                                            "short does; the line is left out")});
            ++FResult.LeftOut;
            return;
        }
        std::variant<TEntry, QString> entry = FParser.Parse(line.Text);
        if (const QString *problem = std::get_if<QString>(&entry)) {
            FResult.Notes.push_back({number, *problem});
            ++FResult.LeftOut;
            return;
        }
        AddEntry(std::move(std::get<TEntry>(entry)), number);
    }

    void AddEntry(TEntry entry, std::int64_t number)
    {
        entry.Line = number;
        FEntries.push_back(std::move(entry));
    }

    TImportResult Cards(const TKanjidicOptions &options)
    {
        if (!FOtherEncoding.empty())
            FResult.Notes.push_back(
                {FOtherEncoding.front(), OtherEncodingNote(FOtherEncoding, FEncoding)});
        AppendKanjiCards(FEntries, options, FResult);
        return std::move(FResult);
    }

    void Reserve(std::size_t lines) { FEntries.reserve(lines); }

private:
    TInputEncoding FEncoding;
    TImportResult FResult;
    std::vector<TEntry> FEntries;
    std::vector<std::int64_t> FOtherEncoding;
    TEntryParser FParser;
};

} // namespace

TImportResult ConvertKanjidicDecoded(std::string_view bytes, const TKanjidicOptions &options)
{
    const TDecodedText text = DecodeLines(bytes, options.Encoding);
    TKanjidicLines lines(text.Encoding);
    lines.Reserve(text.Lines.size());
    for (std::size_t i = 0; i < text.Lines.size(); ++i)
        lines.Add(text.Lines[i], static_cast<std::int64_t>(i) + 1,
                  i + 1 == text.Lines.size() && !text.LastLineEnded);
    return lines.Cards(options);
}

TImportResult ConvertKanjidic(std::string_view bytes, const TKanjidicOptions &options)
{
    if (options.Encoding != TInputEncoding::EucJp)
        return ConvertKanjidicDecoded(bytes, options);
    // The lines the bytes do not give an entry of are decoded and read the general way,
    // which says what is wrong with them.
    const std::vector<std::string_view> byteLines = ByteLines(bytes);
    const bool lastLineEnded = bytes.empty() || bytes.back() == '\r' || bytes.back() == '\n';
    TKanjidicLines lines(TInputEncoding::EucJp);
    lines.Reserve(byteLines.size());
    TKanjidicByteReader reader(bytes.size());
    TEucJpLineDecoder decoder;
    std::vector<TSourceLine> decoded;
    for (std::size_t i = 0; i < byteLines.size(); ++i) {
        const auto number = static_cast<std::int64_t>(i) + 1;
        const bool cutShort = i + 1 == byteLines.size() && !lastLineEnded;
        if (!cutShort) {
            if (std::optional<TEntry> entry = reader.Read(byteLines[i])) {
                lines.AddEntry(std::move(*entry), number);
                continue;
            }
        }
        // A QString keeps its text where it is when it moves, so the entries' views of
        // the lines stay valid while the list grows.
        decoded.push_back(decoder.Decode(byteLines[i]));
        lines.Add(decoded.back(), number, cutShort);
    }
    return lines.Cards(options);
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
