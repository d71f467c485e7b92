#include "import/kanjidic.h"

#include "import/kanjidic_eucjp.h"
#include "import/kanjidicwords.h"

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

// A decoded line, whose words are views of it.
struct TCharacterLine {
    using TView = QStringView;

    static std::size_t WordEnd(QStringView line, std::size_t begin)
    {
        const QChar *const text = line.data();
        const auto size = static_cast<std::size_t>(line.size());
        std::size_t end = begin + 1;
        while (end < size && text[end] != u' ' && text[end] != u'\t')
            ++end;
        return end;
    }

    static std::size_t BraceEnd(QStringView line, std::size_t begin)
    {
        const qsizetype brace = line.indexOf(u'}', qsizetype(begin));
        return brace < 0 ? static_cast<std::size_t>(line.size()) : std::size_t(brace) + 1;
    }

    static QStringView Decoded(QStringView word) { return word; }

    static char16_t FirstCharacter(QStringView word) { return word.front().unicode(); }
};

// The entry of a line, or what is wrong with the line. The entry views the line.
std::variant<TEntry, QString> ParseLine(TKanjidicWords &words, QStringView line)
{
    TCharacterLine text;
    TEntry entry;
    switch (words.Read(line, text, entry)) {
    case TKanjidicFault::None:
        return entry;
    case TKanjidicFault::NotAnEntry:
        return QStringLiteral("not a KANJIDIC entry (a kanji, then its codes, readings and "
                              "{meanings}); the line is left out");
    case TKanjidicFault::BraceNotClosed:
        break;
    }
    return QStringLiteral("a \"{\" that is never closed: the meaning would take the rest of "
                          "the line; the line is left out");
}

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
        std::variant<TEntry, QString> entry = ParseLine(FWords, line.Text);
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
    TKanjidicWords FWords;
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
