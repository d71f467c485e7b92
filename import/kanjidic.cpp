#include "import/kanjidic.h"

#include "base/utf8.h"
#include "import/cardsink.h"
#include "import/kanjidic_eucjp.h"
#include "import/kanjidicwords.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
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

    // The entry of a decoded line, which views the line; nothing when the line is none,
    // noted where it should have been one. cutShort: the last line of a text that has no
    // line end.
    std::optional<TEntry> Add(const TSourceLine &line, std::int64_t number, bool cutShort)
    {
        if (line.OtherEncoding) {
            FOtherEncoding.push_back(number);
            ++FResult.LeftOut;
            return std::nullopt;
        }
        if (line.Undecodable) {
            FResult.Notes.push_back({number, QStringLiteral("bytes that are not %1; the line is "
                                                            "left out")
                                                 .arg(EncodingName(FEncoding))});
            ++FResult.LeftOut;
            return std::nullopt;
        }
        if (IsBlank(line.Text) || line.Text.startsWith(u'#'))
            return std::nullopt;
        // The last line of a file that was cut short is cut short itself.
        if (cutShort) {
            FResult.Notes.push_back({number, QStringLiteral("the file ends inside this line, "
                                                            "without a line end, as a file cut "
                                                            "short does; the line is left out")});
            ++FResult.LeftOut;
            return std::nullopt;
        }
        std::variant<TEntry, QString> entry = ParseLine(FWords, line.Text);
        if (const QString *problem = std::get_if<QString>(&entry)) {
            FResult.Notes.push_back({number, *problem});
            ++FResult.LeftOut;
            return std::nullopt;
        }
        return std::move(std::get<TEntry>(entry));
    }

    // The result so far, with the note of the lines in the other encoding.
    TImportResult &Result()
    {
        if (!FOtherEncoding.empty())
            FResult.Notes.push_back(
                {FOtherEncoding.front(), OtherEncodingNote(FOtherEncoding, FEncoding)});
        FOtherEncoding.clear();
        return FResult;
    }

private:
    TInputEncoding FEncoding;
    TImportResult FResult;
    std::vector<std::int64_t> FOtherEncoding;
    TKanjidicWords FWords;
};

// The grade, frequency rank and strokes of an entry as one number that orders entries as
// their cards are ordered (none of each last). A KANJIDIC number field has at most five
// digits, so each fits in 17 bits.
std::uint64_t OrderKey(const TEntry &entry)
{
    constexpr std::uint64_t None = (std::uint64_t(1) << 17) - 1;
    const auto part = [](int value) { return value == 0 ? None : std::uint64_t(value); };
    return part(entry.Grade) << 34 | part(entry.Frequency) << 17 | part(entry.Strokes);
}

// KANJIDIC in EUC-JP held as the places of its entries' lines in the bytes, with their
// order keys (or, for --only-kanji, their kanji), 16 bytes an entry: a line is read again
// when its card is made. The lines that the bytes give an entry of are read from them,
// the others from their decoded text, as the first time.
class TKanjidicStore final : public TKanjiEntries {
public:
    // The bytes are fewer than 2^31. utf8: they are UTF-8 (allValid: all of them valid),
    // whose lines are all read from their decoded text; else EUC-JP.
    TKanjidicStore(std::string_view bytes, bool utf8, bool allValid)
        : FBytes(bytes), FUtf8(utf8), FAllValid(allValid), FReader(utf8 ? 0 : bytes.size())
    {
    }

    void Reserve(std::size_t count) { FRecords.reserve(count); }
    // An entry whose line begins at offset; key: its order key or its kanji. plain: the
    // bytes gave the entry (the line is plain EUC-JP); otherwise its decoded text did.
    void Keep(std::uint64_t key, std::size_t offset, std::int64_t line, bool plain)
    {
        FRecords.push_back({key, static_cast<std::uint32_t>(offset),
                            static_cast<std::uint32_t>(line) | (plain ? 0 : Decoded)});
    }

    std::size_t Count() const override { return FRecords.size(); }
    void SortByOrder() override
    {
        // The offset is the order of the file and tells every two records apart, so a sort
        // that needs no room of its own orders them as a stable one would.
        std::sort(FRecords.begin(), FRecords.end(), [](const TRecord &a, const TRecord &b) {
            return a.Key != b.Key ? a.Key < b.Key : a.Offset < b.Offset;
        });
    }
    const TEntry &Entry(std::size_t i) override
    {
        const TRecord &record = FRecords[i];
        // The line ends at its first CR or LF, as ByteLines cuts lines. Both are looked for
        // a stretch at a time, so that a file of CR lines, which holds no LF, is not searched
        // to its end for every line.
        const char *const begin = FBytes.data() + record.Offset;
        const std::size_t rest = FBytes.size() - record.Offset;
        std::size_t length = 0;
        for (;;) {
            const std::size_t stretch = std::min<std::size_t>(rest - length, 256);
            const auto *lf = static_cast<const char *>(std::memchr(begin + length, '\n', stretch));
            const std::size_t untilLf = lf == nullptr ? stretch : std::size_t(lf - begin) - length;
            const auto *cr = static_cast<const char *>(std::memchr(begin + length, '\r', untilLf));
            if (cr != nullptr || lf != nullptr || stretch == rest - length) {
                length = cr != nullptr ? std::size_t(cr - begin) : length + untilLf;
                break;
            }
            length += stretch;
        }
        const std::string_view line(begin, length);
        FReader.Rewind();
        if ((record.Line & Decoded) == 0)
            FReader.ReadPlain(line, FEntry, false);
        else {
            FDecoded = FUtf8 ? FUtf8Decoder.Decode(line, FAllValid) : FDecoder.Decode(line);
            FEntry = std::get<TEntry>(ParseLine(FWords, FDecoded.Text));
        }
        FEntry.Line = record.Line & ~Decoded;
        return FEntry;
    }
    // Before the records are sorted, with --only-kanji, the key is the kanji.
    char32_t Kanji(std::size_t i) override { return char32_t(FRecords[i].Key); }

private:
    struct TRecord {
        std::uint64_t Key = 0;
        std::uint32_t Offset = 0, Line = 0; // the line's number, and Decoded
    };
    // The bytes are fewer than 2^31, so the numbers of their lines leave this bit free.
    static constexpr std::uint32_t Decoded = std::uint32_t(1) << 31;
    std::string_view FBytes;
    bool FUtf8, FAllValid;
    std::vector<TRecord> FRecords;
    TKanjidicByteReader FReader;
    TEucJpLineDecoder FDecoder;
    TUtf8LineDecoder FUtf8Decoder;
    TSourceLine FDecoded;
    TKanjidicWords FWords;
    TEntry FEntry;
};

// KANJIDIC in EUC-JP or UTF-8 into sink, its entries kept as the places of their lines.
// In EUC-JP the lines the bytes do not give an entry of are decoded and read the general
// way, which says what is wrong with them; in UTF-8 every line is.
TImportResult ConvertStored(std::string_view bytes, TInputEncoding encoding,
                            const TKanjidicOptions &options, TCardSink &sink)
{
    const bool utf8 = encoding == TInputEncoding::Utf8;
    // As DecodeLines reads UTF-8: a byte-order mark is no part of the first line.
    if (utf8 && bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const bool lastLineEnded = bytes.empty() || bytes.back() == '\r' || bytes.back() == '\n';
    const bool allValid = utf8 && Base::IsValidUtf8(bytes);
    TKanjidicLines lines(encoding);
    TKanjidicStore store(bytes, utf8, allValid);
    // Room for a record an entry at once, so that it never moves: a line of an entry has
    // at least five bytes, its kanji, a blank, a word and its end (the last line without
    // one is no entry). Pages of it that are not written take no memory.
    store.Reserve(bytes.size() / 5 + 1);
    // The byte reader reads EUC-JP only: a UTF-8 file takes no room for its text.
    TKanjidicByteReader reader(utf8 ? 0 : bytes.size());
    TEucJpLineDecoder decoder;
    TUtf8LineDecoder utf8Decoder;
    TEntry entry;
    std::int64_t filtered = 0;
    const bool onlyKanji = options.OnlyKanji.has_value();
    const auto keep = [&](const TEntry &kept, std::size_t offset, std::int64_t number, bool plain) {
        if (onlyKanji)
            store.Keep(kept.Kanji, offset, number, plain);
        else if (KanjiSelected(kept, options))
            store.Keep(OrderKey(kept), offset, number, plain);
        else
            ++filtered;
    };
    // The lines as ByteLines cuts them: each ends at a CR, an LF or a CR LF.
    const char *const data = bytes.data();
    const std::size_t size = bytes.size();
    const auto nextLf = [data, size](std::size_t from) {
        const auto *lf = static_cast<const char *>(std::memchr(data + from, '\n', size - from));
        return lf == nullptr ? size : std::size_t(lf - data);
    };
    std::size_t lfAt = size == 0 ? 0 : nextLf(0);
    std::int64_t number = 0;
    for (std::size_t begin = 0; begin < size;) {
        if (lfAt < begin)
            lfAt = nextLf(begin);
        const auto *cr = static_cast<const char *>(std::memchr(data + begin, '\r', lfAt - begin));
        const std::size_t end = cr == nullptr ? lfAt : std::size_t(cr - data);
        const std::string_view line = bytes.substr(begin, end - begin);
        ++number;
        const bool cutShort = end == size && !lastLineEnded;
        reader.Rewind();
        if (!utf8 && !cutShort && reader.Read(line, entry, true)) {
            keep(entry, begin, number, true);
        } else {
            const TSourceLine decoded =
                utf8 ? utf8Decoder.Decode(line, allValid) : decoder.Decode(line);
            if (const std::optional<TEntry> read = lines.Add(decoded, number, cutShort))
                keep(*read, begin, number, false);
        }
        if (end == size)
            break;
        begin = end + (bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n' ? 2 : 1);
    }
    TImportResult &result = lines.Result();
    StreamKanjiCards(store, filtered, options, result, sink);
    return std::move(result);
}

// Any KANJIDIC into sink, every line decoded before it is read.
TImportResult ConvertDecoded(std::string_view bytes, const TKanjidicOptions &options,
                             TCardSink &sink)
{
    const TDecodedText text = DecodeLines(bytes, options.Encoding);
    TKanjidicLines lines(text.Encoding);
    std::vector<TEntry> entries;
    entries.reserve(text.Lines.size());
    for (std::size_t i = 0; i < text.Lines.size(); ++i) {
        const auto number = static_cast<std::int64_t>(i) + 1;
        if (std::optional<TEntry> entry = lines.Add(
                text.Lines[i], number, i + 1 == text.Lines.size() && !text.LastLineEnded)) {
            entry->Line = number;
            entries.push_back(std::move(*entry));
        }
    }
    TImportResult &result = lines.Result();
    TKanjiEntryList store(entries);
    StreamKanjiCards(store, 0, options, result, sink);
    return std::move(result);
}

} // namespace

TImportResult ConvertKanjidicDecoded(std::string_view bytes, const TKanjidicOptions &options)
{
    return KanjiCardsKept([&](TCardSink &sink) { return ConvertDecoded(bytes, options, sink); });
}

TImportResult ConvertKanjidic(std::string_view bytes, const TKanjidicOptions &options,
                              TCardSink &sink)
{
    if ((options.Encoding != TInputEncoding::EucJp && options.Encoding != TInputEncoding::Utf8) ||
        bytes.size() >= std::size_t(std::numeric_limits<std::int32_t>::max()))
        return ConvertDecoded(bytes, options, sink);
    return ConvertStored(bytes, options.Encoding, options, sink);
}

TImportResult ConvertKanjidic(std::string_view bytes, const TKanjidicOptions &options)
{
    return KanjiCardsKept([&](TCardSink &sink) { return ConvertKanjidic(bytes, options, sink); });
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
